/*
 * Draws one playlist row and turns its clicks and slider moves into changes. The constructor wires
 * the buttons to the callbacks it was given and builds the sliders only if the entry's controls
 * are visible. A slider move writes into the referenced PlaylistItem first and then calls its
 * callback, if it has one, so the entry must outlive any use of the row. Playback state comes in
 * from outside through setPlaybackState and setCannotPlay, which repaint only on a change.
 * Right-clicks and long presses both lead to onLongPress, which shows the help bubble.
 */
#include "TrackBannerComponent.h"

#include <cmath>

//==============================================================================
PlayTriangleButton::PlayTriangleButton() : LeftClickButton<juce::Button> ("PlaySelect") {}

PlayTriangleButton::~PlayTriangleButton() = default;

void PlayTriangleButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto b = getLocalBounds().toFloat();
    const auto circle = b.reduced (2.0f);

    juce::Colour circleColour (isCurrent ? 0xff335533 : 0xff2a2a2a);

    // Hovering replaces the current track's green fill; the ring and the bright triangle still
    // mark it.
    if (highlighted)
        circleColour = juce::Colour (0xff3a3a3a);

    g.setColour (circleColour);
    g.fillEllipse (circle);

    // The triangle sits 2 px right of the centre. For a 30 x 30 button cx = 17, cy = 15 and s = 6,
    // so its corners are (11, 9), (11, 21) and (23, 15).
    const float cx = b.getX() + b.getWidth() * 0.5f + 2.0f;
    const float cy = b.getY() + b.getHeight() * 0.5f;
    const float s = 0.4f * b.getHeight() * 0.5f;

    juce::Path triangle;
    triangle.addTriangle (cx - s, cy - s, cx - s, cy + s, cx + s, cy);
    g.setColour (juce::Colour (isCurrent ? 0xff00ff00 : 0xff008800));
    g.fillPath (triangle);

    if (isCurrent)
    {
        g.setColour (juce::Colour (0xff00ff00));
        g.drawEllipse (circle, 1.5f);
    }
}

//==============================================================================
float TrackBannerComponent::sliderToGain (float s)
{
    if (s <= 0.0f)
        return 0.0f;

    // s = 2 gives 22 dB, a gain of about 12.6; s = 0.5 gives -11 dB, about 0.28. The lowest slider
    // step, 0.01, is still about -21.8 dB, so the last step down to 0 jumps to silence.
    const float db = (s * 0.5f - 0.5f) * 44.0f;
    return db > -100.0f ? std::pow (10.0f, db * 0.05f) : 0.0f;
}

float TrackBannerComponent::gainToSlider (float v)
{
    // The negated comparison also catches NaN, along with zero, negative and tiny gains, so log10
    // gets only positive values.
    if (! (v > 0.0001f))
        return 0.0f;

    const float db = juce::jmax (20.0f * std::log10 (v), -100.0f);
    // Inverse of the formula in sliderToGain: v = 2 is about 6.02 dB, and (0.137 + 0.5) * 2 gives
    // 1.27. Gains beyond 22 dB either way stop at the slider's ends: 0.05, about -26 dB, shows as
    // 0.
    return juce::jlimit (0.0f, 2.0f, (db / 44.0f + 0.5f) * 2.0f);
}

