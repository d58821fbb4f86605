/*
 * Looks at the desktop through a private X11 connection and acts on it mainly by running
 * command-line tools. The queries walk the window tree or read window properties, and tell a
 * client from a window manager's frame by the WM_STATE property. Input goes through xdotool, and
 * window changes through wmctrl, so they reach the program from outside like a user's. The tools
 * run in two ways: one blocks the caller, the other keeps JUCE's message loop turning, which press
 * and type need because the program under test handles their events in this same process.
 */
#include "DesktopProbe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace
{
    Display* display()
    {
        // Opened on first use and kept for the life of the process, so window ids, the probe
        // window and queued events all belong to one connection.
        static Display* const d = XOpenDisplay (nullptr);
        return d;
    }

    Atom atom (const char* name) { return XInternAtom (display(), name, False); }

    // A window manager puts WM_STATE on the client windows it manages, not on its own frames.
    // Asking for a missing property still returns Success, so the type has to be checked too: it
    // is None when the property does not exist.
    bool isClient (::Window w)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const auto ok = XGetWindowProperty (display(), w, atom ("WM_STATE"), 0, 2, False, AnyPropertyType,
                                            &type, &format, &count, &after, &data) == Success && type != None;
        if (data != nullptr)
            XFree (data);
        return ok;
    }

    juce::String titleOf (::Window w)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        juce::String title;

        // The length counts 32-bit units, so up to 4096 bytes of title are read. A window without
        // a title gives an empty string.
        if (XGetWindowProperty (display(), w, XA_WM_NAME, 0, 1024, False, AnyPropertyType,
                                &type, &format, &count, &after, &data) == Success && data != nullptr && format == 8)
            title = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) count);

        if (data != nullptr)
            XFree (data);

        return title;
    }

    ::Window parentOf (::Window w)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;

        if (! XQueryTree (display(), w, &root, &parent, &children, &n))
            return 0;

        if (children != nullptr)
            XFree (children);

        // The root counts as no parent, so a walk upwards ends with 0 at a top-level window.
        return parent == root ? 0 : parent;
    }

    ::Window search (::Window w, const juce::String& title)
    {
        // The search stops at a client and does not look at the windows inside it. A client that
        // is unmapped or has another title gives 0, and the caller's loop goes on with its
        // siblings.
        if (isClient (w))
        {
            XWindowAttributes a {};
            return XGetWindowAttributes (display(), w, &a) && a.map_state == IsViewable && titleOf (w) == title ? w : 0;
        }

        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        ::Window found = 0;

        if (XQueryTree (display(), w, &root, &parent, &children, &n))
            for (unsigned int i = 0; i < n && found == 0; ++i)
                found = search (children[i], title);

        if (children != nullptr)
            XFree (children);

        return found;
    }

    // The client window a top-level window is or holds (a window manager's frame holds
    // one), mapped; 0 for a frame whose client has gone.
    ::Window clientWithin (::Window w)
    {
        XWindowAttributes a {};

        // IsViewable means that the window and all its ancestors are mapped, so a client inside a
        // hidden frame is not reported.
        if (! XGetWindowAttributes (display(), w, &a) || a.map_state != IsViewable)
            return 0;

        if (isClient (w))
            return w;

        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        ::Window found = 0;

        // Children are listed bottom first, so counting down meets the topmost one first. The test
        // comes before the decrement, which keeps the unsigned index in range: with n = 3 it
        // visits 2, 1, 0, and with n = 0 nothing.
        if (XQueryTree (display(), w, &root, &parent, &children, &n))
            for (unsigned int i = n; i-- > 0 && found == 0;)
                found = clientWithin (children[i]);

        if (children != nullptr)
            XFree (children);

        return found;
    }

    bool hasFrameExtents (::Window w)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const auto ok = XGetWindowProperty (display(), w, atom ("_NET_FRAME_EXTENTS"), 0, 4, False, XA_CARDINAL,
                                            &type, &format, &count, &after, &data) == Success && data != nullptr && count == 4;
        if (data != nullptr)
            XFree (data);
        return ok;
    }

    // Blocks for up to 10 seconds, and no message loop runs meanwhile. Success needs the tool to
    // start, to finish in time and to exit with 0. The 0 passed to start means that no output is
    // captured.
    bool runTool (const juce::StringArray& command)
    {
        juce::ChildProcess p;
        return p.start (command, 0) && p.waitForProcessToFinish (10000) && p.getExitCode() == 0;
    }

    // wmctrl takes a window id in this form when given -i: 41943047 becomes 0x2800007.
    juce::String hexId (unsigned long w) { return "0x" + juce::String::toHexString ((juce::int64) w); }

    // Runs a tool while JUCE's message loop keeps running, so that each event it makes
    // is handled when it comes, not in one batch afterwards.
    bool runToolPumping (const juce::StringArray& command)
    {
        juce::ChildProcess p;

        if (! p.start (command, 0))
            return false;

        const auto end = juce::Time::getMillisecondCounter() + 20000;

        while (p.isRunning() && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        // Still running here means that the 20 seconds are over; the tool is killed so that it
        // cannot act on the desktop during a later step.
        if (p.isRunning())
        {
            p.kill();
            return false;
        }

        // The tool's last events may arrive just after it exits, so the loop runs a little longer
        // before the caller looks at the result.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        return p.getExitCode() == 0;
    }

    // xdotool's sleep takes seconds: 80 ms becomes 0.080. Dividing by 1000.0 keeps the fraction
    // that an integer division would lose.
    juce::String seconds (int ms) { return juce::String (ms / 1000.0, 3); }
}

