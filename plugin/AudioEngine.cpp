/*
 * Steers a playback engine reached through shared memory, and saves and restores the playlist as
 * XML. Loading, playing and showing the window first ask for the engine through wantEngine; what
 * cannot be sent before it is connected stays in the current-track members and playPending. The
 * timer supervises the engine, refreshes its status and publishes a copy of the playlist. The live
 * playlist belongs to the message thread: other threads save from the published copy and leave
 * restores in pendingState, both guarded by stateLock.
 */
#include "AudioEngine.h"
#include "AppLogger.h"
#include "MillisecondClock.h"

#include <algorithm>
#include <cmath>

AudioEngine::AudioEngine()
{
    // Has to exist before the timer starts, as timerCallback uses it without a check.
    remotePlayer = std::make_unique<RemotePlayerFacade> (sharedMemory);

    // Make the weak-reference master now, so that two host threads restoring at once
    // never race to create it.
    juce::WeakReference<AudioEngine> warmUp (this);

    if (! sharedMemory.createSession())
        AppLogger::getInstance().log (AppLogger::Level::error, "AudioEngine: could not create the shared memory session");

    startTimer (200);
}

AudioEngine::~AudioEngine()
{
    // No tick may supervise the engine while it is being ended. Clearing the master reference then
    // makes a restore still queued by setStateXml find null and return.
    stopTimer();
    masterReference.clear();
    terminateEngine();
}

void AudioEngine::timerCallback()
{
    if (sharedMemory.header != nullptr)
        sharedMemory.header->pluginHeartbeat.fetch_add (1);

    superviseEngine();
    remotePlayer->refreshStatus();
    noteStateChanges();
}

//==============================================================================
void AudioEngine::wantEngine()
{
    engineWanted = true;

    if (sharedMemory.isEngineReady())
        return;

    // Only a used-up count goes back to zero; a request made during a series of launches leaves
    // the count as it is.
    if (launchAttempts >= maxLaunchesInARow)
        launchAttempts = 0;

    // Starting a running timer again resets its countdown, so without this test frequent requests
    // could keep putting off the next tick.
    if (getTimerInterval() != 40)
        startTimer (40);

    superviseEngine();
}

void AudioEngine::ensureEngineRunning()
{
    wantEngine();
}

void AudioEngine::applyPitch (int semitones) noexcept
{
    // Twelve semitones double the ratio: 12 gives 2.0, -12 gives 0.5 and 0 gives 1.0.
    pitchRatio.exchange (std::pow (2.0f, (float) semitones / 12.0f));
    pitchSemitones.exchange (semitones);
}

void AudioEngine::setPitchSemitones (int semitones)
{
    applyPitch (semitones);
}

void AudioEngine::loadTrack (const PlaylistItem& item)
{
    currentPath = item.path;
    currentVolume = item.volume;
    currentSpeed = item.speed;
    // Each request gets its own number, even for the same path again; sending the same request
    // again through sendCurrentTrack keeps it.
    ++loadId;
    // A play still waiting for the previous track must not start this one.
    playPending = false;
    playRequested = false;
    loadRefused = false;
    applyPitch (item.pitch);

    wantEngine();

    if (connected)
        sendCurrentTrack();
}

void AudioEngine::unloadTrack()
{
    currentPath.clear();
    playPending = false;
    playRequested = false;
    loadRefused = false;
    remotePlayer->send ("unload");
}

void AudioEngine::play()
{
    if (currentPath.isEmpty())
        return;

    // Set before the refusal test, so the wish to play is recorded even when the load was refused.
    playRequested = true;

    if (loadRefused)
        return;

    wantEngine();

    if (connected)
        remotePlayer->send ("play");
    else
        playPending = true;
}

void AudioEngine::pause()
{
    // Without this, a play waiting for the connection would outlive the pause.
    playPending = false;
    playRequested = false;
    remotePlayer->send ("pause");
}

void AudioEngine::stopAllPlayback()
{
    playPending = false;
    playRequested = false;
    remotePlayer->send ("stop");
}

void AudioEngine::setTrackVolume (float gain)
{
    // Kept as well as sent, so that a later sendCurrentTrack carries the newest volume.
    currentVolume = gain;
    remotePlayer->setVolume (gain);
}

void AudioEngine::setTrackRate (float rate)
{
    currentSpeed = rate;
    remotePlayer->setRate (rate);
}

void AudioEngine::showVideoWindow()
{
    wantEngine();
    remotePlayer->send ("show_window");
}

void AudioEngine::sendCurrentTrack()
{
    loadRefused = false;

    // With no track there is nothing to send, and that does not count as a refusal.
    if (currentPath.isEmpty() || remotePlayer->loadFile (currentPath, currentVolume, currentSpeed, loadId))
        return;

    // The engine would keep the previous track and play it under this one's name.
    loadRefused = true;
    AppLogger::getInstance().log (AppLogger::Level::error,
                                  "AudioEngine: the load of " + juce::File (currentPath).getFileName()
                                      + " could not be sent to the engine");
    remotePlayer->send ("unload");
}

