/*
 * Keeps the media player at the DAW's sample rate and puts its audio into the session's ring as
 * interleaved left and right floats. The engine advances the write index and the plug-in the read
 * index; both count floats, so a valid one is even.
 */
#include "SingleDeckPlayer.h"
#include "EngineLog.h"

namespace
{
    constexpr int renderBlock = 512;

    // The plug-in's read index as its reader uses it: even and inside the ring.
    int readerIndex (const SessionHeader& header) noexcept
    {
        // Clearing bit 0 steps back to a left sample, and the mask wraps the rest: -1 becomes
        // ringFloats - 2.
        return (header.audioReadIndex.load (std::memory_order_acquire) & ~1) & (Session::ringFloats - 1);
    }
}

SingleDeckPlayer::SingleDeckPlayer()
{
    nativePlayer.prepareToPlay (renderBlock, 44100.0);
}

int SingleDeckPlayer::fillTarget (int hostBlockSize) noexcept
{
    // A block of 512 gives 1536, raised to 4096; 2048 gives 6144. The 64-bit product cannot
    // overflow.
    return (int) juce::jlimit ((juce::int64) 4096, (juce::int64) 32768, (juce::int64) hostBlockSize * 3);
}

void SingleDeckPlayer::reconfigureSampleRate (int rate)
{
    // The constructor has already prepared the player for 44100, so a first call with that rate
    // does nothing.
    if (rate < 8000 || rate == currentSampleRate)
        return;

    currentSampleRate = rate;
    logEngine ("SingleDeckPlayer: Reconfiguring to DAW sample rate: " + juce::String (rate));
    nativePlayer.prepareToPlay (renderBlock, (double) rate);
}

int SingleDeckPlayer::validWriteIndex (SharedMemoryManager& shm)
{
    const int w = shm.header->audioWriteIndex.load (std::memory_order_relaxed);

    if (w >= 0 && w < Session::ringFloats && (w & 1) == 0)
        return w;

    const int repaired = readerIndex (*shm.header);
    shm.header->audioWriteIndex.store (repaired, std::memory_order_release);

    if (! loggedDamagedWriteIndex)
    {
        loggedDamagedWriteIndex = true;
        logEngine ("SingleDeckPlayer: damaged audio write index " + juce::String (w) + ", reset to " + juce::String (repaired));
    }

    return repaired;
}

int SingleDeckPlayer::framesWaiting (SharedMemoryManager& shm)
{
    if (shm.header == nullptr)
        return 0;

    return Session::framesWaiting (validWriteIndex (shm), readerIndex (*shm.header));
}

void SingleDeckPlayer::writeToRing (SharedMemoryManager& shm, const juce::AudioBuffer<float>& block, int n)
{
    const float* left = block.getReadPointer (0);
    // A mono block has only channel 0, which then feeds both sides.
    const float* right = block.getReadPointer (juce::jmin (1, block.getNumChannels() - 1));
    float* ring = shm.ring();
    int w = validWriteIndex (shm);

    for (int i = 0; i < n; ++i)
    {
        ring[w] = left[i];
        w = w >= Session::ringFloats - 1 ? 0 : w + 1;
        ring[w] = right[i];
        w = w >= Session::ringFloats - 1 ? 0 : w + 1;
    }

    // Stored after the samples with release order, so a reader that acquires the index finds them
    // complete. The free space is not checked here: n must fit it.
    shm.header->audioWriteIndex.store (w, std::memory_order_release);
}
