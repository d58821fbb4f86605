// The apple form's deck: clamped gain and rate, and a pump that keeps the ring a few DAW
// blocks ahead of the plug-in's reader.

#include "SingleDeckPlayer.h"
#include "EngineLog.h"

#include <cmath>

// Playback stops before the file is exchanged, and gain and rate are set only once the load has
// succeeded.
bool SingleDeckPlayer::load (const juce::String& path, float volume, float speed)
{
    nativePlayer.stop();
    logEngine ("SingleDeckPlayer: Loading file: " + path);

    const bool ok = nativePlayer.loadFile (path);

    if (ok)
    {
        nativePlayer.setVolume (juce::jmax (volume, 0.0f));
        setRate (speed);
        logEngine ("SingleDeckPlayer: File loaded successfully");
    }
    else
    {
        logEngine ("SingleDeckPlayer: FAILED to load file!");
    }

    return ok;
}

void SingleDeckPlayer::setRate (float speed)
{
    // NaN counts as below the range.
    const float factor = ! (speed >= 0.1f) ? 0.1f : juce::jmin (speed, 4.0f);
    nativePlayer.setRate (factor);
}

void SingleDeckPlayer::setVolume (float gain)
{
    nativePlayer.setVolume (juce::jmax (gain, 0.0f));
}

juce::int64 SingleDeckPlayer::durationMs() const
{
    const double lengthMs = nativePlayer.getLengthSeconds() * 1000.0;
    // The cast to int64 is undefined for NaN, infinity and values out of range, so the first two
    // give 0 and the rest are limited first.
    return std::isfinite (lengthMs) ? (juce::int64) juce::jlimit (-9.0e18, 9.0e18, lengthMs) : (juce::int64) 0;
}

void SingleDeckPlayer::pumpAudio (SharedMemoryManager& shm, juce::AudioBuffer<float>& block)
{
    // render refreshes the length only while playing; this call also keeps it current during a
    // pause.
    nativePlayer.audio.refreshLength();

    const int n = block.getNumSamples();
    const int target = fillTarget (shm.header != nullptr ? shm.header->hostBlockSize.load() : Session::defaultBlockSize);

    // render clears the playing state when the stream runs out, which ends this loop too. An empty
    // block is refused because it would never fill the ring.
    while (nativePlayer.isPlaying() && n > 0 && block.getNumChannels() > 0)
    {
        if (shm.header != nullptr && framesWaiting (shm) >= target)
            break;

        if (! block.hasBeenCleared())
            block.clear();

        nativePlayer.render (juce::AudioSourceChannelInfo (&block, 0, n));

        // Without shared memory there is no fill level to stop at, so one block is rendered per
        // call and nothing counts as buffered.
        if (shm.header == nullptr)
        {
            nativePlayer.setBufferedLatency (0.0);
            return;
        }

        if (Session::maxWaitingFrames - framesWaiting (shm) < n)
            break;

        writeToRing (shm, block, n);
    }

    // Rendered audio is heard only after what waits in the ring: 4800 frames at a rate of 48000
    // are 0.1 seconds.
    nativePlayer.setBufferedLatency ((double) framesWaiting (shm) / (double) currentSampleRate);
}