//==============================================================================
TrackBannerComponent::TrackBannerComponent (int indexIn, PlaylistItem& itemIn,
                                            std::function<void()> onRemoveIn,
                                            std::function<void()> onToggleControlsIn,
                                            std::function<void()> onSelectIn,
                                            std::function<void (float)> onVolumeChangeIn,
                                            std::function<void (int)> onPitchChangeIn,
                                            std::function<void (float)> onSpeedChangeIn)
    : index (indexIn), item (itemIn),
      onRemove (std::move (onRemoveIn)), onToggleControls (std::move (onToggleControlsIn)),
      onSelect (std::move (onSelectIn)), onVolumeChange (std::move (onVolumeChangeIn)),
      onPitchChange (std::move (onPitchChangeIn)), onSpeedChange (std::move (onSpeedChangeIn))
{
    // Building a banner also changes its entry: xfade is turned off whatever it held.
    item.xfade = false;
    // Checked once, here. cannotPlay starts from the answer and may change later through
    // setCannotPlay, while fileMissing keeps it. The absolute-path test comes first because
    // juce::File expects such a path.
    fileMissing = ! juce::File::isAbsolutePath (item.path) || ! juce::File (item.path).existsAsFile();
    cannotPlay = fileMissing;

    numberLabel.setText (juce::String (index + 1), juce::dontSendNotification);
    numberLabel.setJustificationType (juce::Justification::centred);
    numberLabel.setColour (juce::Label::textColourId, juce::Colour (0xffd4af37));
    // Lets presses on the number reach the banner, so a long press works there too.
    numberLabel.setInterceptsMouseClicks (false, false);

    triangleButton.setTooltip ("Select / Load this track");
    triangleButton.onClick = onSelect;
    triangleButton.onRightClick = [this] { onLongPress(); };

    removeButton.setButtonText ("X");
    removeButton.midiTooltipText = "Remove Track from Playlist";
    removeButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    removeButton.setColour (juce::TextButton::textColourOffId, juce::Colours::red);
    removeButton.onClick = onRemove;

    expandButton.setButtonText (item.controlsVisible ? "^" : "v");
    expandButton.midiTooltipText = "Show/Hide Controls (Volume, Pitch, Speed, Wait)";
    expandButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    expandButton.onClick = onToggleControls;

    // controlsVisible is read only while building: the expand button just calls onToggleControls,
    // and showing or hiding the sliders takes a new banner.
    if (item.controlsVisible)
    {
        auto makeSlider = [] (const char* help, double min, double max, double step, double value)
        {
            auto s = std::make_unique<StyledSlider> (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
            s->midiTooltipText = help;
            s->setRange (min, max, step);
            // The range must be set first, since setValue clamps to the current range. Without a
            // notification, and with onValueChange not yet attached, a value that gets clamped or
            // rounded to a step is not written back into the entry.
            s->setValue (value, juce::dontSendNotification);
            s->setScrollWheelEnabled (false);   // the wheel scrolls the playlist, never a track's setting
            s->setSliderSnapsToMousePosition (false);   // a click never jumps the value; a drag moves it from where it was
            return s;
        };

        gainSlider = makeSlider ("Track Gain (0dB to +22dB)", 0.0, 2.0, 0.01, gainToSlider (item.volume));
        gainSlider->onValueChange = [this]
        {
            // The entry stores the gain, not the slider position, so the value is converted here
            // and back by gainToSlider when a banner is built.
            const float v = sliderToGain ((float) gainSlider->getValue());
            item.volume = v;

            if (onVolumeChange)
                onVolumeChange (v);
        };

        pitchSlider = makeSlider ("Pitch Shift (-12 to +12 semitones)", -12.0, 12.0, 1.0, item.pitch);
        pitchSlider->setTextValueSuffix (" st");
        pitchSlider->onValueChange = [this]
        {
            const int st = (int) pitchSlider->getValue();
            item.pitch = st;

            if (onPitchChange)
                onPitchChange (st);
        };

        speedSlider = makeSlider ("Playback Speed (0.1x - 2.1x)", 0.1, 2.1, 0.01, item.speed);
        speedSlider->onValueChange = [this]
        {
            const float r = (float) speedSlider->getValue();
            item.speed = r;

            if (onSpeedChange)
                onSpeedChange (r);
        };

        // The box reads "n s"; typing a plain number (with or without " s") sets the wait.
        waitSlider = makeSlider ("Transition Wait Time", 0.0, 30.0, 1.0, item.delay);
        waitSlider->textFromValueFunction = [] (double v) { return juce::String (juce::roundToInt (v)) + " s"; };
        // makeSlider filled the box before the text function was set, so the text has to be made
        // again.
        waitSlider->updateText();
        // The wait has no callback; the new value goes into the entry alone.
        waitSlider->onValueChange = [this] { item.delay = (int) waitSlider->getValue(); };

        volLabel.setText ("Vol", juce::dontSendNotification);
        pitchLabel.setText ("Pitch", juce::dontSendNotification);
        speedLabel.setText ("Speed", juce::dontSendNotification);
        waitLabel.setText ("Wait", juce::dontSendNotification);
    }

    addAndMakeVisible (numberLabel);
    addAndMakeVisible (triangleButton);
    addAndMakeVisible (removeButton);
    addAndMakeVisible (expandButton);

    if (item.controlsVisible)
    {
        addAndMakeVisible (*gainSlider);
        addAndMakeVisible (*pitchSlider);
        addAndMakeVisible (*speedSlider);
        addAndMakeVisible (*waitSlider);
        addAndMakeVisible (volLabel);
        addAndMakeVisible (pitchLabel);
        addAndMakeVisible (speedLabel);
        addAndMakeVisible (waitLabel);
    }
}

TrackBannerComponent::~TrackBannerComponent()
{
    stopLongPressTimer();
    gainSlider.reset();
    pitchSlider.reset();
    speedSlider.reset();
    waitSlider.reset();
}

void TrackBannerComponent::retire()
{
    // Nothing here touches item, whose entry may no longer exist once the playlist has changed.
    stopLongPressTimer();
    setVisible (false);
}

//==============================================================================
void TrackBannerComponent::setPlaybackState (bool nowCurrent, bool nowPlaying)
{
    // Repeated calls with the same state cost no repaint. The triangle is repainted separately
    // only when the current flag changes, as its look does not depend on playing.
    if (nowCurrent == isCurrent && nowPlaying == isPlaying)
        return;

    isCurrent = nowCurrent;
    isPlaying = nowPlaying;

    if (triangleButton.isCurrent != nowCurrent)
    {
        triangleButton.isCurrent = nowCurrent;
        triangleButton.repaint();
    }

    repaint();
}

void TrackBannerComponent::setCannotPlay (bool now)
{
    if (now == cannotPlay)
        return;

    cannotPlay = now;
    repaint();
}

juce::String TrackBannerComponent::getHelpText() const
{
    return "Track: " + item.title + "\nLeft-Click Triangle to Load Only";
}

void TrackBannerComponent::onLongPress()
{
    showMidiTooltip (this, getHelpText());
}

void TrackBannerComponent::mouseDown (const juce::MouseEvent& e)
{
    // A right-click shows the help at once and starts no timer, so the bubble is not asked for
    // twice.
    if (e.mods.isRightButtonDown())
    {
        onLongPress();
        return;
    }

    pressStart = e.getPosition();
    longPressFired = false;
    startLongPressTimer();
}

void TrackBannerComponent::mouseDrag (const juce::MouseEvent& e)
{
    // Measured from where the press began. Moving too far cancels the long press, and moving back
    // does not start it again.
    if (pressStart.getDistanceFrom (e.getPosition()) > moveTolerance)
        stopLongPressTimer();
}

void TrackBannerComponent::mouseUp (const juce::MouseEvent&)
{
    stopLongPressTimer();
}

//==============================================================================
void TrackBannerComponent::paint (juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat().reduced (2.0f);

    g.setColour (juce::Colour (isCurrent ? 0xff152215 : 0xff1a1a1a));
    g.fillRoundedRectangle (r, 10.0f);

    if (isCurrent)
    {
        g.setColour (juce::Colour (0xff008800));
        g.drawRoundedRectangle (r, 10.0f, 2.0f);
    }
    else
    {
        g.setColour (juce::Colour (0xff404040));
        g.drawRoundedRectangle (r, 10.0f, 1.0f);
    }

    g.setColour (juce::Colour (cannotPlay ? 0xff7a7a7a : 0xffd4af37));
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    // The title starts right of the triangle, which ends at x = 65. At a width of 400 it gets 210
    // px and ends at 285, clear of the remove button at 340. jmax keeps the width from going
    // negative in a narrow row.
    g.drawFittedText (cannotPlay ? item.title + "  (cannot play)" : item.title, 75, 5, juce::jmax (getWidth() - 190, 0), 34,
                      juce::Justification::centredLeft, 1);
}

void TrackBannerComponent::resized()
{
    const int w = getWidth();

    numberLabel.setBounds (5, 10, 24, 24);
    triangleButton.setBounds (35, 7, 30, 30);
    expandButton.setBounds (w - 30, 10, 20, 20);
    removeButton.setBounds (w - 60, 10, 20, 20);

    // One test stands for all four sliders, which the constructor creates together. The rows are
    // 30 px high from y = 44, so the last ends at 164 and an expanded banner needs at least that
    // height.
    if (gainSlider != nullptr)
    {
        volLabel.setBounds (10, 44, 40, 30);
        gainSlider->setBounds (50, 44, w - 60, 30);
        pitchLabel.setBounds (10, 74, 40, 30);
        pitchSlider->setBounds (50, 74, w - 60, 30);
        speedLabel.setBounds (10, 104, 40, 30);
        speedSlider->setBounds (50, 104, w - 60, 30);
        waitLabel.setBounds (10, 134, 40, 30);
        waitSlider->setBounds (50, 134, w - 60, 30);
    }
}