//==============================================================================
juce::XmlElement* AudioEngine::buildStateXml (const std::vector<PlaylistItem>& items, int active)
{
    // The caller owns the returned element, which in turn owns the children added to it.
    auto* root = new juce::XmlElement ("LumerockState");
    root->setAttribute ("active", active);

    auto* list = new juce::XmlElement ("Playlist");

    // addChildElement walks the whole list each time: build it back to front instead.
    for (auto it = items.rbegin(); it != items.rend(); ++it)
    {
        const auto& item = *it;
        auto* e = new juce::XmlElement ("Item");
        e->setAttribute ("path", item.path);
        e->setAttribute ("title", item.title);
        e->setAttribute ("vol", (double) item.volume);
        e->setAttribute ("pitch", item.pitch);
        e->setAttribute ("speed", (double) item.speed);
        e->setAttribute ("delay", item.delay);
        e->setAttribute ("xfade", item.xfade ? 1 : 0);
        list->prependChildElement (e);
    }

    root->addChildElement (list);
    return root;
}

namespace
{
    // controlsVisible is not saved, so it is made equal before comparing: items that differ only
    // there count as the same. Passing both ends makes lists of different length unequal.
    bool sameSavedFields (const std::vector<PlaylistItem>& a, const std::vector<PlaylistItem>& b)
    {
        return std::equal (a.begin(), a.end(), b.begin(), b.end(), [] (const PlaylistItem& x, const PlaylistItem& y)
        {
            auto shown = y;
            shown.controlsVisible = x.controlsVisible;
            return x == shown;
        });
    }
}

// True when what a save holds differs from the copy published before.
bool AudioEngine::publishPlaylistSnapshot()
{
    const juce::ScopedLock sl (stateLock);

    if (publishedIndex == currentIndex && publishedPlaylist == playlist)
        return false;

    // Worked out before the copy is overwritten. Showing an item's controls gets past the test
    // above and refreshes the copy, yet gives false here, so noteStateChanges reports nothing.
    const bool saved = publishedIndex != currentIndex || ! sameSavedFields (publishedPlaylist, playlist);
    publishedPlaylist = playlist;
    publishedIndex = currentIndex;
    return saved;
}

void AudioEngine::noteStateChanges()
{
    if (publishPlaylistSnapshot() && onStateChanged)
        onStateChanged();
}

juce::XmlElement* AudioEngine::getStateXml()
{
    {
        const juce::ScopedLock sl (stateLock);

        // A restore not yet applied is the newest state. Without this, a save straight after it
        // would return the old playlist.
        if (pendingState != nullptr)
            return new juce::XmlElement (*pendingState);
    }

    if (juce::MessageManager::existsAndIsCurrentThread())
        return buildStateXml (playlist, currentIndex);

    // Off the message thread the playlist may be changing under us: use the copy that
    // the message thread published last.
    const juce::ScopedLock sl (stateLock);
    return buildStateXml (publishedPlaylist, publishedIndex);
}

void AudioEngine::setStateXml (const juce::XmlElement* xml)
{
    if (xml == nullptr)
        return;

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // This restore is newer than any still waiting from another thread.
        {
            const juce::ScopedLock sl (stateLock);
            // The callback queued for the older restore then finds that pendingState is no longer
            // its copy, and leaves.
            pendingState = nullptr;
        }

        applyState (*xml);
        return;
    }

    // The caller's element may be gone when the callback runs. The shared pointer also identifies
    // the restore: if A and then B arrive, A's callback sees B pending and returns, and B's
    // applies.
    auto copy = std::make_shared<juce::XmlElement> (*xml);

    {
        const juce::ScopedLock sl (stateLock);
        pendingState = copy;
    }

    juce::WeakReference<AudioEngine> weakThis (this);

    juce::MessageManager::callAsync ([weakThis, copy]
    {
        auto* engine = weakThis.get();

        if (engine == nullptr)
            return;

        {
            const juce::ScopedLock sl (engine->stateLock);

            if (engine->pendingState != copy)
                return;

            // Cleared under the lock, which is released before applyState sends commands and calls
            // onStateRestored.
            engine->pendingState = nullptr;
        }

        engine->applyState (*copy);
    });
}

void AudioEngine::applyState (const juce::XmlElement& xml)
{
    playlist.clear();

    if (auto* list = xml.getChildByName ("Playlist"))
    {
        for (auto* e : list->getChildIterator())
        {
            PlaylistItem item;
            item.path = e->getStringAttribute ("path");
            item.title = e->getStringAttribute ("title");
            item.volume = PlaylistItem::volumeFromStored (e->getDoubleAttribute ("vol", 1.0));
            item.pitch = e->getIntAttribute ("pitch", 0);
            // "nan" parses as NaN, which no clamp brings into range: read it as the default.
            const double speed = e->getDoubleAttribute ("speed", 1.0);
            // A stored 5.0 becomes 2.1 and a stored 0 becomes 0.1.
            item.speed = std::isnan (speed) ? 1.0f : (float) juce::jlimit (0.1, 2.1, speed);
            item.delay = e->getIntAttribute ("delay", 0);
            item.xfade = e->getBoolAttribute ("xfade", false);
            item.controlsVisible = false;
            playlist.push_back (item);
        }
    }

    if (playlist.empty())
    {
        currentIndex = -1;
        currentPath.clear();
        playPending = false;
        playRequested = false;
        loadRefused = false;
        remotePlayer->send ("unload");
    }
    else
    {
        const int active = xml.getIntAttribute ("active", 0);
        // With three items, a stored 7 selects index 2 and -1 selects index 0. loadTrack then
        // loads that item without playing it.
        currentIndex = active < 0 ? 0 : juce::jmin (active, (int) playlist.size() - 1);
        loadTrack (playlist[(size_t) currentIndex]);
    }

    // A restore is no edit: the host has just handed us this state.
    publishPlaylistSnapshot();

    if (onStateRestored)
        onStateRestored();
}
