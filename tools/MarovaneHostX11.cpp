// Xlib calls of the host, kept apart from the JUCE code (Xlib's names clash with JUCE's).

#include "MarovaneHostPlatform.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Xlib's default handler prints the error and ends the process, for example when a window
// disappears between two calls. With this one the failing call simply returns its error value.
static int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

void installQuietX11ErrorHandler()
{
    // The handler applies to the whole process, so it covers every display connection and not just
    // the one used for capture.
    XSetErrorHandler (ignoreXError);
}

namespace
{
// A connection of its own for capturing. Null means that no capture is running, and the functions
// below then do nothing.
Display* captureDisplay = nullptr;

// Counts the zero bits below the mask: 0xff0000 gives 16 and 0xff gives 0. An empty mask also
// gives 0, and the first test keeps it from looping forever.
int maskShift (unsigned long mask)
{
    int s = 0;

    while (mask != 0 && (mask & 1) == 0)
    {
        mask >>= 1;
        ++s;
    }

    return s;
}

juce::Image toImage (XImage* image, int width, int height)
{
    juce::Image result (juce::Image::RGB, width, height, false);
    juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);
    // The masks come from the image because the order of the colours depends on the display. With
    // masks 0xff0000, 0xff00 and 0xff the pixel 0x336699 becomes red 0x33, green 0x66 and blue
    // 0x99.
    const int rs = maskShift (image->red_mask), gs = maskShift (image->green_mask), bs = maskShift (image->blue_mask);

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const auto p = XGetPixel (image, x, y);
            out.setPixelColour (x, y, juce::Colour ((juce::uint8) ((p & image->red_mask) >> rs),
                                                    (juce::uint8) ((p & image->green_mask) >> gs),
                                                    (juce::uint8) ((p & image->blue_mask) >> bs)));
        }
    }

    return result;
}

} // namespace

void beginX11WindowCapture (unsigned long windowId)
{
    // Closes a connection left from an earlier capture, which would otherwise be lost when the
    // pointer is replaced.
    endX11WindowCapture();
    // A null name means the display in DISPLAY. If it cannot be opened the pointer stays null and
    // later captures return an empty image.
    captureDisplay = XOpenDisplay (nullptr);

    raiseX11Window (windowId);
}

void raiseX11Window (unsigned long windowId)
{
    // The picture is read from the screen: bring the window above the others (such as the
    // engine's video window); the parts it uncovers are painted again.
    if (captureDisplay == nullptr)
        return;

    XRaiseWindow (captureDisplay, (Window) windowId);
    // Sends the request and waits until the server has handled it, so a capture that follows comes
    // after the raise.
    XSync (captureDisplay, False);
}

void endX11WindowCapture()
{
    if (captureDisplay != nullptr)
        XCloseDisplay (captureDisplay);

    // Cleared so that a second call, or a new begin, does not close the same connection twice.
    captureDisplay = nullptr;
}

juce::Image captureX11Window (unsigned long windowId)
{
    if (captureDisplay == nullptr)
        return {};

    XWindowAttributes attributes {};

    // XGetImage fails on a window that is not viewable, so such a window gives an empty image
    // here. The size check also protects the conversion to unsigned below.
    if (XGetWindowAttributes (captureDisplay, (Window) windowId, &attributes) == 0
        || attributes.map_state != IsViewable || attributes.width <= 0 || attributes.height <= 0)
        return {};

    const auto width = (unsigned int) attributes.width, height = (unsigned int) attributes.height;
    juce::Image result;

    if (XImage* image = XGetImage (captureDisplay, (Window) windowId, 0, 0, width, height, AllPlanes, ZPixmap))
    {
        result = toImage (image, attributes.width, attributes.height);
        // Xlib allocated the image, so it is freed here once its pixels have been copied.
        XDestroyImage (image);
    }

    return result;
}
