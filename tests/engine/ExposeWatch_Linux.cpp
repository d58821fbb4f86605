#include "ExposeWatch.h"

#include <X11/Xlib.h>

#include <set>

namespace
{
    // Asks for the Expose events of the window and of each window inside it (the OpenGL
    // context's own, which uncovered repaints the peer too) not asked for before.
    void watchTree (Display* d, ::Window w, std::set<unsigned long>& watched)
    {
        if (watched.insert (w).second)
            XSelectInput (d, w, ExposureMask);

        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;

        if (XQueryTree (d, w, &root, &parent, &children, &n))
            for (unsigned int i = 0; i < n; ++i)
                watchTree (d, children[i], watched);

        if (children != nullptr)
            XFree (children);
    }
}

struct ExposeWatch::Watched { std::set<unsigned long> windows; };

ExposeWatch::ExposeWatch (unsigned long w) : window (w), watched (std::make_unique<Watched>())
{
    display = XOpenDisplay (nullptr);
    count();
}

ExposeWatch::~ExposeWatch()
{
    if (auto* d = static_cast<Display*> (display))
        XCloseDisplay (d);
}

int ExposeWatch::count()
{
    auto* d = static_cast<Display*> (display);

    if (d == nullptr)
        return 0;

    watchTree (d, (::Window) window, watched->windows);
    XSync (d, False);

    // Only Expose events were asked for, and only for these windows.
    for (XEvent e; XCheckTypedEvent (d, Expose, &e);)
        ++seen;

    return seen;
}
