/*
 * Shows a help bubble for a control on a right-click or a long press, using one shared bubble made
 * on first use. The controls' mouse handlers ask pressBegins, pressMoves and pressEnds whether an
 * event should go on to the JUCE base class. Buttons pass the press on at once and withhold the
 * release after a long press. The slider holds the press back until it proves to be a click or a
 * drag, so that asking for help doesn't change its value.
 */
#include "HelpControls.h"

//==============================================================================
namespace
{
    std::unique_ptr<MidiTooltipHelper>& sharedBubble()
    {
        static std::unique_ptr<MidiTooltipHelper> t;
        return t;
    }
}

void showMidiTooltip (juce::Component* component, const juce::String& text)
{
    if (text.isEmpty() || component == nullptr)
        return;

    auto& t = sharedBubble();

    if (t == nullptr)
    {
        t = std::make_unique<MidiTooltipHelper>();
        t->setAlwaysOnTop (true);
    }

    // A window of its own needs a desktop that shows transparent windows: elsewhere its
    // rounded corners and the space around its arrow would cover the neighbouring controls
    // in black. There it is drawn inside the control's own window instead.
    if (juce::Desktop::canUseSemiTransparentWindows())
    {
        if (! t->isOnDesktop())
            t->addToDesktop (0, nullptr);
    }
    else if (auto* host = component->getTopLevelComponent(); t->getParentComponent() != host)
    {
        if (t->isOnDesktop())
            t->removeFromDesktop();

        host->addChildComponent (*t);
    }

    // This comes after the bubble has been given its place, because show picks its coordinates by
    // whether the bubble has a parent.
    t->show (component, text);
}

MidiTooltipHelper* getSharedMidiTooltip()
{
    // Null until the first bubble has been shown, and again after the release.
    return sharedBubble().get();
}

void releaseSharedMidiTooltip()
{
    if (auto& t = sharedBubble(); t != nullptr)
    {
        // A fade-out in progress keeps a stand-in window on the desktop; it must go now,
        // while the windowing system is still there.
        juce::Desktop::getInstance().getAnimator().cancelAnimation (t.get(), false);
        t.reset();
    }
}

//==============================================================================
TooltipAutoHideTimer::~TooltipAutoHideTimer()
{
    stopTimer();
}

void TooltipAutoHideTimer::timerCallback()
{
    // JUCE timers repeat until stopped, so this makes it fire once per start.
    stopTimer();

    if (owner != nullptr)
        owner->setVisible (false);
}

MidiTooltipHelper::MidiTooltipHelper() : juce::BubbleMessageComponent (fadeOutMs)
{
    autoHideTimer.owner = this;
}

MidiTooltipHelper::~MidiTooltipHelper()
{
    // The timer holds a plain pointer to this bubble, so it is stopped and cleared before the
    // bubble goes.
    autoHideTimer.stopTimer();
    autoHideTimer.owner = nullptr;
}

void MidiTooltipHelper::show (juce::Component* component, const juce::String& text)
{
    juce::AttributedString message;
    message.append (text, juce::Font (15.0f, juce::Font::bold), juce::Colours::white);
    shownText = text;

    // The control's area in the coordinates the bubble lives in.
    const auto target = getParentComponent() != nullptr
                          ? getParentComponent()->getLocalArea (component, component->getLocalBounds())
                          : component->getScreenBounds();

    // The final false keeps JUCE from deleting the bubble after use, since the shared pointer owns
    // it.
    showAt (target, message, displayMs, true, false);
    // Starting again restarts the countdown, so a bubble shown while another is up gets its full
    // time.
    autoHideTimer.startTimer (autoHideMs);
}

//==============================================================================
LongPressDetector::~LongPressDetector()
{
    stopTimer();
}

void LongPressDetector::startLongPressTimer() { startTimer (longPressMs); }
void LongPressDetector::stopLongPressTimer()  { stopTimer(); }
bool LongPressDetector::isLongPressArmed() const { return isTimerRunning(); }

void LongPressDetector::timerCallback()
{
    stopTimer();
    // Set before the handler runs and kept until the next press begins, so that pressMoves and
    // pressEnds withhold the rest of this press.
    longPressFired = true;
    onLongPress();
}

// Returns false for a right-click, where the caller shows the help itself. Otherwise it notes the
// start point and arms the timer if there is help to show.
bool LongPressDetector::pressBegins (const juce::MouseEvent& e, bool hasHelpText)
{
    if (e.mods.isRightButtonDown())
        return false;

    pressStart = e.getPosition();
    longPressFired = false;

    if (hasHelpText)
        startLongPressTimer();
    else
        stopLongPressTimer();

    return true;
}

bool LongPressDetector::pressMoves (const juce::MouseEvent& e)
{
    // Once stopped, the timer isn't armed again during this press, even if the pointer comes back
    // to where it started.
    if (pressStart.getDistanceFrom (e.getPosition()) > moveTolerance)
        stopLongPressTimer();

    return ! longPressFired;
}

bool LongPressDetector::pressEnds (const juce::MouseEvent& e)
{
    // Stopping here keeps a short click from turning into a long press after the release.
    stopLongPressTimer();
    return ! (e.mods.isRightButtonDown() || longPressFired);
}

//==============================================================================
namespace
{
    // After a long press took over the release, the button must not stay drawn as held.
    void settleButton (juce::Button& button)
    {
        button.setState (button.isMouseOver() ? juce::Button::buttonOver : juce::Button::buttonNormal);
    }
}

