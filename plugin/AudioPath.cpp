// The part of AudioEngine that runs on the DAW's audio thread and in the host's
// prepare and release calls. No locks, no logging, no allocation (apart from the one
// growth of engineAudioBuffer for a block larger than any before). Only a block the host
// renders offline may wait, sleeping, for the engine (waitForEngineAudio).

#include "AudioEngine.h"

#include <cmath>
#include <limits>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

void AudioEngine::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const int engineBlock = juce::jmax (1, samplesPerBlock);

    if (engineAudioBuffer.getNumChannels() != 2 || engineAudioBuffer.getNumSamples() != engineBlock)
        engineAudioBuffer.setSize (2, engineBlock);

    pitchDelayBuffer.setSize (2, 16384);
    pitchDelayBuffer.clear();
    pitchWritePos = 0;
    pitchPhase = 0.0f;

    if (auto* h = sharedMemory.header)
    {
        const int rate = juce::roundToInt (sampleRate);

        if (rate > 1000)
            h->hostSampleRate.exchange (rate);

        if (samplesPerBlock > 0)
            h->hostBlockSize.exchange (samplesPerBlock);

        h->audioReadIndex.exchange (h->audioWriteIndex.load());
    }
}

void AudioEngine::releaseResources()
{
    engineAudioBuffer.setSize (2, 0);
    pitchDelayBuffer.setSize (2, 0);
}

void AudioEngine::handleMidi (const juce::MidiBuffer& midi) noexcept
{
    auto* h = sharedMemory.header;

    if (h == nullptr)
        return;

    const bool ready = (h->engineReady.load() & 1) != 0;
    auto hold = playPauseHold.load();

    // The awaited load has completed: pass on what was held (an even number of toggles
    // leaves the state as it is).
    if (hold >= 0 && ready && (juce::int32) ((juce::uint32) h->lastLoadId.load() - (juce::uint32) hold) >= 0)
    {
        if (heldPlayPauses.exchange (0) % 2 != 0)
        {
            h->midiPlayPauseCount.fetch_add (1);
            noteTransportRequest (*h);
        }

        playPauseHold.compare_exchange_strong (hold, playPauseHoldOff);
        hold = playPauseHold.load();
    }

    const bool holdPlayPause = ready && hold != playPauseHoldOff;

    // Raw bytes, so that a long SysEx event never makes a MidiMessage allocate here.
    for (const auto metadata : midi)
    {
        const auto* data = metadata.data;

        const bool isNoteOn = metadata.numBytes >= 3 && (data[0] & 0xf0) == 0x90 && data[2] != 0;

        if (! isNoteOn)
            continue;

        switch (data[1])
        {
            case 15:
                if (holdPlayPause)
                {
                    heldPlayPauses.fetch_add (1);
                }
                else
                {
                    h->midiPlayPauseCount.fetch_add (1);
                    noteTransportRequest (*h);
                }
                break;

            case 16: h->midiStopCount.fetch_add (1); noteTransportRequest (*h); break;
            case 17: h->midiShowVideoCount.fetch_add (1); break;
            default: break;
        }
    }
}

void AudioEngine::noteTransportRequest (const SessionHeader& h) noexcept
{
    transportRequestHeartbeat = h.engineHeartbeat.load();
    transportRequestUnanswered = true;
    transportRequestStartsPlay = h.isPlaying.load() == 0;
}

int AudioEngine::framesReadable() const noexcept
{
    auto* h = sharedMemory.header;

    if (h == nullptr)
        return 0;

    // As popAudio will see the ring: nothing for another rate, and a new engine or a
    // pending discard moves the read index first.
    const auto ringRate = sharedMemory.ringSampleRate().load();

    if (ringRate != 0 && ringRate != h->hostSampleRate.load())
        return 0;

    const bool newEngine = sharedMemory.engineGeneration.load() != sharedMemory.readerEngineGeneration;
    const auto seenDiscards = newEngine ? sharedMemory.previousEngineDiscards.load() : sharedMemory.lastDiscardGeneration;
    int r = newEngine ? sharedMemory.previousEngineEnd.load() : h->audioReadIndex.load (std::memory_order_acquire);

    if (h->discardGeneration.load() != seenDiscards)
        r = h->discardToIndex.load();

    const int w = h->audioWriteIndex.load (std::memory_order_acquire);
    return Session::framesWaiting ((w & ~1) & (Session::ringFloats - 1), (r & ~1) & (Session::ringFloats - 1));
}

