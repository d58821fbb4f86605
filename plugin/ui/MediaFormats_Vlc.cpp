#include "MediaFormats.h"

// What libVLC plays: no aifc or caf, but the Matroska, WebM, AVI, MPEG and Windows Media files.
const char* const MediaFormats::filePatterns =
    "*.mp3;*.wav;*.aif;*.aiff;*.flac;*.ogg;*.m4a;*.aac;*.wma;*.mp4;*.m4v;*.avi;*.mov;*.mkv;*.webm;*.mpg;*.mpeg;*.wmv";
