/*
 * Finds a visible X11 window by its title and copies the area of the screen it covers into an
 * array of pixels. findWindow walks the window tree from the root again and again until the title
 * turns up or the time runs out, and keeps the window's id in Impl. grab works from that stored
 * id, so findWindow has to succeed first. One display connection, opened by the constructor and
 * closed by the destructor, serves both.
 */
#include "AvSyncCapture_Linux.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstring>
#include <thread>

struct AvSyncCapture::Impl
{
    Display* display = nullptr;
    ::Window window = 0;

    // Xlib's default handler ends the process on a protocol error. A window can vanish between
    // being listed and being queried, and with this handler such a query just fails.
    static int ignoreErrors (Display*, XErrorEvent*) { return 0; }

    ::Window search (::Window parent, const char* title, int depth)
    {
        ::Window root = 0, up = 0, *children = nullptr;
        unsigned int count = 0;

        // Children are examined at depths 0 to 3, so a match may lie up to four levels below the
        // root, for instance inside a window manager's frame.
        if (depth > 3 || ! XQueryTree (display, parent, &root, &up, &children, &count))
            return 0;

        ::Window found = 0;

        for (unsigned int i = 0; i < count && found == 0; ++i)
        {
            XTextProperty name {};
            XWindowAttributes attributes {};

            // JUCE writes the title as UTF8_STRING, which XFetchName does not return.
            if (XGetWMName (display, children[i], &name) && name.value != nullptr)
            {
                if (std::strcmp (reinterpret_cast<const char*> (name.value), title) == 0
                     && XGetWindowAttributes (display, children[i], &attributes)
                     && attributes.map_state == IsViewable && attributes.width > 100)
                    found = children[i];

                XFree (name.value);
            }

            if (found == 0)
                found = search (children[i], title, depth + 1);
        }

        if (children != nullptr)
            XFree (children);

        return found;
    }
};

AvSyncCapture::AvSyncCapture() : impl (std::make_unique<Impl>())
{
    XSetErrorHandler (Impl::ignoreErrors);
    impl->display = XOpenDisplay (nullptr);
}

AvSyncCapture::~AvSyncCapture()
{
    if (impl->display != nullptr)
        XCloseDisplay (impl->display);
}

bool AvSyncCapture::findWindow (const char* title, int timeoutMs)
{
    if (impl->display == nullptr)
        return false;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (std::chrono::steady_clock::now() < deadline)
    {
        // Each pass overwrites the stored id, so a search that finds nothing also drops a window
        // found earlier.
        impl->window = impl->search (DefaultRootWindow (impl->display), title, 0);

        if (impl->window != 0)
            return true;

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    return false;
}

AvSyncCapture::Shot AvSyncCapture::grab()
{
    Shot shot;
    XWindowAttributes attributes {};
    ::Window child = 0;
    int x = 0, y = 0;
    auto* d = impl->display;
    const auto root = DefaultRootWindow (d);

    // The attributes give a position relative to the parent window, so the window's origin is
    // translated to root coordinates instead.
    if (impl->window == 0 || ! XGetWindowAttributes (d, impl->window, &attributes)
         || ! XTranslateCoordinates (d, impl->window, root, 0, 0, &x, &y, &child))
        return shot;

    // The root window's pixels: what is on screen, the OpenGL child included.
    auto* image = XGetImage (d, root, x, y, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap);

    if (image == nullptr)
        return shot;

    shot.width = image->width;
    shot.height = image->height;
    shot.pixels.resize ((size_t) shot.width * (size_t) shot.height);

    for (int row = 0; row < shot.height; ++row)
        for (int col = 0; col < shot.width; ++col)
            shot.pixels[(size_t) row * (size_t) shot.width + (size_t) col] = (uint32_t) XGetPixel (image, col, row) & 0xffffffu;

    XDestroyImage (image);
    return shot;
}
