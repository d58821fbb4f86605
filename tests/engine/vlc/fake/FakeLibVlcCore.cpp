// The stand-in for libvlccore: only its presence counts.
extern "C" int fakevlccore_present() { return 1; }
