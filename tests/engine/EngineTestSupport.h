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
    // A sine made with sox, without dither: "sox -R -D -n -r rate -b 16 -c channels file synth s sine f gain g".
    inline juce::File makeSine (const juce::String& fileName, int rate, int channels, double seconds,
                                double frequency = 440.0, double gainDb = -6.0)
    {
        auto file = mediaFolder().getChildFile (fileName);

        if (! file.existsAsFile())
        {
            juce::StringArray command { "sox", "-R", "-D", "-n", "-r", juce::String (rate), "-c", juce::String (channels) };

            if (! file.hasFileExtension ("ogg;mp3"))
                command.addArray ({ "-b", "16" });

            command.addArray ({ file.getFullPathName(), "synth", juce::String (seconds), "sine",
                                juce::String (frequency), "gain", juce::String (gainDb) });
            EXPECT_TRUE (run (command)) << command.joinIntoString (" ");
        }

        return file;
    }

    // The same, written by ffmpeg (for formats this sox cannot write).
    inline juce::File makeSineWithFfmpeg (const juce::String& fileName, int rate, double seconds)
    {
        auto file = mediaFolder().getChildFile (fileName);

        if (! file.existsAsFile())
        {
            juce::StringArray command { "ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                        "sine=frequency=440:sample_rate=" + juce::String (rate) + ":duration=" + juce::String (seconds),
                                        "-ac", "2", file.getFullPathName() };
            EXPECT_TRUE (run (command)) << command.joinIntoString (" ");
        }

        return file;
    }

    // A short test-pattern video with (or without) a 1 kHz tone, written by ffmpeg.
    inline juce::File makeVideo (const juce::String& fileName, bool withAudio, double seconds = 2.0)
    {
        auto file = mediaFolder().getChildFile (fileName);

        if (! file.existsAsFile())
        {
            juce::StringArray command { "ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                        "testsrc2=size=160x120:rate=25:duration=" + juce::String (seconds) };

            if (withAudio)
                command.addArray ({ "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=44100:duration=" + juce::String (seconds),
                                    "-c:a", "aac", "-b:a", "96k", "-ac", "2" });
            else
                command.add ("-an");

            command.addArray ({ "-c:v", "libx264", "-preset", "veryfast", "-threads", "1", "-g", "25", "-pix_fmt", "yuv420p",
                                "-f", "mp4", file.getFullPathName() });
            EXPECT_TRUE (run (command)) << command.joinIntoString (" ");
        }

        return file;
    }

    inline int countOccurrences (const juce::String& text, const juce::String& what)
    {
        int count = 0;

        for (int i = text.indexOf (what); i >= 0; i = text.indexOf (i + 1, what))
            ++count;

        return count;
    }

    // Frequency from the rising zero crossings, interpolated between samples.
    inline double measureFrequency (const float* samples, int numSamples, double sampleRate)
    {
        double first = -1, last = -1;
        int crossings = 0;

        for (int i = 1; i < numSamples; ++i)
        {
            if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
            {
                const double t = (i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);

                if (first < 0)
                    first = t;
                else
                    ++crossings;

                last = t;
            }
        }

        return crossings > 0 ? crossings * sampleRate / (last - first) : 0.0;
    }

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
