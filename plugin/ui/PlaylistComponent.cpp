/*
 * Shows the engine's playlist as a column of banners and moves from track to track. The entries
 * live in the engine and are only referenced here, so they outlast this panel; selectedIndex is
 * mirrored in the engine's currentIndex, with -1 for no selection. Changes to the list end in
 * rebuildList, which replaces every banner, because the banners' callbacks carry fixed indices.
 * The 30 Hz timer catches entries added or removed elsewhere, confirms that a track has ended,
 * counts down the wait and starts the next track.
 */
#include "PlaylistComponent.h"

#include <limits>

namespace
{
    const juce::Colour gold (0xffd4af37);
}

//==============================================================================
PlaylistComponent::PlaylistComponent (AudioEngine& engine, IOSettingsManager& settings)
    : audioEngine (engine), ioSettings (settings), playlist (engine.playlist)
{
    showMessage = [this] (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text)
    {
        // Boxes already closed have become null SafePointers; they are dropped here so that the
        // list does not grow with each message.
        openMessages.removeIf ([] (auto& box) { return box == nullptr; });
        openMessages.add (EditorDialogs::showMessage (icon, title, text, getTopLevelComponent(), messageFrameKeeper));
    };

    titleLabel.setText ("PLAYLIST", juce::dontSendNotification);
    titleLabel.setFont (juce::Font (18.0f, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, gold);
    titleLabel.setJustificationType (juce::Justification::centredLeft);

    autoPlayToggle.setButtonText ("Auto-Play");
    autoPlayToggle.setToggleState (true, juce::dontSendNotification);
    autoPlayToggle.setColour (juce::ToggleButton::textColourId, juce::Colours::white);
    autoPlayToggle.setColour (juce::ToggleButton::tickColourId, gold);
    autoPlayToggle.onClick = [this] { autoPlayEnabled = autoPlayToggle.getToggleState(); };

    auto setUpButton = [] (LeftClickButton<juce::TextButton>& b, const char* text, juce::uint32 colour, std::function<void()> action)
    {
        b.setButtonText (text);
        b.setColour (juce::TextButton::buttonColourId, juce::Colour (colour));
        b.onClick = std::move (action);
    };

    setUpButton (addButton, "Add Media Files", 0xff404040, [this] { browseForMedia(); });
    setUpButton (clearButton, "Clear Playlist", 0xff8b0000, [this] { clearPlaylist(); });
    setUpButton (saveButton, "Save Playlist", 0xff2a2a2a, [this] { savePlaylist(); });
    setUpButton (loadButton, "Load Playlist", 0xff2a2a2a, [this] { loadPlaylist(); });
    setUpButton (folderButton, "Set Playlist's Folder", 0xff404040, [this] { setDefaultFolder(); });

    addAndMakeVisible (titleLabel);
    addAndMakeVisible (autoPlayToggle);
    addAndMakeVisible (addButton);
    addAndMakeVisible (clearButton);
    addAndMakeVisible (saveButton);
    addAndMakeVisible (loadButton);
    addAndMakeVisible (folderButton);
    addAndMakeVisible (viewport);

    viewport.setScrollBarsShown (true, false);
    // False leaves ownership with this class: listContainer is a member, and the viewport must not
    // delete it.
    viewport.setViewedComponent (&listContainer, false);

    rebuildList();

    // The callback captures this, so the destructor has to clear it before the engine can call it
    // again.
    audioEngine.onStateRestored = [this] { syncWithEngine(); };

    if (! playlist.empty())
    {
        // The engine already has a current track, so it is only shown as selected; calling
        // selectTrack would load it again. Without a valid index the first entry is loaded, but
        // not played.
        if (audioEngine.currentIndex >= 0 && audioEngine.currentIndex < (int) playlist.size())
        {
            selectedIndex = audioEngine.currentIndex;
            updateBannerVisuals();
            scrollToBanner (selectedIndex);
        }
        else
        {
            selectedIndex = 0;
            selectTrack (0);
        }
    }

    startTimerHz (30);
}

PlaylistComponent::~PlaylistComponent()
{
    stopTimer();
    fileChooser.reset();

    // A box the user has closed gives nullptr here, and deleting that does nothing.
    for (auto& box : openMessages)
        delete box.getComponent();
    audioEngine.onStateRestored = nullptr;
    banners.clear();
    retiredBanners.clear();
}

//==============================================================================
void PlaylistComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff222222));
}

