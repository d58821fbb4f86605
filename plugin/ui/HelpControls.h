#pragma once

#include "GoldenSliderLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <optional>

// Shows text in the one shared help bubble, pointing at the component. Nothing for an
// empty text.
void showMidiTooltip (juce::Component* component, const juce::String& text);

// Hides the shared bubble 2500 ms after the last show.
class TooltipAutoHideTimer : public juce::Timer
{
public:
    ~TooltipAutoHideTimer() override;
    void timerCallback() override;

    juce::Component* owner = nullptr;
};

// The help bubble that every editor of the module shares.
class MidiTooltipHelper : public juce::BubbleMessageComponent
{
public:
    MidiTooltipHelper();
    ~MidiTooltipHelper() override;

    void show (juce::Component* component, const juce::String& text);

    static constexpr int displayMs = 2000;
    static constexpr int fadeOutMs = 150;
    static constexpr int autoHideMs = 2500;

    TooltipAutoHideTimer autoHideTimer;
    juce::String shownText;
};

// The shared bubble, or nullptr while none exists.
MidiTooltipHelper* getSharedMidiTooltip();

// Deletes the shared bubble and any fade-out of it. Called when the last editor closes,
// so that no window of ours outlives the editors or JUCE's GUI shutdown when the host
// unloads the module.
void releaseSharedMidiTooltip();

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

    // The 800 ms timer's work; public so that a test can stand in for the clock.
    void timerCallback() override;
    bool isLongPressArmed() const;

protected:
    void startLongPressTimer();
    void stopLongPressTimer();

    // The press rules shared by the controls below. Each returns whether the event
    // goes on to the control's base class. A control without help text never arms
    // the long press, so a slow drag on it is never taken over.
    bool pressBegins (const juce::MouseEvent& e, bool hasHelpText);
    bool pressMoves (const juce::MouseEvent& e);
    bool pressEnds (const juce::MouseEvent& e);
};

// A button that the right mouse button never clicks: a right press calls onRightClick
// (the control's help, where it has one) and goes no further.
template <class ButtonBase>
class LeftClickButton : public ButtonBase
{
public:
    using ButtonBase::ButtonBase;

    void mouseDown (const juce::MouseEvent& e) override
    {
        if (! e.mods.isRightButtonDown())
            ButtonBase::mouseDown (e);
        else if (onRightClick)
            onRightClick();
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (! e.mods.isRightButtonDown())
            ButtonBase::mouseDrag (e);
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        if (! e.mods.isRightButtonDown())
            ButtonBase::mouseUp (e);
    }

    std::function<void()> onRightClick;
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
    void resized() override;
    void onLongPress() override;

    juce::String midiTooltipText;

private:
    void passHeldPress();

    GoldenSliderLookAndFeel ownLookAndFeel;

    // While a long press may still come, the press is held back from the slider, so that
    // holding still to read the help never moves the value; a move within the tolerance
    // reaches the slider with the release, from the press point.
    std::optional<juce::MouseEvent> heldPress;
    bool movedWhileHeld = false;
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
