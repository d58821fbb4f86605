#pragma once

#include "NativeMediaPlayer.h"
#include "SharedMemoryManager.h"

namespace juce { class Component; }

// Owns the media player (the platform's, chosen at build time: no base class, no virtual
// calls) and writes its audio into the session's audio ring. load, setRate, setVolume,
// durationMs and pumpAudio are the form's own.
class SingleDeckPlayer
{
public:
    SingleDeckPlayer();

    void reconfigureSampleRate (int rate);
    void pumpAudio (SharedMemoryManager& shm, juce::AudioBuffer<float>& block);
    bool load (const juce::String& path, float volume, float speed);
    void setRate (float speed);
    void setVolume (float gain);

    // The track length in milliseconds, as the status snapshot carries it.
    juce::int64 durationMs() const;

    // Frames kept queued: three DAW blocks, at least 4096 and at most 32768.
    static int fillTarget (int hostBlockSize) noexcept;

    // The engine's write index, repaired first when a damaged session file holds an odd
    // or out-of-range value: it is moved to the reader's index (the ring reads empty).
    int validWriteIndex (SharedMemoryManager& shm);

    // Frames waiting in the ring (0 without a mapping).
    int framesWaiting (SharedMemoryManager& shm);

    // Writes the block's first n frames into the ring after the write index (left, then
    // right), then publishes the new write index. Needs a mapping.
    void writeToRing (SharedMemoryManager& shm, const juce::AudioBuffer<float>& block, int n);

    NativeMediaPlayer nativePlayer;
    juce::Component* videoTarget = nullptr;
    int currentSampleRate = 44100;

private:
    bool loggedDamagedWriteIndex = false;

    JUCE_DECLARE_NON_COPYABLE (SingleDeckPlayer)
};