MidiTooltipTextButton::MidiTooltipTextButton() : juce::TextButton ({}, {}) {}
MidiTooltipTextButton::~MidiTooltipTextButton() = default;

void MidiTooltipTextButton::mouseDown (const juce::MouseEvent& e)
{
    if (! pressBegins (e, midiTooltipText.isNotEmpty()))
    {
        showMidiTooltip (this, midiTooltipText);
        return;
    }

    juce::TextButton::mouseDown (e);
}

void MidiTooltipTextButton::mouseDrag (const juce::MouseEvent& e)
{
    if (pressMoves (e))
        juce::TextButton::mouseDrag (e);
}

// A JUCE button normally clicks on release, so withholding the release after a long press also
// withholds the click.
void MidiTooltipTextButton::mouseUp (const juce::MouseEvent& e)
{
    if (pressEnds (e))
        juce::TextButton::mouseUp (e);
    else if (longPressFired)
        settleButton (*this);
}

void MidiTooltipTextButton::onLongPress()
{
    showMidiTooltip (this, midiTooltipText);
}

//==============================================================================
StyledSlider::StyledSlider (juce::Slider::SliderStyle style, juce::Slider::TextEntryBoxPosition textBoxPosition)
    : juce::Slider (style, textBoxPosition)
{
    setLookAndFeel (&ownLookAndFeel);
    setTextBoxStyle (textBoxPosition, false, 60, 18);
}

StyledSlider::~StyledSlider()
{
    // ownLookAndFeel is a member and is destroyed before the Slider base, which must not be left
    // pointing at it.
    setLookAndFeel (nullptr);
}

// The sensitivity is the pointer travel that covers the full range: on a track 200 px wide, a move
// of 50 px changes the value by a quarter of the range. At least 1 is passed, even when the track
// has no width.
void StyledSlider::resized()
{
    juce::Slider::resized();

    // Without snapping, a drag moves the value by what the pointer moved along the track.
    if (! getSliderSnapsToMousePosition() && isHorizontal())
        setMouseDragSensitivity (juce::jmax (1, ownLookAndFeel.getSliderLayout (*this).sliderBounds.getWidth()));
}

void StyledSlider::mouseDown (const juce::MouseEvent& e)
{
    heldPress.reset();
    movedWhileHeld = false;

    if (! pressBegins (e, midiTooltipText.isNotEmpty()))
    {
        showMidiTooltip (this, midiTooltipText);
        return;
    }

    // An armed timer means the press may still become a long press. Passing it on now could
    // already move the value, as a snapping slider jumps to the pointer.
    if (isLongPressArmed())
        heldPress.emplace (e);
    else
        juce::Slider::mouseDown (e);
}

void StyledSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! pressMoves (e) || e.mods.isRightButtonDown())
        return;

    // A move beyond the tolerance makes it a drag: the slider gets the press, then the move.
    if (heldPress.has_value())
    {
        if (isLongPressArmed())
        {
            // Remembers any movement, so a pointer that returns to its start before the release
            // still counts as a small drag.
            movedWhileHeld = movedWhileHeld || e.getPosition() != pressStart;
            return;
        }

        passHeldPress();
    }

    juce::Slider::mouseDrag (e);
}

void StyledSlider::mouseUp (const juce::MouseEvent& e)
{
    if (pressEnds (e))
    {
        // Released before the long press: an ordinary click, or a drag that stayed within
        // the tolerance, which the slider now follows from the press point.
        if (heldPress.has_value())
        {
            // The base class has to see press, drag and release in that order, so the held press
            // goes first.
            passHeldPress();

            if (movedWhileHeld || e.getPosition() != pressStart)
                juce::Slider::mouseDrag (e);
        }

        juce::Slider::mouseUp (e);
    }

    heldPress.reset();
}

void StyledSlider::passHeldPress()
{
    // Copied before the reset, which destroys the stored event.
    const auto press = *heldPress;
    heldPress.reset();
    juce::Slider::mouseDown (press);
}

void StyledSlider::onLongPress()
{
    // With the held press dropped, the base slider doesn't learn of this press and the value stays
    // put.
    heldPress.reset();
    showMidiTooltip (this, midiTooltipText);
}

//==============================================================================
ShowVideoButton::ShowVideoButton()
{
    setButtonText ("SHOW VIDEO");
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xff4a90e2));
    setColour (juce::TextButton::textColourOffId, juce::Colours::black);
    setTooltip ("Opens the video window if closed");
}

ShowVideoButton::~ShowVideoButton() = default;

void ShowVideoButton::mouseDown (const juce::MouseEvent& e)
{
    if (! pressBegins (e, true))
    {
        // Called directly, this shows the help without setting longPressFired, which the timer
        // does for a real long press.
        onLongPress();
        return;
    }

    juce::TextButton::mouseDown (e);
}

void ShowVideoButton::mouseDrag (const juce::MouseEvent& e)
{
    if (pressMoves (e))
        juce::TextButton::mouseDrag (e);
}

void ShowVideoButton::mouseUp (const juce::MouseEvent& e)
{
    if (pressEnds (e))
        juce::TextButton::mouseUp (e);
    else if (longPressFired)
        settleButton (*this);
}

void ShowVideoButton::onLongPress()
{
    showMidiTooltip (this, helpText);
}