// Drawn after the children because the viewport's opaque list container would cover anything paint
// drew there.
void PlaylistComponent::paintOverChildren (juce::Graphics& g)
{
    const auto r = viewport.getBounds();

    if (dropHighlight)
    {
        g.setColour (gold.withAlpha (0.12f));
        g.fillRect (r);
        g.setColour (gold);
        g.drawRect (r, 2);
    }
    else if (playlist.empty())
    {
        g.setColour (juce::Colours::grey);
        g.setFont (16.0f);
        g.drawText ("Drop audio or video files here, or click \"Add Media Files\"", r,
                    juce::Justification::centred, true);
    }
}

void PlaylistComponent::resized()
{
    auto area = getLocalBounds().reduced (12);
    const int w = area.getWidth();

    auto header = area.removeFromTop (juce::jmin (35, area.getHeight()));
    titleLabel.setBounds (header.removeFromLeft (juce::jmin (120, w)).reduced (5, 0));
    autoPlayToggle.setBounds (header.removeFromRight (juce::jmin (100, header.getWidth())).reduced (5, 0));

    auto buttonRow = area.removeFromTop (juce::jmin (40, area.getHeight()));
    // Five buttons and four 4 px gaps fill the row: a width of 976 gives (976 - 16) / 5 = 192
    // each. The jmin calls keep the pieces inside a panel too narrow for them.
    const int b = (w - 16) / 5;
    juce::TextButton* rowButtons[] = { &addButton, &clearButton, &saveButton, &loadButton, &folderButton };

    for (int i = 0; i < 5; ++i)
    {
        if (i > 0)
            buttonRow.removeFromLeft (juce::jmin (4, buttonRow.getWidth()));

        rowButtons[i]->setBounds (buttonRow.removeFromLeft (juce::jmin (b, buttonRow.getWidth())));
    }

    viewport.setBounds (area);
    // Banner widths are set only when banners are built, so a new viewport width needs a rebuild.
    rebuildList();
}

//==============================================================================
void PlaylistComponent::retireBanners()
{
    // Ownership moves from one array to the other without a delete; going backwards keeps the
    // remaining indices valid.
    for (int i = banners.size(); --i >= 0;)
    {
        auto* banner = banners.removeAndReturn (i);
        banner->retire();
        retiredBanners.add (banner);
    }

    listContainer.removeAllChildren();

    // One pending call is enough: it deletes every banner retired up to the moment it runs.
    if (retiredBanners.isEmpty() || retiredDeletePending)
        return;

    retiredDeletePending = true;
    // The panel may be deleted before the message arrives; the SafePointer is then null and the
    // call does nothing.
    juce::Component::SafePointer<PlaylistComponent> safeThis (this);

    juce::MessageManager::callAsync ([safeThis]
    {
        if (safeThis != nullptr)
            safeThis->deleteRetiredBanners();
    });
}

void PlaylistComponent::deleteRetiredBanners()
{
    retiredDeletePending = false;
    retiredBanners.clear();
}