namespace DesktopProbe
{
    WindowId findWindow (const juce::String& title)
    {
        // Waits until the server has handled what this connection sent before, so that the search
        // sees its effect.
        XSync (display(), False);
        return search (DefaultRootWindow (display()), title);
    }

    WindowId windowAt (juce::Point<int> p)
    {
        auto* d = display();
        XSync (d, False);
        const auto root = DefaultRootWindow (d);
        ::Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        ::Window top = 0;

        // The root's children come bottom first: the last mapped one holding the point.
        if (XQueryTree (d, root, &rootReturn, &parent, &children, &n))
        {
            for (unsigned int i = n; i-- > 0 && top == 0;)
            {
                XWindowAttributes a {};

                // x and y give the outer corner of the border, while width and height leave the
                // border out: a window 100 wide with a border of 2 covers 104 pixels. As children
                // of the root, these windows have positions that are already screen positions.
                if (XGetWindowAttributes (d, children[i], &a) && a.map_state == IsViewable
                    && juce::Rectangle<int> (a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width).contains (p))
                    top = children[i];
            }
        }

        if (children != nullptr)
            XFree (children);

        // Only the topmost window counts. When it is an empty frame the answer is 0, even if a
        // client lies beneath it at that point.
        return top != 0 ? clientWithin (top) : 0;
    }

    WindowId focusedWindow()
    {
        ::Window w = 0;
        int revert = 0;
        XGetInputFocus (display(), &w, &revert);

        // The focus may be on a window inside the client, so the walk goes up until it meets
        // WM_STATE. The server may also report no window (0) or PointerRoot, which is a special
        // value and not a window to query.
        for (; w != 0 && w != PointerRoot; w = parentOf (w))
            if (isClient (w))
                return w;

        return 0;
    }

    bool isAbove (WindowId window)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        bool above = false;

        if (XGetWindowProperty (display(), window, atom ("_NET_WM_STATE"), 0, 64, False, XA_ATOM,
                                &type, &format, &count, &after, &data) == Success && data != nullptr)
        {
            const auto* atoms = reinterpret_cast<const Atom*> (data);

            for (unsigned long i = 0; i < count; ++i)
                above = above || atoms[i] == atom ("_NET_WM_STATE_ABOVE");
        }

        if (data != nullptr)
            XFree (data);

