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

    // Shows a hidden window and brings it to the front; a visible (or only minimised)
    // window is left alone unless force is set, which also restores it.
    void showOnRequest (bool force);

    std::function<void (bool visible)> onVisibilityChanged;
    VideoComponent* videoComponent = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VideoWindow)
};
