#pragma once

#include <juce_graphics/juce_graphics.h>

// The engine's video window on the X display, for the end-to-end tests.
namespace e2e
{
struct WindowArea
{
    int x = 0, y = 0, width = 0, height = 0;
};

// Where the window titled "Marovane2 Video Output" lies on the screen (all zero when
// there is none), from the display's window tree.
WindowArea findVideoWindow();

// The whole screen, through imagemagick's import, saved in the work folder under the name.
juce::Image screenshot (const juce::String& name = "screen.png");
} // namespace e2e
