#pragma once

// Helpers for the vlc form's engine tests: the plug-in's side of a session file, the
// stand-in libVLC's record, and interleaved 16-bit audio handed to the player as libVLC
// hands it.

#include "../EngineTestBasics.h"
#include "FakeVlcState.h"
#include "NativeMediaPlayer_VLC.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace VlcTest
{
    using EngineTest::TestSession;

    // The stand-in's record (null when the player has not loaded the stand-in).
    FakeVlcState* fakeVlc();

    // Clears the stand-in's record before a test (when it is loaded).
    inline void resetFakeVlc()
    {
        if (auto* f = fakeVlc())
            *f = FakeVlcState();
    }

    // count frames through the player's registered play callback: left = value (i),
    // right = -value (i), i counting from first.
    inline void deliver (FakeVlcState& fake, int first, int count, const std::function<int (int)>& value)
    {
        std::vector<juce::int16> samples ((size_t) count * 2);

        for (int i = 0; i < count; ++i)
        {
            samples[(size_t) (2 * i)] = (juce::int16) value (first + i);
            samples[(size_t) (2 * i + 1)] = (juce::int16) -value (first + i);
        }

        fake.play (fake.opaque, samples.data(), (unsigned) count, 0);
    }

    inline void deliverConstant (FakeVlcState& fake, int count, int sample)
    {
        deliver (fake, 0, count, [sample] (int) { return sample; });
    }

    // One render of n frames into a fresh stereo block.
    inline juce::AudioBuffer<float> renderBlock (NativeMediaPlayer_VLC& player, int n = 512)
    {
        juce::AudioBuffer<float> block (2, n);
        block.clear();
        player.render (juce::AudioSourceChannelInfo (&block, 0, n));
        return block;
    }

    inline bool isSilent (const juce::AudioBuffer<float>& block)
    {
        return block.getMagnitude (0, block.getNumSamples()) == 0.0f;
    }

    // How far under a sine of that frequency everything else in the samples lies (dB),
    // from a least-squares fit of the sine.
    inline double productsUnderSine (const std::vector<float>& x, int start, int length, double frequency, double rate)
    {
        double s = 0, c = 0;

        for (int i = 0; i < length; ++i)
        {
            const double t = 2.0 * juce::MathConstants<double>::pi * frequency * i / rate;
            s += x[(size_t) (start + i)] * std::sin (t);
            c += x[(size_t) (start + i)] * std::cos (t);
        }

        const double a = 2.0 * s / length, b = 2.0 * c / length;
        double residual = 0;

        for (int i = 0; i < length; ++i)
        {
            const double t = 2.0 * juce::MathConstants<double>::pi * frequency * i / rate;
            const double e = x[(size_t) (start + i)] - a * std::sin (t) - b * std::cos (t);
            residual += e * e;
        }

        return 10.0 * std::log10 ((a * a + b * b) / 2.0 / (residual / length));
    }
}

namespace VlcTest
{
    inline bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 10000)
    {
        return EngineTest::waitUntil (condition, timeoutMs);
    }

    using EngineTest::mediaFolder;
    using EngineTest::run;

    using EngineTest::makeCommand;

    // A stereo 16-bit WAV sine written by sox: seconds long, at the frequency and gain.
    inline juce::File makeSine (const juce::String& name, double seconds, double frequency, double gainDb)
    {
        return EngineTest::makeSine (name, 44100, 2, seconds, frequency, gainDb);
    }

    // The engine's log text (HOME is the test's own folder).
    inline juce::String engineLogText() { return EngineTest::logText(); }
}
