// Xlib's default error handler exits the process; JUCE installs its own only inside
// a JUCEApplication, so a test program installs a quiet one.

#include <X11/Xlib.h>

void installQuietXErrorHandler()
{
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
}