void PlaylistComponent::rebuildList()
{
    retireBanners();

    const int width = viewport.getWidth();
    int y = 0;

    for (int i = 0; i < (int) playlist.size(); ++i)
    {
        // With two closed banners and then an open one, the tops are 0, 46 and 92, and y ends at
        // 92 + 170 + 2 = 264.
        const int height = playlist[(size_t) i].controlsVisible ? 170 : 44;

        // Each callback keeps the index its banner was built with, so it fits only until the list
        // changes. Volume, pitch and rate reach the engine only from the selected entry's banner,
        // as the engine holds that track.
        auto* banner = new TrackBannerComponent (
            i, playlist[(size_t) i],
            [this, i] { removeTrack (i); },
            [this, i]
            {
                if (i < (int) playlist.size())
                {
                    auto& entry = playlist[(size_t) i];
                    entry.controlsVisible = ! entry.controlsVisible;
                }

                rebuildList();
            },
            [this, i] { selectTrack (i); },
            [this, i] (float gain)  { if (i == selectedIndex) audioEngine.setTrackVolume (gain); },
            [this, i] (int st)      { if (i == selectedIndex) audioEngine.setPitchSemitones (st); },
            [this, i] (float rate)  { if (i == selectedIndex) audioEngine.setTrackRate (rate); });

        banner->setBounds (0, y, width, height);
        listContainer.addAndMakeVisible (banner);
        banners.add (banner);
        y += height + 2;
    }

    // The extra 50 px leave room to scroll past the last banner.
    listContainer.setSize (width, y + 50);
    updateBannerVisuals();

    // The drop hint is drawn over the whole list area, beyond the banners' repaints.
    repaint (viewport.getBounds());
}

void PlaylistComponent::updateBannerVisuals()
{
    const bool playing = audioEngine.remotePlayer != nullptr && audioEngine.remotePlayer->isPlaying;

    const bool selectedCannotPlay = currentTrackCannotPlay();

    for (int i = 0; i < banners.size(); ++i)
    {
        banners[i]->setPlaybackState (i == selectedIndex, playing);
        // A missing file marks its banner whether selected or not; a failed load can only be known
        // for the selected track.
        banners[i]->setCannotPlay (banners[i]->fileMissing || (i == selectedIndex && selectedCannotPlay));
    }
}

void PlaylistComponent::scrollToBanner (int index)
{
    if (index >= 0 && index < banners.size())
        viewport.setViewPosition (0, banners[index]->getY());
}

//==============================================================================
void PlaylistComponent::selectTrack (int index)
{
    if (index < 0 || index >= (int) playlist.size())
        return;

    selectedIndex = index;
    audioEngine.currentIndex = index;
    // Choosing a track by hand during a wait cancels the jump to the next one.
    waitingForNext = false;
    endedTicks = 0;   // an end seen before belongs to the track loaded before
    audioEngine.loadTrack (playlist[(size_t) index]);
    updateBannerVisuals();
}

void PlaylistComponent::playTrack (int index)
{
    selectTrack (index);
    audioEngine.play();
}

// Takes over the engine's index without calling loadTrack. The index is set before the rebuild,
// which marks the selected banner.
void PlaylistComponent::syncWithEngine()
{
    waitingForNext = false;
    endedTicks = 0;
    selectedIndex = audioEngine.currentIndex;
    rebuildList();
    scrollToBanner (selectedIndex);
}

void PlaylistComponent::clearPlaylist()
{
    playlist.clear();
    retireBanners();
    selectedIndex = -1;
    audioEngine.currentIndex = -1;
    waitingForNext = false;
    audioEngine.unloadTrack();
    rebuildList();
}

void PlaylistComponent::removeTrack (int index)
{
    if (index < 0 || index >= (int) playlist.size())
        return;

    // Removing an entry above the selected one shifts it: with 3 selected, removing 1 makes it 2,
    // and playback goes on. Removing the selected entry unloads it and selects no neighbour.
    playlist.erase (playlist.begin() + index);

    if (index == selectedIndex)
    {
        selectedIndex = -1;
        audioEngine.currentIndex = -1;
        waitingForNext = false;
        audioEngine.unloadTrack();
    }
    else if (index < selectedIndex)
    {
        --selectedIndex;
        audioEngine.currentIndex = selectedIndex;
    }

    rebuildList();
}

