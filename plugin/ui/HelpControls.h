#pragma once

#include "GoldenSliderLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Shows text in the one shared help bubble, pointing at the component. Nothing for an
// empty text.
void showMidiTooltip (juce::Component* component, const juce::String& text);

// Long-press mix-in: 800 ms held still (within 10 px) calls onLongPress.
class LongPressDetector : private juce::Timer
{
public:
    ~LongPressDetector() override;

    virtual void onLongPress() = 0;

    juce::Point<int> pressStart;
    bool longPressFired = false;

    static constexpr int longPressMs = 800;
    static constexpr int moveTolerance = 10;

protected:
    void startLongPressTimer();
    void stopLongPressTimer();
    bool isLongPressArmed() const;

private:
    void timerCallback() override;
};

class MidiTooltipTextButton : public juce::TextButton, public LongPressDetector
{
public:
    MidiTooltipTextButton();
    ~MidiTooltipTextButton() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void onLongPress() override;

    juce::String midiTooltipText;
};

class StyledSlider : public juce::Slider, public LongPressDetector
{
public:
    StyledSlider (juce::Slider::SliderStyle style, juce::Slider::TextEntryBoxPosition textBoxPosition);
    ~StyledSlider() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void onLongPress() override;

    juce::String midiTooltipText;

private:
    GoldenSliderLookAndFeel ownLookAndFeel;
};

class ShowVideoButton : public juce::TextButton, public LongPressDetector
{
public:
    ShowVideoButton();
    ~ShowVideoButton() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void onLongPress() override;

    static constexpr const char* helpText = "Show Video Window\nMIDI: Note 17";
};
