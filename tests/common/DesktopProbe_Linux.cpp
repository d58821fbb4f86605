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
