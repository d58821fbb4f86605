// A test program that opens windows is not a JUCEApplication, so JUCE does not install
// its X error handlers, and Xlib's default handler ends the process on the first error
// (a bare Xvfb has no window manager and rejects some window properties).

#include <X11/Xlib.h>

namespace EngineTest
{
    void installQuietXErrorHandler()
    {
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    }
}
