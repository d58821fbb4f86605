/*
 * Connects the transport controls to the engine and shows its state. Clicks and slider drags send
 * commands to the engine, while a 30 Hz timer reads the remote player's status back into the
 * button, slider, times and status line. The two directions meet at the position slider:
 * isDragging keeps the timer from moving it under the user's hand, and timer updates send no
 * notification, so they never come back as seeks. The countdown is read from the playlist panel,
 * which runs the wait itself.
 */
#include "MediaPage.h"

#include <cmath>
#include <limits>

namespace
{
    const juce::Colour gold (0xffd4af37);
}

MediaPage::MediaPage (AudioEngine& engine, IOSettingsManager& settings) : audioEngine (engine)
{
    playlistComponent = std::make_unique<PlaylistComponent> (engine, settings);
    addAndMakeVisible (*playlistComponent);

    addAndMakeVisible (playButton);
    playButton.setButtonText ("PLAY");
    playButton.midiTooltipText = "MIDI: Note 15";
    playButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff2a2a2a));
    playButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    playButton.onClick = [this]
    {
        // Decides by the reported status, not by the button's text; the timer changes the text
        // once the status follows.
        if (audioEngine.remotePlayer->isPlaying)
            audioEngine.pause();
        else
            audioEngine.play();
    };

    addAndMakeVisible (stopButton);
    stopButton.setButtonText ("STOP");
    stopButton.midiTooltipText = "MIDI: Note 16";
    stopButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff2a2a2a));
    stopButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    stopButton.onClick = [this]
    {
        audioEngine.stopAllPlayback();
        playButton.setButtonText ("PLAY");
        // Reset here because the timer leaves the slider alone while the same track is not
        // playing.
        positionSlider.setValue (0.0, juce::dontSendNotification);
    };

    showVideoButton = std::make_unique<ShowVideoButton>();
    addAndMakeVisible (*showVideoButton);
    showVideoButton->onClick = [this] { audioEngine.showVideoWindow(); };

    addAndMakeVisible (positionSlider);
    positionSlider.setRange (0.0, 1.0, 0.001);
    positionSlider.setColour (juce::Slider::trackColourId, gold);
    positionSlider.setColour (juce::Slider::backgroundColourId, juce::Colour (0xff404040));
    // Set for the length of a drag: value changes then seek at once, and the timer stops moving
    // the slider.
    positionSlider.onDragStart = [this] { isDragging = true; };
    positionSlider.onValueChange = [this]
    {
        if (isDragging)
            seekToSlider();
    };
    positionSlider.onDragEnd = [this]
    {
        // Cleared before the last seek, which sends the value the slider was released at.
        isDragging = false;
        seekToSlider();
    };

    addAndMakeVisible (elapsedLabel);
    elapsedLabel.setText ("00:00", juce::dontSendNotification);
    elapsedLabel.setColour (juce::Label::textColourId, gold);
    elapsedLabel.setJustificationType (juce::Justification::centredRight);
    elapsedLabel.setFont (juce::Font (16.0f, juce::Font::bold));

    addAndMakeVisible (totalLabel);
    totalLabel.setText ("00:00", juce::dontSendNotification);
    totalLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    totalLabel.setJustificationType (juce::Justification::centredLeft);
    totalLabel.setFont (juce::Font (16.0f, juce::Font::bold));

    addAndMakeVisible (statusLabel);
    statusLabel.setText ({}, juce::dontSendNotification);
    statusLabel.setColour (juce::Label::textColourId, juce::Colours::red);
    statusLabel.setJustificationType (juce::Justification::centred);
    statusLabel.setFont (juce::Font (18.0f, juce::Font::bold));

    // Started last, so that the first tick finds every child set up.
    startTimerHz (30);
}

MediaPage::~MediaPage()
{
    stopTimer();
}

void MediaPage::seekToSlider()
{
    // The slider runs from 0 to 1, a fraction of the track's length: 0.5 is the middle.
    audioEngine.remotePlayer->setPosition ((float) positionSlider.getValue());
}