bool AudioEngine::engineOwesAudio (const SessionHeader& h, juce::int32 heartbeat) noexcept
{
    if (heldPlayPauses.load() != 0)
        return true;

    // The engine publishes its status after the counters, pump and heartbeat of a pass;
    // two heartbeats after a request, the status has seen it. A player asked to start a
    // track it has loaded may still be opening it (libVLC is), so until it says playing
    // or ended, that request is not answered either.
    if (transportRequestUnanswered)
    {
        if ((juce::int32) ((juce::uint32) heartbeat - (juce::uint32) transportRequestHeartbeat) < 2)
            return true;

        if (transportRequestStartsPlay && h.isPlaying.load() == 0 && h.hasEnded.load() == 0 && h.lastLoadOk.load() != 0)
            return true;

        transportRequestUnanswered = false;
    }

    return h.isPlaying.load() != 0 && h.hasEnded.load() == 0;
}

void AudioEngine::waitForEngineAudio (int frames) noexcept
{
    auto* h = sharedMemory.header;

    if (h == nullptr)
        return;

    const int wanted = juce::jmin (frames, offlineFillLimit);
    auto heartbeat = h->engineHeartbeat.load();

    // An engine that failed an earlier block gets no further wait until it shows life
    // again: a heartbeat after it stood still, audio after a wait it let run out.
    if (offlineStall == OfflineStall::silent && heartbeat == offlineStallMark)
        return;

    if (offlineStall == OfflineStall::noAudio && h->audioWriteIndex.load() == offlineStallMark)
        return;

    offlineStall = OfflineStall::none;
    const auto startMs = juce::Time::getMillisecondCounter();
    auto beatMs = startMs;

    while ((h->engineReady.load() & 1) != 0)
    {
        // Note-15s held for a load are passed on as soon as it has completed.
        if (heldPlayPauses.load() != 0)
            handleMidi (noMidi);

        if (heldPlayPauses.load() == 0 && framesReadable() >= wanted)
            return;

        const auto now = juce::Time::getMillisecondCounter();
        const auto beat = h->engineHeartbeat.load();

        if (beat != heartbeat)
        {
            heartbeat = beat;
            beatMs = now;
        }
        else if (now - beatMs > offlineSilentEngineMs)
        {
            offlineStall = OfflineStall::silent;
            offlineStallMark = beat;
            return;
        }

        if (! engineOwesAudio (*h, beat))
            return;

        if (now - startMs > offlineBlockWaitMs)
        {
            offlineStall = OfflineStall::noAudio;
            offlineStallMark = h->audioWriteIndex.load();
            return;
        }

        juce::Thread::sleep (1);
    }
}

void AudioEngine::processPluginBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, bool offline) noexcept
{
    const int n = buffer.getNumSamples();

    auto* h = sharedMemory.header;

    if (h != nullptr)
    {
        h->hostRendersOffline.store (offline ? 1 : 0, std::memory_order_relaxed);
        h->pluginHeartbeat.fetch_add (1);
    }

    handleMidi (midi);

    // Only offline blocks wait for an answer to their requests.
    if (! offline)
        transportRequestUnanswered = false;

    if (n == 0 || h == nullptr || (h->engineReady.load() & 1) == 0)
    {
        buffer.clear();
        return;
    }

    if (engineAudioBuffer.getNumSamples() < n || engineAudioBuffer.getNumChannels() < 2)
        engineAudioBuffer.setSize (2, n, false, false, true);

    if (offline)
        waitForEngineAudio (n);

    sharedMemory.popAudio (engineAudioBuffer, n);

    writeOutput (buffer);
}

