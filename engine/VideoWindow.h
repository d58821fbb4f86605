#pragma once

#include "VideoComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The engine's video window. Its close button only hides it; every visibility change
// is reported through onVisibilityChanged.
class VideoWindow : public juce::DocumentWindow
{
public:
    VideoWindow();
    ~VideoWindow() override;

    void visibilityChanged() override;
    void closeButtonPressed() override;

    // Shows a hidden window and brings it to the front without taking the keyboard
    // focus; a visible (or only minimised) window is left alone unless force is set,
    // which also restores and raises it.
    void showOnRequest (bool force);

    std::function<void (bool visible)> onVisibilityChanged;
    VideoComponent* videoComponent = nullptr;

private:
    // Shows the window on top of the others without taking the keyboard focus.
    void appear();

    juce::Rectangle<int> placeWhenHidden;   // where the close button found it

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VideoWindow)
};
