#pragma once

#include "NativeMediaPlayer_Apple.h"
#include "SharedMemoryManager.h"

namespace juce { class Component; }

// The platform media player, chosen at build time: no base class, no virtual calls.
using NativeMediaPlayer = NativeMediaPlayer_Apple;

// Owns the media player and writes its audio into the session's audio ring, a few DAW
// blocks ahead of the plug-in's reader.
class SingleDeckPlayer
{
public:
    SingleDeckPlayer();

    void reconfigureSampleRate (int rate);
    void pumpAudio (SharedMemoryManager& shm, juce::AudioBuffer<float>& block);
    bool load (const juce::String& path, float volume, float speed);
    void setRate (float speed);

    // Frames kept queued: three DAW blocks, at least 4096 and at most 32768.
    static int fillTarget (int hostBlockSize) noexcept;

    // The engine's write index, repaired first when a damaged session file holds an odd
    // or out-of-range value: it is moved to the reader's index (the ring reads empty).
    int validWriteIndex (SharedMemoryManager& shm);

    // Frames waiting in the ring (0 without a mapping).
    int framesWaiting (SharedMemoryManager& shm);

    NativeMediaPlayer nativePlayer;
    juce::Component* videoTarget = nullptr;
    int currentSampleRate = 44100;

private:
    bool loggedDamagedWriteIndex = false;

    JUCE_DECLARE_NON_COPYABLE (SingleDeckPlayer)
};
