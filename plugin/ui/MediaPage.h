#pragma once

#include "AudioEngine.h"
#include "HelpControls.h"
#include "IOSettingsManager.h"
#include "PlaylistComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The editor's body below the header: the playlist view, the status line and the
// transport strip, brought up to date from the engine status 30 times a second.
class MediaPage : public juce::Component, private juce::Timer
{
public:
    MediaPage (AudioEngine& engine, IOSettingsManager& settings);
    ~MediaPage() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // One 30 Hz tick; public so that a test can stand in for the clock.
    void timerCallback() override;

    juce::String formatTime (double seconds) const;

    AudioEngine& audioEngine;
    std::unique_ptr<PlaylistComponent> playlistComponent;
    MidiTooltipTextButton playButton;
    MidiTooltipTextButton stopButton;
    std::unique_ptr<ShowVideoButton> showVideoButton;
    StyledSlider positionSlider { juce::Slider::LinearBar, juce::Slider::NoTextBox };
    juce::Label elapsedLabel;
    juce::Label totalLabel;
    juce::Label statusLabel;
    bool isDragging = false;
    juce::uint32 shownLoadId = 0;   // the load whose position the slider shows

private:
    void seekToSlider();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MediaPage)
};
