#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What the engine asks of the desktop's window manager for its own windows, beyond what
// JUCE asks. Each call does nothing for a component that is not a window on the desktop.
namespace WindowManagerRequests
{
    // Before the window is shown: it is not to take the keyboard focus when it appears.
    void appearWithoutFocus (juce::Component& window);

    // Raises a shown window above the others, leaving the keyboard focus where it is.
    void raiseWithoutFocus (juce::Component& window);

    // Asks again for the always-on-top state of a shown window: the window manager
    // forgets it whenever the window is hidden.
    void keepAboveOthers (juce::Component& window);
}
