#pragma once

// What a window manager's desktop shows, read through X11 on a connection of the test's
// own, and the user's hands on it (xdotool, wmctrl).

#include <juce_gui_basics/juce_gui_basics.h>

namespace DesktopProbe
{
    using WindowId = unsigned long;

    // The mapped top-level client window with this title, or 0.
    WindowId findWindow (const juce::String& title);

    // The client window the user sees at a screen point: the one inside the topmost
    // mapped window there; 0 where that is an empty frame or the bare desktop.
    WindowId windowAt (juce::Point<int> screenPoint);

    // The top-level client window that has the keyboard focus, or 0.
    WindowId focusedWindow();

    // The window's _NET_WM_STATE holds _NET_WM_STATE_ABOVE.
    bool isAbove (WindowId window);

    // The client area on the screen, without the window manager's frame.
    juce::Rectangle<int> clientArea (WindowId window);

    // The client area with the frame the window manager announces (_NET_FRAME_EXTENTS);
    // empty while it has announced none.
    juce::Rectangle<int> frameArea (WindowId window);

    // A top-level client window of this process (its native window).
    WindowId windowOf (juce::Component& window);

    // The whole screen, as a screenshot tool takes it.
    juce::Image screenshot();

    // The user's hands: a left click at a screen point; moving and resizing a window, and
    // its close button, through the window manager.
    bool clickAt (juce::Point<int> screenPoint);

    // True once the window manager has handled everything it was told before the call
    // (it answers a request of ours), false when it gave no answer within timeoutMs.
    bool windowManagerCaughtUp (int timeoutMs);

    // A press as a person makes it, with JUCE's message loop running meanwhile: the
    // pointer moves to the point, the button (1 left, 3 right) goes down once the window
    // manager and this program have caught up with the move, is held for
    // holdMs, the pointer moves by each step in turn (holdMs after each), and the button
    // comes up. With clicks = 2, the whole is done twice in a row (a double click).
    bool press (juce::Point<int> screenPoint, int button, int holdMs,
                const juce::Array<juce::Point<int>>& steps = {}, int clicks = 1);

    // Types text (digits, letters, '.', '-', ' ') on the keyboard, then Return when asked,
    // the message loop running.
    bool type (const juce::String& text, bool thenReturn);

    // A window of another client that stays above others (_NET_WM_STATE_ABOVE), as the
    // engine's video window does, placed on the screen; 0 when it could not be made.
    WindowId openAboveWindow (juce::Rectangle<int> area);
    void closeWindow (WindowId window);

    // The managed client windows, bottom first, as the window manager stacks them.
    juce::Array<WindowId> stackingOrder();

    // The window comes after (is stacked above) the other one.
    bool isStackedAbove (WindowId window, WindowId other);
    bool moveAndResize (WindowId window, juce::Rectangle<int> frameArea);
    bool closeWithWindowManager (WindowId window);
}
