/*
 * Runs the engine's half of a session shared with the plug-in: commands, MIDI counters and the
 * host's rate come in through shared memory, and audio and player state go out through it.
 * beginRun takes the starting values, then each runPass checks that this engine is still the
 * current one, drains the queue, applies changed counters, follows the rate and pumps audio.
 * Status and the plug-in's heartbeat are handled only on some passes. Loads, seeks and stops also
 * mark the audio already queued as stale. Window and quit requests leave through callbacks.
 */
#include "EngineCore.h"
#include "JsonStrings.h"
#include "EngineLog.h"

#include <cmath>
#include <limits>

namespace
{
    // A float from the command: fallback when the key is missing or the value is not a
    // finite float (NaN, infinity, or too large for a float).
    float readFloat (const juce::var& command, const juce::Identifier& key, float fallback)
    {
        if (! command.hasProperty (key))
            return fallback;

        const auto value = (double) command[key];
        // The range is tested before the cast, because converting a double that a float cannot
        // hold is undefined. A value of 1e39 gives the fallback.
        return std::isfinite (value) && std::abs (value) <= (double) std::numeric_limits<float>::max() ? (float) value : fallback;
    }

    // The load id: 0 when missing or not a number an int64 can hold.
    juce::int64 readId (const juce::var& command)
    {
        const auto& id = command["id"];

        // Whole numbers skip the double below, which holds integers exactly only up to 2^53.
        if (id.isInt() || id.isInt64() || id.isBool())
            return (juce::int64) id;

        const double d = (double) id;
        // The limit lies just under 2^63, about 9.22e18, so the cast cannot overflow.
        return (std::isfinite (d) && std::abs (d) < 9.0e18) ? (juce::int64) d : 0;
    }
}

EngineCore::EngineCore (SharedMemoryManager& sessionToUse, SingleDeckPlayer& playerToUse, std::atomic<bool>& windowVisibleFlag)
    : sharedMemory (sessionToUse), player (playerToUse), windowVisible (windowVisibleFlag)
{
}

// Takes a pointer to the header field, so one null check serves every counter. Without a header
// each field reads as 0.
juce::int32 EngineCore::readHeader (std::atomic<juce::int32> SessionHeader::* field) const noexcept
{
    return sharedMemory.header != nullptr ? (sharedMemory.header->*field).load() : 0;
}

int EngineCore::currentHostRate() const noexcept
{
    const int rate = readHeader (&SessionHeader::hostSampleRate);
    // A rate not yet set, or read without a header, is 0 and so becomes 44100.
    return rate < 1001 ? 44100 : rate;
}

void EngineCore::followHostRate()
{
    const int before = player.currentSampleRate;
    player.reconfigureSampleRate (currentHostRate());

    // Compares what the player really uses before and after, so queued audio is dropped only on a
    // true change of rate and not on every pass.
    if (player.currentSampleRate != before)
        discardPendingAudio();

    if (sharedMemory.header != nullptr && sharedMemory.ringSampleRate().load() != player.currentSampleRate)
        sharedMemory.ringSampleRate().exchange (player.currentSampleRate);
}

void EngineCore::showVideoWindow (bool force)
{
    if (onShowVideoWindow != nullptr)
        onShowVideoWindow (force);
}

// Text that is not a JSON object, or whose type is unknown, is ignored without a reply.
void EngineCore::handleCommand (const juce::String& text)
{
    // JUCE's JSON parser recurses once per nesting level; deeper texts are no command.
    if (JsonStrings::nestingDepth (text, 32) > 32)
        return;

    const auto command = juce::JSON::parse (text);

    if (! command.isObject())
        return;

    const auto type = command["type"].toString();
    auto& native = player.nativePlayer;

    if (type == "load")
    {
        const auto path = JsonStrings::getText (command, "path");
        const float vol = readFloat (command, "vol", 1.0f);
        const float speed = readFloat (command, "speed", 1.0f);

        const bool ok = player.load (path, vol, speed);
        discardPendingAudio();
        publishStatus();

        if (auto* header = sharedMemory.header)
        {
            header->lastLoadOk.exchange (ok ? 1 : 0);
            // Stored last, so a reader that sees the new id finds the result and status already in
            // place. Only the low 32 bits are kept: id 4294967297 is reported as 1.
            header->lastLoadId.exchange ((juce::int32) (juce::uint32) (juce::uint64) readId (command));
        }

        showVideoWindow (false);
    }
    else if (type == "unload")
    {
        native.stop();
        native.unload();
        discardPendingAudio();
        publishStatus();
    }
    else if (type == "play")
    {
        native.play();
    }
    else if (type == "pause")
    {
        native.pause();
    }
    else if (type == "stop")
    {
        stopPlayer();
    }
    else if (type == "seek")
    {
        // A seek without a usable position goes to the start.
        native.setPosition (readFloat (command, "pos", 0.0f));
        discardPendingAudio();
    }
    else if (type == "volume")
    {
        player.setVolume (readFloat (command, "val", 0.0f));
    }
    else if (type == "rate")
    {
        player.setRate (readFloat (command, "val", 0.0f));
    }
    else if (type == "show_window")
    {
        showVideoWindow (true);
    }
    else if (type == "quit")
    {
        logEngine ("Received quit command from plugin");

        if (onQuit != nullptr)
            onQuit();
    }
}

