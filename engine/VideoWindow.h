#pragma once

#include "VideoComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The engine's video window. Its close button only hides it; every visibility change
// is reported through onVisibilityChanged. At rest it costs nothing: the peer's refresh
// timer is stopped (WindowRefresh) and the window hands out its queued repaints itself,
// at 60 Hz for a moment after it was shown, moved or resized and otherwise four times a
// second, and not at all while hidden.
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

    // Paints what waits to be painted, at once.
    void paintPendingRepaints();

    // How often the window now hands out its repaints, in milliseconds; 0 while hidden.
    int repaintIntervalMs() const;

private:
    class RepaintPump;

    // Shows the window on top of the others without taking the keyboard focus.
    void appear();

    juce::Rectangle<int> placeWhenHidden;   // where the close button found it
    std::unique_ptr<RepaintPump> repaintPump;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VideoWindow)
};
