// The X11 form: EWMH properties and client messages, sent on a connection of our own.

#include "WindowManagerRequests.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <array>

namespace
{
    // One connection for the engine's life, opened on first use; null without a display.
    Display* connection()
    {
        static Display* const display = XOpenDisplay (nullptr);
        return display;
    }

    ::Window windowOf (juce::Component& component)
    {
        auto* peer = component.getPeer();
        return peer != nullptr ? (::Window) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
    }

    void sendToWindowManager (Display* display, ::Window window, const char* message, std::array<long, 4> data)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.send_event = True;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom (display, message, False);
        event.xclient.format = 32;

        for (size_t i = 0; i < data.size(); ++i)
            event.xclient.data.l[i] = data[i];

        XSendEvent (display, DefaultRootWindow (display), False,
                    SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }
}

namespace WindowManagerRequests
{
    void appearWithoutFocus (juce::Component& window)
    {
        auto* display = connection();
        const auto w = windowOf (window);

        if (display == nullptr || w == 0)
            return;

        // A user time of 0: the window manager maps the window without focusing it.
        const long zero = 0;
        XChangeProperty (display, w, XInternAtom (display, "_NET_WM_USER_TIME", False), XA_CARDINAL, 32,
                         PropModeReplace, reinterpret_cast<const unsigned char*> (&zero), 1);
        XSync (display, False);
    }

    void raiseWithoutFocus (juce::Component& window)
    {
        auto* display = connection();
        const auto w = windowOf (window);

        if (display == nullptr || w == 0)
            return;

        // A restack from a pager-like source (2): raised, not activated. Without a window
        // manager the plain raise does it.
        sendToWindowManager (display, w, "_NET_RESTACK_WINDOW", { 2, None, Above, 0 });
        XRaiseWindow (display, w);
        XSync (display, False);
    }

    void keepAboveOthers (juce::Component& window)
    {
        auto* display = connection();
        const auto w = windowOf (window);

        if (display == nullptr || w == 0)
            return;

        // Add (1) the state, asked by a normal application (1).
        sendToWindowManager (display, w, "_NET_WM_STATE",
                             { 1, (long) XInternAtom (display, "_NET_WM_STATE_ABOVE", False), 0, 1 });
        XSync (display, False);
    }
}