void EngineCore::stopPlayer()
{
    player.nativePlayer.stop();
    discardPendingAudio();
}

void EngineCore::discardPendingAudio()
{
    if (auto* header = sharedMemory.header)
    {
        // The index is stored before the generation goes up, so a reader that notices the new
        // generation also finds its index. The counter makes a second discard at the same index
        // visible too.
        header->discardToIndex.exchange (player.validWriteIndex (sharedMemory));
        header->discardGeneration.fetch_add (1);
    }
}

// Each field is its own atomic, so a reader may catch a mix of old and new values. The player is
// queried first, which keeps the stores close together.
void EngineCore::publishStatus()
{
    auto* header = sharedMemory.header;

    if (header == nullptr)
        return;

    auto& native = player.nativePlayer;
    const bool playing = native.isPlaying();
    const bool ended = native.hasEnded();
    const bool visible = windowVisible.load();
    const float position = native.getPosition();
    const auto durationMs = player.durationMs();

    header->isPlaying.exchange (playing ? 1 : 0);
    header->hasEnded.exchange (ended ? 1 : 0);
    header->videoWindowVisible.exchange (visible ? 1 : 0);
    header->position.exchange (position);
    header->durationMs.exchange (durationMs);
}

int EngineCore::drainCommands()
{
    int handled = 0;

    for (;;)
    {
        const auto text = queueReader.readCommand (sharedMemory);

        // A slot the reader dropped as damaged also comes back empty, so the commands behind it
        // wait for the next pass.
        if (text.isEmpty())
            return handled;

        handleCommand (text);
        ++handled;
    }
}

void EngineCore::beginRun()
{
    passCounter = 0;
    // The present counter values become the baseline, so key presses from before this run are not
    // acted on again.
    watchdog.reset (readHeader (&SessionHeader::pluginHeartbeat), clock());
    lastPlayPauseCount = readHeader (&SessionHeader::midiPlayPauseCount);
    lastStopCount = readHeader (&SessionHeader::midiStopCount);
    lastShowVideoCount = readHeader (&SessionHeader::midiShowVideoCount);
}

bool EngineCore::isSuperseded() const noexcept
{
    return sharedMemory.header != nullptr && sharedMemory.header->launchNumber.load() != launchNumber;
}

bool EngineCore::runPass (juce::AudioBuffer<float>& block)
{
    auto& native = player.nativePlayer;

    // Comes before the queue is touched, since an old engine would otherwise take commands meant
    // for its successor.
    if (isSuperseded())
    {
        superseded = true;
        logEngine ("A newer engine serves this session. Quitting engine.");

        if (onQuit != nullptr)
            onQuit();

        return false;
    }

    drainCommands();

    const auto playPause = readHeader (&SessionHeader::midiPlayPauseCount);

    // Tests for a difference rather than an increase, so a counter that wraps round still works.
    if (playPause != lastPlayPauseCount)
    {
        if (native.isPlaying())
            native.pause();
        else
            native.play();

        lastPlayPauseCount = playPause;
    }

    const auto stopCount = readHeader (&SessionHeader::midiStopCount);

    // Handled after play/pause, so when both changed since the last pass, stop wins.
    if (stopCount != lastStopCount)
    {
        native.stop();
        discardPendingAudio();
        lastStopCount = stopCount;
    }

    const auto showCount = readHeader (&SessionHeader::midiShowVideoCount);

    if (showCount != lastShowVideoCount)
    {
        showVideoWindow (true);
        lastShowVideoCount = showCount;
    }

    // The rate is looked at on every pass, so no audio is made for a rate the DAW has left.
    followHostRate();
    player.pumpAudio (sharedMemory, block);

    // True on pass 0 as well, so heartbeat and status appear at once and then on every eighth
    // pass.
    if (passCounter % 8 == 0)
    {
        if (auto* header = sharedMemory.header)
            header->engineHeartbeat.fetch_add (1);

        publishStatus();
    }

    // The timeout is noticed only at these checks, so the engine quits at the first one after the
    // 15 s have passed.
    if (passCounter % 500 == 0)
    {
        if (watchdog.hasExpired (readHeader (&SessionHeader::pluginHeartbeat), clock()))
        {
            logEngine ("WATCHDOG: the plugin stopped responding. Quitting engine.");

            // The identity noted at attach goes along with the path, so the file can be compared
            // with the one this engine opened before it is removed.
            if (removeAbandonedSessionFile (sharedMemory.sessionFile, attachedFile))
                logEngine ("Removed the abandoned session file");

            if (onQuit != nullptr)
                onQuit();

            return false;
        }
    }

    ++passCounter;
    return true;
}
