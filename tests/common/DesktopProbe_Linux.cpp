#include "DesktopProbe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace
{
    Display* display()
    {
        static Display* const d = XOpenDisplay (nullptr);
        return d;
    }

    Atom atom (const char* name) { return XInternAtom (display(), name, False); }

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

        return parent == root ? 0 : parent;
    }

    ::Window search (::Window w, const juce::String& title)
    {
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

    bool runTool (const juce::StringArray& command)
    {
        juce::ChildProcess p;
        return p.start (command, 0) && p.waitForProcessToFinish (10000) && p.getExitCode() == 0;
    }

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

        if (p.isRunning())
        {
            p.kill();
            return false;
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        return p.getExitCode() == 0;
    }

    juce::String seconds (int ms) { return juce::String (ms / 1000.0, 3); }
}

namespace DesktopProbe
{
    WindowId findWindow (const juce::String& title)
    {
        XSync (display(), False);
        return search (DefaultRootWindow (display()), title);
    }

    WindowId focusedWindow()
    {
        ::Window w = 0;
        int revert = 0;
        XGetInputFocus (display(), &w, &revert);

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
            const auto* e = reinterpret_cast<const long*> (data);   // left, right, top, bottom
            const auto client = clientArea (window);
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
        return peer != nullptr ? (WindowId) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
    }

    juce::Image screenshot()
    {
        const auto file = juce::File::createTempFile (".png");
        juce::Image image;

        if (runTool ({ "/usr/bin/import", "-window", "root", file.getFullPathName() }))
            image = juce::ImageFileFormat::loadFrom (file);

        file.deleteFile();
        return image;
    }

    bool clickAt (juce::Point<int> p)
    {
        return runTool ({ "xdotool", "mousemove", "--sync", juce::String (p.x), juce::String (p.y), "click", "1" });
    }

    bool press (juce::Point<int> p, int button, int holdMs, const juce::Array<juce::Point<int>>& steps, int clicks)
    {
        juce::StringArray command { "xdotool", "mousemove", "--sync", juce::String (p.x), juce::String (p.y) };

        for (int c = 0; c < clicks; ++c)
        {
            auto at = p;
            command.addArray ({ "mousedown", juce::String (button), "sleep", seconds (holdMs) });

            for (auto step : steps)
            {
                at += step;
                command.addArray ({ "mousemove", juce::String (at.x), juce::String (at.y), "sleep", seconds (holdMs) });
            }

            command.addArray ({ "mouseup", juce::String (button) });

            if (c + 1 < clicks)
                command.addArray ({ "sleep", "0.1", "mousemove", juce::String (p.x), juce::String (p.y) });
        }

        return runToolPumping (command);
    }

    bool type (const juce::String& text, bool thenReturn)
    {
        // Key by key, by key name: keys the keyboard map already has, pressed as typed.
        juce::StringArray command { "xdotool", "key", "--delay", "80" };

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

        XSizeHints hints {};
        hints.flags = USPosition | USSize | PPosition | PSize;
        hints.x = r.getX();
        hints.y = r.getY();
        hints.width = r.getWidth();
        hints.height = r.getHeight();
        XSetWMNormalHints (d, w, &hints);

        Atom above = atom ("_NET_WM_STATE_ABOVE");
        XChangeProperty (d, w, atom ("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                         reinterpret_cast<unsigned char*> (&above), 1);
        XMapRaised (d, w);
        XSync (d, False);
        return w;
    }

    void closeWindow (WindowId window)
    {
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
        return a >= 0 && b >= 0 && a > b;
    }

    bool moveAndResize (WindowId window, juce::Rectangle<int> r)
    {
        return runTool ({ "wmctrl", "-i", "-r", hexId (window), "-e",
                          "0," + juce::String (r.getX()) + "," + juce::String (r.getY()) + ","
                              + juce::String (r.getWidth()) + "," + juce::String (r.getHeight()) });
    }

    bool closeWithWindowManager (WindowId window)
    {
        return runTool ({ "wmctrl", "-i", "-c", hexId (window) });
    }
}
