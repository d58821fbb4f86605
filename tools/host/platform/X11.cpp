// Xlib calls of the host, kept apart from the JUCE code (Xlib's names clash with JUCE's).

#include "platform/Platform.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

static int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

void installQuietX11ErrorHandler()
{
    XSetErrorHandler (ignoreXError);
}

namespace
{
Display* captureDisplay = nullptr;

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
    endX11WindowCapture();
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
    XSync (captureDisplay, False);
}

void endX11WindowCapture()
{
    if (captureDisplay != nullptr)
        XCloseDisplay (captureDisplay);

    captureDisplay = nullptr;
}

juce::Image captureX11Window (unsigned long windowId)
{
    if (captureDisplay == nullptr)
        return {};

    XWindowAttributes attributes {};

    if (XGetWindowAttributes (captureDisplay, (Window) windowId, &attributes) == 0
        || attributes.map_state != IsViewable || attributes.width <= 0 || attributes.height <= 0)
        return {};

    const auto width = (unsigned int) attributes.width, height = (unsigned int) attributes.height;
    juce::Image result;

    if (XImage* image = XGetImage (captureDisplay, (Window) windowId, 0, 0, width, height, AllPlanes, ZPixmap))
    {
        result = toImage (image, attributes.width, attributes.height);
        XDestroyImage (image);
    }

    return result;
}

int countX11ChildWindows (unsigned long windowId)
{
    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return -1;

    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    const int result = XQueryTree (display, (Window) windowId, &root, &parent, &children, &count) != 0 ? (int) count : -1;

    if (children != nullptr)
        XFree (children);

    XCloseDisplay (display);
    return result;
}

namespace
{
bool hasTitle (Display* display, Window window, const juce::String& title)
{
    XTextProperty name {};

    if (XGetWMName (display, window, &name) == 0 || name.value == nullptr)
        return false;

    const auto found = juce::String::fromUTF8 (reinterpret_cast<const char*> (name.value), (int) name.nitems);
    XFree (name.value);
    return found == title;
}

Window findWindowByTitle (Display* display, Window window, const juce::String& title, int depth)
{
    if (hasTitle (display, window, title))
        return window;

    Window root = 0, parent = 0, found = 0;
    Window* children = nullptr;
    unsigned int count = 0;

    if (depth > 0 && XQueryTree (display, window, &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count && found == 0; ++i)
            found = findWindowByTitle (display, children[i], title, depth - 1);

        if (children != nullptr)
            XFree (children);
    }

    return found;
}
} // namespace

void prepareX11CloseRequests()
{
    // JUCE looks these atoms up only if they exist when a program opens its display; on a
    // bare X server with no window manager nobody has made them yet, and the engine would
    // not recognise the close request. The connection stays open so that they last.
    static Display* keeper = XOpenDisplay (nullptr);

    if (keeper != nullptr)
    {
        XInternAtom (keeper, "WM_PROTOCOLS", False);
        XInternAtom (keeper, "WM_DELETE_WINDOW", False);
        XSync (keeper, False);
    }
}

bool askX11WindowToClose (const juce::String& title)
{
    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    const Window window = findWindowByTitle (display, DefaultRootWindow (display), title, 3);

    if (window != 0)
    {
        // What a window manager sends when the user presses the close button.
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent (display, window, False, NoEventMask, &event);
        XSync (display, False);
    }

    XCloseDisplay (display);
    return window != 0;
}