namespace
{
    // Every output sample lies within the ceiling; NaN and infinities become silence.
    // One branch-free pass: four samples at a time where SSE2 is there.
    void limitOutput (const float* src, float* dest, int n) noexcept
    {
        constexpr float ceiling = AudioEngine::outputCeiling;
        constexpr float largest = std::numeric_limits<float>::max();
        int i = 0;

       #if defined (__SSE2__)
        const __m128 low = _mm_set1_ps (-ceiling), high = _mm_set1_ps (ceiling), top = _mm_set1_ps (largest);
        const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));

        for (; i + 4 <= n; i += 4)
        {
            const __m128 v = _mm_loadu_ps (src + i);
            const __m128 finite = _mm_cmple_ps (_mm_and_ps (v, magnitude), top);   // false for NaN too
            const __m128 limited = _mm_min_ps (_mm_max_ps (v, low), high);
            _mm_storeu_ps (dest + i, _mm_and_ps (limited, finite));
        }
       #endif

        for (; i < n; ++i)
        {
            const float v = src[i];
            const float lowered = v < -ceiling ? -ceiling : v;
            const float limited = lowered > ceiling ? ceiling : lowered;
            dest[i] = std::abs (v) <= largest ? limited : 0.0f;
        }
    }
}

void AudioEngine::writeOutput (juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    const int fed = juce::jmin (2, buffer.getNumChannels());

    for (int ch = fed; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, n);

    const bool shifting = pitchSemitones.load() != 0;

    for (int ch = 0; ch < fed; ++ch)
    {
        if (shifting)
            buffer.copyFrom (ch, 0, engineAudioBuffer, ch, 0, n);
        else
            limitOutput (engineAudioBuffer.getReadPointer (ch), buffer.getWritePointer (ch), n);
    }

    if (! shifting)
        return;

    // The ceiling comes after the shift, which can add the overlapping taps.
    processPitchShift (buffer);

    for (int ch = 0; ch < fed; ++ch)
        limitOutput (buffer.getReadPointer (ch), buffer.getWritePointer (ch), n);
}

void AudioEngine::processPitchShift (juce::AudioBuffer<float>& buffer) noexcept
{
    const int semitones = pitchSemitones.load();
    const int R = pitchDelayBuffer.getNumSamples();
    const int W = pitchWindowSize;

    if (semitones == 0 || R <= W)
        return;

    const int m = juce::jmin (buffer.getNumChannels(), pitchDelayBuffer.getNumChannels());

    if (m < 1)
        return;

    const int n = buffer.getNumSamples();
    const float ratio = pitchRatio.load();

    // Shifts far outside the sliders' range (saved states and playlist files are read
    // unclamped) would overflow the window arithmetic into NaN: pass the audio through.
    if (! std::isfinite ((float) n * (1.0f - ratio)))
        return;

    const float fW = (float) W;
    const float step = (1.0f - ratio) / fW;
    const int p0 = pitchWritePos;
    const float phase = pitchPhase;
    int pos = p0;

    auto frac = [] (float x) noexcept { return x - std::floor (x); };

    auto readTap = [R] (const float* ring, float at) noexcept
    {
        const int whole = (int) at;      // at >= 0, so truncation is floor
        const int i = whole % R;
        const float f = at - (float) whole;
        return (1.0f - f) * ring[i] + f * ring[(i + 1) % R];
    };

    for (int c = 0; c < m; ++c)
    {
        float* ring = pitchDelayBuffer.getWritePointer (c);
        float* x = buffer.getWritePointer (c);
        pos = p0;

        for (int k = 0; k < n; ++k)
        {
            ring[pos] = x[k];
            pos = (pos + 1) % R;

            const float t = frac ((float) k * (1.0f - ratio) / fW + phase);

            float a = (float) pos - t * fW;
            if (a < 0.0f) a += (float) R;
            const float sA = readTap (ring, a);

            const float u = (t + 0.5f < 1.0f) ? t + 0.5f : t - 0.5f;
            float b = (float) pos - u * fW;
            if (b < 0.0f) b += (float) R;
            const float sB = readTap (ring, b);

            const float gA = 1.0f - std::abs (2.0f * t - 1.0f);
            const float gB = 1.0f - std::abs (2.0f * u - 1.0f);

            x[k] = gA * sA + gB * sB;
        }
    }

    pitchWritePos = pos;
    const float nextPhase = frac (phase + (float) n * step);
    pitchPhase = nextPhase < 1.0f ? nextPhase : 0.0f;   // rounding can land exactly on 1
}
