#pragma once

#include "PlaylistItem.h"
#include "RemotePlayerFacade.h"
#include "EngineProcess.h"
#include "SharedMemoryManager.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// The plug-in's link to its media engine: playlist, current track, transport requests,
// the audio path on the DAW's thread, engine supervision and the saved state.
class AudioEngine : private juce::Timer
{
public:
    AudioEngine();
    ~AudioEngine() override;

    // Transport and current track (message thread)
    void loadTrack (const PlaylistItem& item);
    void unloadTrack();
    void play();
    void pause();
    void stopAllPlayback();
    void setTrackVolume (float gain);
    void setTrackRate (float rate);
    void setPitchSemitones (int semitones);
    void showVideoWindow();
    void sendCurrentTrack();

    // Engine supervision (message thread)
    void ensureEngineRunning();
    void superviseEngine();
    bool isEngineProcessGone();
    void engineConnected();
    void launchEngine();
    juce::File findEngineExecutable() const;
    bool launchesThroughOpener() const noexcept;
    void terminateEngine();
    juce::String getProblemDescription() const;

    // Saved state (any thread, except applyState)
    juce::XmlElement* getStateXml();
    void setStateXml (const juce::XmlElement* xml);
    void applyState (const juce::XmlElement& xml);

    // Audio path (host threads)
    void prepareToPlay (double sampleRate, int samplesPerBlock);
    void releaseResources();
    // With offline set (the host renders faster than real time), the block first waits
    // for the audio the engine is expected to deliver.
    void processPluginBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, bool offline = false) noexcept;
    void handleMidi (const juce::MidiBuffer& midi) noexcept;
    void processPitchShift (juce::AudioBuffer<float>& buffer) noexcept;
    void writeOutput (juce::AudioBuffer<float>& buffer) noexcept;

    // No output sample goes beyond the level a full-scale source reaches at the track's
    // highest gain (+22 dB, PlaylistItem::maxVolume).
    static constexpr float outputCeiling = 12.589254f;

    std::function<void()> onStateRestored;

    // Called on the message thread when what a save would hold (the playlist's saved
    // fields, the active track) has changed since the last look, other than by a restore.
    std::function<void()> onStateChanged;

    // Pitch shifter
    juce::AudioBuffer<float> pitchDelayBuffer;
    int pitchWritePos = 0;
    const int pitchWindowSize = 4096;
    std::atomic<int> pitchSemitones { 0 };
    std::atomic<float> pitchRatio { 1.0f };
    float pitchPhase = 0.0f;

    juce::AudioBuffer<float> engineAudioBuffer;

    SharedMemoryManager sharedMemory { SessionRole::creator };
    std::unique_ptr<RemotePlayerFacade> remotePlayer;

    // Supervision state
    EngineProcess engineProcess;
    bool engineWanted = false;
    bool connected = false;
    bool launchedViaOpener = false;
    int launchAttempts = 0;
    juce::uint32 lastLaunchMs = 0;
    juce::uint32 connectedSinceMs = 0;
    juce::uint32 lastHeartbeatChangeMs = 0;
    int lastEngineHeartbeat = 0;

    // What the engine should have loaded
    juce::String currentPath;
    float currentVolume = 1.0f;
    float currentSpeed = 1.0f;
    juce::uint32 loadId = 0;
    bool playPending = false;

    // The current track's "load" could not be queued (its text too long for a command, or
    // the queue full): the track cannot play, and the engine was told to unload.
    bool loadRefused = false;

    // Play has been asked for since the current track was loaded, and neither pause nor
    // stop since.
    bool playRequested = false;

    // Note-15 requests that reach a new engine before the load its connect step sends
    // has completed are held here (audio thread) and passed on once it has; with no
    // load to wait for they are dropped. playPauseHold is playPauseHoldOff, or
    // playPauseHoldUntilConnected from a launch to the connect step, or the load id
    // being waited for.
    static constexpr juce::int64 playPauseHoldOff = -1;
    static constexpr juce::int64 playPauseHoldUntilConnected = -2;
    std::atomic<juce::int64> playPauseHold { playPauseHoldOff };
    std::atomic<int> heldPlayPauses { 0 };

    // Offline blocks (audio thread only). A block waits while the engine owes audio:
    // it plays and has not ended, or a transport note has not reached its status yet
    // (nor, for a start, made a loaded track play), or waits for a load to be passed on.
    // The wait ends after offlineBlockWaitMs, or once the engine's heartbeat has stood
    // still for offlineSilentEngineMs; later blocks then wait no more until the engine
    // beats again (or, after the first case, writes again).
    void waitForEngineAudio (int frames) noexcept;
    bool engineOwesAudio (const SessionHeader& h, juce::int32 heartbeat) noexcept;
    int framesReadable() const noexcept;
    void noteTransportRequest (const SessionHeader& h) noexcept;

    static constexpr int offlineFillLimit = 32768;   // the engine fills no further ahead
    static constexpr juce::uint32 offlineBlockWaitMs = 3000;
    static constexpr juce::uint32 offlineSilentEngineMs = 500;
    juce::int32 transportRequestHeartbeat = 0;
    bool transportRequestUnanswered = false;
    bool transportRequestStartsPlay = false;
    enum class OfflineStall { none, silent, noAudio };
    OfflineStall offlineStall = OfflineStall::none;
    const juce::MidiBuffer noMidi;
    juce::int32 offlineStallMark = 0;   // the heartbeat or write index when it stalled

    std::vector<PlaylistItem> playlist;
    int currentIndex = -1;

    juce::CriticalSection stateLock;
    std::shared_ptr<juce::XmlElement> pendingState;

    // The timer period in use (200 ms, 40 ms once the engine is wanted).
    int getTimerPeriodMs() const noexcept { return getTimerInterval(); }

    // One timer tick: heartbeat, supervision, status snapshot.
    void timerCallback() override;

    // The launch count after which supervision gives up, and its timings.
    static constexpr int maxLaunchesInARow = 3;
    static constexpr juce::uint32 relaunchMinMs = 2000;
    static constexpr juce::uint32 relaunchStuckMs = 20000;
    static constexpr juce::uint32 openerSilenceMs = 15000;
    static constexpr juce::uint32 connectedResetMs = 30000;
    static constexpr juce::uint32 problemAfterMs = 20000;

private:
    void wantEngine();
    void applyPitch (int semitones) noexcept;
    bool publishPlaylistSnapshot();
    void noteStateChanges();
    static juce::XmlElement* buildStateXml (const std::vector<PlaylistItem>& items, int active);

    // The playlist as the message thread last published it, for saves on other threads.
    std::vector<PlaylistItem> publishedPlaylist;
    int publishedIndex = -1;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AudioEngine)
    JUCE_DECLARE_NON_COPYABLE (AudioEngine)
};
