#pragma once

#include "HelpControls.h"
#include "PlaylistItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The round play-triangle button of a banner.
class PlayTriangleButton : public LeftClickButton<juce::Button>
{
public:
    PlayTriangleButton();
    ~PlayTriangleButton() override;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    bool isCurrent = false;
};

// One row of the playlist view: number, play triangle, title, remove and expand
// buttons, and the track's four sliders when its controls are shown.
class TrackBannerComponent : public juce::Component, public LongPressDetector
{
public:
    TrackBannerComponent (int index, PlaylistItem& item,
                          std::function<void()> onRemove,
                          std::function<void()> onToggleControls,
                          std::function<void()> onSelect,
                          std::function<void (float)> onVolumeChange,
                          std::function<void (int)> onPitchChange,
                          std::function<void (float)> onSpeedChange);
    ~TrackBannerComponent() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void onLongPress() override;

    void setPlaybackState (bool isCurrent, bool isPlaying);

    // Marks the track as one that cannot play (its file is missing or its load failed):
    // the title is drawn dimmed with a note.
    void setCannotPlay (bool cannotPlay);

    // Gain slider mapping: 0..2 stands for -22 dB..+22 dB, 1 is 0 dB, 0 is silence.
    static float sliderToGain (float sliderValue);
    static float gainToSlider (float gain);

    // The help bubble's text, read from the entry at the moment it is shown.
    juce::String getHelpText() const;

    // Takes a replaced banner out of service: no timer, hidden. The playlist view keeps
    // it alive until the event that replaced it has returned.
    void retire();

    int index;
    PlaylistItem& item;
    bool isCurrent = false;
    bool isPlaying = false;
    bool cannotPlay = false;
    bool fileMissing = false;   // no file at the path when the banner was built

    std::function<void()> onRemove;
    std::function<void()> onToggleControls;
    std::function<void()> onSelect;
    std::function<void (float)> onVolumeChange;
    std::function<void (int)> onPitchChange;
    std::function<void (float)> onSpeedChange;

    juce::Label numberLabel;
    PlayTriangleButton triangleButton;
    MidiTooltipTextButton removeButton;
    MidiTooltipTextButton expandButton;
    juce::Label volLabel, pitchLabel, speedLabel, waitLabel;
    std::unique_ptr<StyledSlider> gainSlider, pitchSlider, speedSlider, waitSlider;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackBannerComponent)
};