        return above;
    }

    juce::Rectangle<int> clientArea (WindowId window)
    {
        XWindowAttributes a {};

        if (! XGetWindowAttributes (display(), window, &a))
            return {};

        int x = 0, y = 0;
        ::Window child = 0;
        // The position in the attributes is relative to the parent, which may be a frame, so the
        // window's own origin is translated instead: a client at 5, 25 inside a frame at 95, 95
        // gives 100, 120.
        XTranslateCoordinates (display(), window, DefaultRootWindow (display()), 0, 0, &x, &y, &child);
        return { x, y, a.width, a.height };
    }

    juce::Rectangle<int> frameArea (WindowId window)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        juce::Rectangle<int> area;

        if (XGetWindowProperty (display(), window, atom ("_NET_FRAME_EXTENTS"), 0, 4, False, XA_CARDINAL,
                                &type, &format, &count, &after, &data) == Success && data != nullptr && count == 4)
        {
            // Xlib hands out 32-bit property items as an array of long, even where long has 64
            // bits, so reading them as int would give wrong values there.
            const auto* e = reinterpret_cast<const long*> (data);   // left, right, top, bottom
            const auto client = clientArea (window);
            // A client at 100, 120 of 800 x 600 with extents 5, 5, 25, 5 gives an area at 95, 95
            // of 810 x 630.
            area = { client.getX() - (int) e[0], client.getY() - (int) e[2],
                     client.getWidth() + (int) (e[0] + e[1]), client.getHeight() + (int) (e[2] + e[3]) };
        }

        if (data != nullptr)
            XFree (data);

        return area;
    }

    WindowId windowOf (juce::Component& window)
    {
        auto* peer = window.getPeer();
        // A component that is not on the desktop has no peer, and gives 0.
        return peer != nullptr ? (WindowId) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
    }

    juce::Image screenshot()
    {
        const auto file = juce::File::createTempFile (".png");
        juce::Image image;

        // When the tool fails the image stays null; the temporary file is deleted in both cases.
        if (runTool ({ "/usr/bin/import", "-window", "root", file.getFullPathName() }))
            image = juce::ImageFileFormat::loadFrom (file);

        file.deleteFile();
        return image;
    }

    bool clickAt (juce::Point<int> p)
    {
        // One tool run moves and clicks, and --sync holds the click back until the pointer has
        // moved. The message loop stands still meanwhile, unlike in press.
        return runTool ({ "xdotool", "mousemove", "--sync", juce::String (p.x), juce::String (p.y), "click", "1" });
    }

    bool windowManagerCaughtUp (int timeoutMs)
    {
        // A request the window manager answers with a property on a window of ours: once
        // the answer is there, it has handled everything the server told it before.
        auto* d = display();
        const auto root = DefaultRootWindow (d);
        // The probe is never mapped, so it does not appear on the screen or change the stacking.
        // Being new on each call, it cannot carry an answer from an earlier one.
        const auto probe = XCreateSimpleWindow (d, root, -100, -100, 1, 1, 0, 0, 0);
        XSelectInput (d, probe, PropertyChangeMask);

        XEvent request {};
        request.xclient.type = ClientMessage;
        request.xclient.window = probe;
        request.xclient.message_type = atom ("_NET_REQUEST_FRAME_EXTENTS");
        request.xclient.format = 32;
        // Sent to the root with the substructure masks, the message reaches the window manager,
        // which has selected for them there.
        XSendEvent (d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
        XSync (d, False);

        bool answered = false;
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! answered && juce::Time::getMillisecondCounter() < end)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            answered = hasFrameExtents (probe);
        }

        XDestroyWindow (d, probe);
        XSync (d, False);

        // The sync above has brought in the last property events of the probe; they are taken out
        // here so that they do not pile up in the connection's queue with each call.
        for (XEvent e; XCheckWindowEvent (d, probe, PropertyChangeMask, &e);) {}

        return answered;
    }

    bool press (juce::Point<int> p, int button, int holdMs, const juce::Array<juce::Point<int>>& steps, int clicks)
    {
        // As a person does: the pointer comes to the point, and the button goes down once
        // what is there stands still (the window manager has done what it was asked, and
        // the program has seen the pointer arrive).
        if (! runToolPumping ({ "xdotool", "mousemove", "--sync", juce::String (p.x), juce::String (p.y) }))
            return false;

        // The result is not used: without an answer the press goes ahead after the 5 seconds.
        windowManagerCaughtUp (5000);

        auto mouse = juce::Desktop::getInstance().getMainMouseSource();
        const auto end = juce::Time::getMillisecondCounter() + 2000;

        while (mouse.getScreenPosition().roundToInt() != p && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        // Each press is held until the program has seen it and the window manager has
        // done what it does on a press (focus, raise), at least holdMs, as a person holds
        // a button until it shows pressed.
        auto pumpUntil = [] (std::function<bool()> done, int ms)
        {
            const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) ms;

            while (! done() && juce::Time::getMillisecondCounter() < until)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        };

        for (int c = 0; c < clicks; ++c)
        {
            // Taken before the tool starts, so the time spent on starting it and on the waits
            // below counts towards holdMs.
            const auto downAt = juce::Time::getMillisecondCounter();

            if (! runToolPumping ({ "xdotool", "mousedown", juce::String (button) }))
                return false;

            pumpUntil ([&] { return mouse.isDragging(); }, 2000);
            windowManagerCaughtUp (5000);
            // With holdMs 80 and 130 ms already gone, the wait is -50; added as an unsigned value
            // it wraps to a moment in the past, and the loop does not run.
            pumpUntil ([] { return false; }, holdMs - (int) (juce::Time::getMillisecondCounter() - downAt));

            // The moves and the release go into one tool run, so that the pauses between them are
            // xdotool's own and not stretched by starting a process for each.
            juce::StringArray command { "xdotool" };
            auto at = p;

            for (auto step : steps)
            {
                // Steps add up: from 100, 100 the steps 10, 0 and 10, 5 lead to 110, 100 and then
                // 120, 105.
                at += step;
                command.addArray ({ "mousemove", juce::String (at.x), juce::String (at.y), "sleep", seconds (holdMs) });
            }

            command.addArray ({ "mouseup", juce::String (button) });

            // Before a further click the pointer goes back to the starting point, since the steps
            // may have moved it away.
            if (c + 1 < clicks)
                command.addArray ({ "sleep", "0.1", "mousemove", juce::String (p.x), juce::String (p.y) });

            if (! runToolPumping (command))
                return false;
        }

        return true;
    }

    bool type (const juce::String& text, bool thenReturn)
    {
        // Key by key, by key name: keys the keyboard map already has, pressed as typed.
        juce::StringArray command { "xdotool", "key", "--delay", "80" };

        // xdotool's key command expects key names, so punctuation and the space are spelled out:
        // "-3.5" is sent as minus, 3, period, 5.
        for (auto c : text)
            command.add (c == '.' ? juce::String ("period") : c == '-' ? juce::String ("minus")
                       : c == ' ' ? juce::String ("space") : juce::String::charToString (c));

        if (thenReturn)
            command.add ("Return");

        return runToolPumping (command);
    }

    WindowId openAboveWindow (juce::Rectangle<int> r)
    {
        auto* d = display();

        if (d == nullptr)
            return 0;

        const auto w = XCreateSimpleWindow (d, DefaultRootWindow (d), r.getX(), r.getY(), (unsigned) r.getWidth(),
                                            (unsigned) r.getHeight(), 0, 0, 0x202020);
        XStoreName (d, w, "Stand-in video window");

        // The US flags mark position and size as chosen by the user, which a window manager is
        // more likely to respect than its own placement.
        XSizeHints hints {};
        hints.flags = USPosition | USSize | PPosition | PSize;
        hints.x = r.getX();
        hints.y = r.getY();
        hints.width = r.getWidth();
        hints.height = r.getHeight();
        XSetWMNormalHints (d, w, &hints);

        // The state is written before the window is mapped, because the window manager reads it at
        // that time; a mapped window would have to ask through a client message.
        Atom above = atom ("_NET_WM_STATE_ABOVE");
        XChangeProperty (d, w, atom ("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                         reinterpret_cast<unsigned char*> (&above), 1);
        XMapRaised (d, w);
        XSync (d, False);
        return w;
    }

    void closeWindow (WindowId window)
    {
        // Accepts the 0 that openAboveWindow returns when it could not make a window.
        if (auto* d = display(); d != nullptr && window != 0)
        {
            XDestroyWindow (d, window);
            XSync (d, False);
        }
    }

    juce::Array<WindowId> stackingOrder()
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        juce::Array<WindowId> order;

        XSync (display(), False);

        // The window manager keeps this list on the root window. Where it does not exist, the
        // array stays empty.
        if (XGetWindowProperty (display(), DefaultRootWindow (display()), atom ("_NET_CLIENT_LIST_STACKING"), 0, 4096,
                                False, XA_WINDOW, &type, &format, &count, &after, &data) == Success && data != nullptr)
        {
            const auto* windows = reinterpret_cast<const ::Window*> (data);

            for (unsigned long i = 0; i < count; ++i)
                order.add (windows[i]);
        }

        if (data != nullptr)
            XFree (data);

        return order;
    }

    bool isStackedAbove (WindowId window, WindowId other)
    {
        const auto order = stackingOrder();
        const int a = order.indexOf (window), b = order.indexOf (other);
        // In the order A, B, C the indices make C above A (2 > 0). A window that is not in the
        // list has index -1 and gives false both ways, so false alone does not mean that it lies
        // below.
        return a >= 0 && b >= 0 && a > b;
    }

    bool moveAndResize (WindowId window, juce::Rectangle<int> r)
    {
        // The fields are gravity, x, y, width and height, where gravity 0 is the window's own: an
        // area at 50, 60 of 800 x 600 becomes "0,50,60,800,600". True means that the request was
        // sent; the window may move a little later.
        return runTool ({ "wmctrl", "-i", "-r", hexId (window), "-e",
                          "0," + juce::String (r.getX()) + "," + juce::String (r.getY()) + ","
                              + juce::String (r.getWidth()) + "," + juce::String (r.getHeight()) });
    }

    bool closeWithWindowManager (WindowId window)
    {
        // This asks for a close as the title bar button does, so the client decides what happens,
        // and true does not mean that the window has gone.
        return runTool ({ "wmctrl", "-i", "-c", hexId (window) });
    }
}