juce::String MediaPage::formatTime (double seconds) const
{
    // The status comes from another process: keep any value inside int before converting.
    const int n = (int) juce::jmin ((double) std::numeric_limits<int>::max(), juce::jmax (0.0, seconds));
    // Minutes are not carried into hours: 3725 s gives "62:05". Negative values and NaN come out
    // of jmax as 0, giving "00:00".
    return juce::String::formatted ("%02d:%02d", n / 60, n % 60);
}

void MediaPage::timerCallback()
{
    const auto& status = *audioEngine.remotePlayer;

    playButton.setButtonText (status.isPlaying ? "PAUSE" : "PLAY");
    playButton.setColour (juce::TextButton::textColourOffId, status.isPlaying ? gold : juce::Colours::white);

    if (showVideoButton != nullptr)
        showVideoButton->setVisible (! status.videoWindowVisible);

    // The slider follows a playing track, and goes where the times go when another track
    // has been taken or none is loaded; a paused track keeps the place a click gave it. A
    // damaged session file could hold a NaN or infinite position; the slider keeps its place.
    const bool otherTrack = status.statusLoadId != shownLoadId || status.durationMs <= 0;
    // Stored on each tick, so a new load counts as another track for one tick only, unless its
    // duration is still 0 or less.
    shownLoadId = status.statusLoadId;

    if ((status.isPlaying || otherTrack) && ! isDragging && std::isfinite (status.position))
        positionSlider.setValue (status.durationMs > 0 ? status.position : 0.0f, juce::dontSendNotification);

    const double durationMs = (double) status.durationMs;
    totalLabel.setText (formatTime (durationMs / 1000.0), juce::dontSendNotification);
    // Position is a fraction: 200000 ms at 0.25 is 50 s, shown as "00:50".
    elapsedLabel.setText (formatTime (durationMs * (double) status.position / 1000.0), juce::dontSendNotification);

    int countdown = 0;

    // Ticks are rounded up to whole seconds: 90 ticks show 3, 91 show 4, and the last 30 show 1.
    // At 0 the text goes away.
    if (playlistComponent != nullptr && playlistComponent->waitingForNext)
        countdown = (int) std::ceil ((float) playlistComponent->waitTicksLeft / 30.0f);

    const auto problem = audioEngine.getProblemDescription();

    // A problem takes the line before a countdown; with neither, the label is hidden but keeps its
    // place in the layout.
    if (problem.isNotEmpty())
    {
        statusLabel.setText (problem, juce::dontSendNotification);
        statusLabel.setVisible (true);
    }
    else if (countdown >= 1)
    {
        statusLabel.setText ("Next track in: " + juce::String (countdown), juce::dontSendNotification);
        statusLabel.setVisible (true);
    }
    else
    {
        statusLabel.setVisible (false);
    }
}

void MediaPage::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff202020));
}

void MediaPage::resized()
{
    auto area = getLocalBounds();
    auto transport = area.removeFromBottom (60);
    transport.removeFromTop (5);

    statusLabel.setBounds (area.removeFromBottom (25));

    // The strip is 55 px high after its 5 px top gap, so the 40 px buttons start 7 px down.
    const int y = transport.getY() + (transport.getHeight() - 40) / 2;
    playButton.setBounds (5, y, 80, 40);
    stopButton.setBounds (playButton.getRight() + 10, y, 80, 40);

    if (showVideoButton != nullptr)
        showVideoButton->setBounds (stopButton.getRight() + 10, y, 100, 40);

    totalLabel.setBounds (transport.removeFromRight (60));
    // The three buttons end at 5 + 80 + 10 + 80 + 10 + 100 = 285; 295 leaves a 10 px gap before
    // the elapsed time. The place is kept while the video button is hidden.
    transport.removeFromLeft (295);
    elapsedLabel.setBounds (transport.removeFromLeft (60));
    positionSlider.setBounds (transport.withTrimmedLeft (5).withTrimmedRight (5).withTrimmedTop (15).withTrimmedBottom (15));

    if (playlistComponent != nullptr)
        playlistComponent->setBounds (area);
}