void PlaylistComponent::setDropHighlight (bool on)
{
    if (dropHighlight == on)
        return;

    dropHighlight = on;
    repaint();
}

//==============================================================================
bool PlaylistComponent::currentTrackHasEnded() const
{
    // The status is copied on the core's own timer: until it shows the engine has taken
    // the current load, its "ended" is the previous track's.
    const auto* status = audioEngine.remotePlayer.get();
    return status != nullptr && status->hasEnded && status->statusLoadId == audioEngine.loadId;
}

bool PlaylistComponent::currentTrackCannotPlay() const
{
    // With nothing loaded there is nothing to fail. A refused load counts at once; otherwise the
    // engine must be connected and its status must belong to the current load, or a failure of the
    // previous track would count against this one.
    if (audioEngine.currentPath.isEmpty())
        return false;

    if (audioEngine.loadRefused)
        return true;

    const auto* status = audioEngine.remotePlayer.get();
    return audioEngine.connected && status != nullptr && status->statusLoadId == audioEngine.loadId
        && ! status->loadOk;
}

int PlaylistComponent::waitTicksAfter (int index) const
{
    const int delay = playlist[(size_t) index].delay;
    // Delay is in seconds: 3 gives 90 ticks, while 0 or less gives 15, half a second. The product
    // is formed in 64 bits, so 100000000 s is cut to the largest int instead of overflowing.
    return delay > 0 ? (int) juce::jmin ((juce::int64) delay * 30, (juce::int64) std::numeric_limits<int>::max())
                     : 15;
}

void PlaylistComponent::timerCallback()
{
    // Only the counts are compared, so a change that keeps the number of entries needs its own
    // rebuildList call.
    if (banners.size() != (int) playlist.size())
    {
        rebuildList();

        // Entries added to an empty list get their first one loaded, ready to play. After the
        // selected track is removed the counts already match, so nothing is selected here.
        if (selectedIndex == -1 && ! playlist.empty())
        {
            selectedIndex = 0;
            selectTrack (0);
        }
    }

    const int size = (int) playlist.size();

    if (autoPlayEnabled && selectedIndex >= 0 && selectedIndex < size)
    {
        const int next = selectedIndex + 1;

        if (waitingForNext)
        {
            if (waitTicksLeft <= 0)
            {
                waitingForNext = false;

                // Checked again because entries may have been removed during the wait; with no
                // next track left, playback stops.
                if (next < size)
                {
                    playTrack (next);
                    scrollToBanner (next);
                }
                else
                {
                    audioEngine.stopAllPlayback();
                }
            }
            else
            {
                --waitTicksLeft;
            }

            endedTicks = 0;
        }
        else if (currentTrackHasEnded())
        {
            // n is the count before this tick, so the wait starts on the seventh "ended" tick in a
            // row, about 0.23 s; one tick without it starts the count again.
            const int n = endedTicks;

            // On the last track the count keeps rising with nowhere to go, so it stops at the
            // largest int.
            if (endedTicks < std::numeric_limits<int>::max())
                ++endedTicks;

            if (n >= 6 && next < size)
            {
                waitingForNext = true;
                audioEngine.remotePlayer->pause();
                waitTicksLeft = waitTicksAfter (selectedIndex);
            }
        }
        else if (audioEngine.playRequested && currentTrackCannotPlay())
        {
            // A track asked to play that cannot load is done at once (its report is final,
            // so there is nothing to confirm): its wait, then the next.
            endedTicks = 0;

            // A broken track that was only selected, not asked to play, does not come here; on the
            // last entry nothing follows.
            if (next < size)
            {
                waitingForNext = true;
                waitTicksLeft = waitTicksAfter (selectedIndex);
            }
        }
        else
        {
            endedTicks = 0;
        }
    }

    // Runs on every tick because the playing and load states change without any call to this
    // panel.
    updateBannerVisuals();
}
