#pragma once

#include "CommandQueueReader.h"
#include "SessionFileClaim.h"
#include "SingleDeckPlayer.h"

#include <atomic>
#include <functional>

// Watches the plug-in's heartbeat: it fires when the heartbeat has not moved for more
// than 15000 ms of the millisecond counter, measured by unsigned differences.
struct PluginWatchdog
{
    static constexpr juce::uint32 timeoutMs = 15000;

    void reset (juce::int32 heartbeat, juce::uint32 nowMs) noexcept
    {
        lastHeartbeat = heartbeat;
        lastChangeMs = nowMs;
    }

    // True when the plug-in is considered gone.
    bool hasExpired (juce::int32 heartbeat, juce::uint32 nowMs) noexcept
    {
        if (heartbeat != lastHeartbeat)
        {
            reset (heartbeat, nowMs);
            return false;
        }

        return (juce::uint32) (nowMs - lastChangeMs) > timeoutMs;
    }

    juce::int32 lastHeartbeat = 0;
    juce::uint32 lastChangeMs = 0;
};

// The pump thread's work on one session and one player: the command queue, the MIDI
// counters, the audio ring, status publishing, the rate check and the watchdog. Work
// for the message thread leaves through the two callbacks.
class EngineCore
{
public:
    EngineCore (SharedMemoryManager& sessionToUse, SingleDeckPlayer& playerToUse, std::atomic<bool>& windowVisibleFlag);

    // Called on the pump thread; they must only post work to the message thread.
    std::function<void (bool force)> onShowVideoWindow;
    std::function<void()> onQuit;

    // The millisecond counter the watchdog reads.
    std::function<juce::uint32()> clock = [] { return juce::Time::getMillisecondCounter(); };

    // Follows the DAW rate: prepares the player again when it has changed, drops the audio
    // made for the old rate and tells the plug-in which rate the ring's audio is for.
    void followHostRate();

    void handleCommand (const juce::String& text);
    void stopPlayer();
    void discardPendingAudio();
    void publishStatus();

    // Handles every completed command in queue order; returns how many.
    int drainCommands();

    // One run of the pump thread: beginRun, then runPass until it returns false (the
    // watchdog fired) or the thread is asked to stop.
    void beginRun();
    bool runPass (juce::AudioBuffer<float>& block);

    juce::uint32 passCounter = 0;

    // The launch this engine was started as. A different number in the session means a
    // newer engine serves it: the pass then quits at once and touches nothing more.
    juce::uint16 launchNumber = 0;
    bool isSuperseded() const noexcept;
    bool superseded = false;

    // The session file as attached: removed when the watchdog fires and nobody claims it.
    SessionFileIdentity attachedFile;

private:
    void showVideoWindow (bool force);
    juce::int32 readHeader (std::atomic<juce::int32> SessionHeader::* field) const noexcept;
    int currentHostRate() const noexcept;

    SharedMemoryManager& sharedMemory;
    SingleDeckPlayer& player;
    std::atomic<bool>& windowVisible;
    CommandQueueReader queueReader;
    PluginWatchdog watchdog;
    juce::int32 lastPlayPauseCount = 0, lastStopCount = 0, lastShowVideoCount = 0;
};
