#pragma once

// Helpers for the engine tests: a session file made as the plug-in makes it, generated
// media, the engine log, and simple signal measurements.

#include "EngineTestBasics.h"
#include "MediaAudioStream.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

namespace EngineTest
{
    // A stereo 440 Hz sine written by ffmpeg (for formats sox cannot write).
    inline juce::File makeSineWithFfmpeg (const juce::String& fileName, int rate, double seconds)
    {
        return MediaTools::ffmpegOnce (mediaFolder().getChildFile (fileName),
                                       { "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=" + juce::String (rate) + ":duration=" + juce::String (seconds),
                                         "-ac", "2" });
    }

    // A short test-pattern video with (or without) a 1 kHz tone, written by ffmpeg.
    inline juce::File makeVideo (const juce::String& fileName, bool withAudio, double seconds = 2.0)
    {
        return MediaTools::ffmpegOnce (mediaFolder().getChildFile (fileName), MediaTools::testClipArguments ("160x120", seconds, withAudio));
    }

    inline int countOccurrences (const juce::String& text, const juce::String& what)
    {
        int count = 0;

        for (int i = text.indexOf (what); i >= 0; i = text.indexOf (i + 1, what))
            ++count;

        return count;
    }

    using MediaTools::measureFrequency;

    inline double rms (const float* samples, int numSamples)
    {
        double sum = 0;

        for (int i = 0; i < numSamples; ++i)
            sum += (double) samples[i] * samples[i];

        return numSamples > 0 ? std::sqrt (sum / numSamples) : 0.0;
    }

    // A stream of a constant value, for exact gain and end-of-stream checks.
    class ConstantStream : public MediaAudioStream
    {
    public:
        ConstantStream (double rate, juce::int64 lengthFrames, float valueToUse = 0.5f)
            : sampleRate (rate), length (lengthFrames), value (valueToUse) {}

        double getSampleRate() const override    { return sampleRate; }
        double getLengthSeconds() const override { return (double) length / sampleRate; }

        int read (float* left, float* right, int numFrames) override
        {
            const int k = (int) juce::jlimit ((juce::int64) 0, (juce::int64) juce::jmax (0, numFrames), length - position);

            for (int i = 0; i < k; ++i)
                left[i] = right[i] = value;

            position += k;
            return k;
        }

        bool seek (double seconds) override
        {
            position = juce::jlimit ((juce::int64) 0, length, (juce::int64) (seconds * sampleRate));
            ++seekCount;
            return true;
        }

        const double sampleRate;
        const juce::int64 length;
        const float value;
        juce::int64 position = 0;
        int seekCount = 0;
    };
}
