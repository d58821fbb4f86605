#pragma once

// What the engine and end-to-end tests share for their media: running a tool to its end,
// making files with ffmpeg, ffmpeg's own decode as the reference, and the measures taken
// of the sound.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

namespace MediaTools
{
    // Runs a command to its end (killed after the timeout); true when it exits with 0.
    // Its stdout and stderr go to `output` when given.
    inline bool runToEnd (const juce::StringArray& command, int timeoutMs = 60000, juce::String* output = nullptr)
    {
        juce::ChildProcess child;

        if (! child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return false;

        const auto text = child.readAllProcessOutput();

        if (output != nullptr)
            *output = text;

        if (! child.waitForProcessToFinish (timeoutMs))
        {
            child.kill();
            return false;
        }

        return child.getExitCode() == 0;
    }

    // ffmpeg with the arguments as one shell text, writing `output`; false when it failed
    // (its messages then go to `errors` when given).
    inline bool ffmpeg (const juce::String& arguments, const juce::File& output, juce::String* errors = nullptr)
    {
        const auto command = "ffmpeg -nostdin -v error -y " + arguments + " \"" + output.getFullPathName() + "\"";
        juce::String text;
        const auto ok = runToEnd ({ "/bin/sh", "-c", command }, 120000, &text) && output.existsAsFile();

        if (! ok && errors != nullptr)
            *errors = command + "\n" + text;

        return ok;
    }

    // ffmpeg with the arguments writing `file`, once per run (a failure is the test's).
    inline juce::File ffmpegOnce (const juce::File& file, const juce::StringArray& arguments)
    {
        if (! file.existsAsFile())
        {
            juce::StringArray command { "ffmpeg", "-nostdin", "-loglevel", "error", "-y" };
            command.addArray (arguments);
            command.add (file.getFullPathName());
            EXPECT_TRUE (runToEnd (command)) << command.joinIntoString (" ");
        }

        return file;
    }

    // `file` made of the bytes of `a` followed by those of `b`; false when a read or the
    // write failed.
    inline bool joinBytes (const juce::File& file, const juce::File& a, const juce::File& b)
    {
        juce::MemoryBlock data, second;

        if (! a.loadFileAsData (data) || ! b.loadFileAsData (second))
            return false;

        data.append (second.getData(), second.getSize());
        return file.replaceWithData (data.getData(), data.getSize());
    }

    // `file` made of the first `numBytes` of `source` (all of it when it is shorter).
    inline bool copyFirstBytes (const juce::File& file, const juce::File& source, size_t numBytes)
    {
        juce::MemoryBlock data;
        return source.loadFileAsData (data) && file.replaceWithData (data.getData(), juce::jmin (numBytes, data.getSize()));
    }

    // `file` made of random bytes (the same for the same seed).
    inline bool writeRandomBytes (const juce::File& file, size_t numBytes, juce::int64 seed)
    {
        juce::MemoryBlock data (numBytes);
        juce::Random random (seed);

        for (size_t i = 0; i < numBytes; ++i)
            static_cast<juce::uint8*> (data.getData())[i] = (juce::uint8) random.nextInt (256);

        return file.replaceWithData (data.getData(), data.getSize());
    }

    // ffmpeg's arguments for an MP4 test-pattern clip (H.264, 25 fps, a keyframe a second)
    // of the size ("320x240") and length, with or without a 1 kHz tone (AAC, stereo, 44.1 kHz).
    inline juce::StringArray testClipArguments (const juce::String& size, double seconds, bool withAudio)
    {
        juce::StringArray arguments { "-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=25:duration=" + juce::String (seconds) };

        if (withAudio)
            arguments.addArray ({ "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=44100:duration=" + juce::String (seconds),
                                  "-c:a", "aac", "-b:a", "96k", "-ac", "2" });
        else
            arguments.add ("-an");

        arguments.addArray ({ "-c:v", "libx264", "-preset", "veryfast", "-threads", "1", "-g", "25", "-pix_fmt", "yuv420p", "-f", "mp4" });
        return arguments;
    }

    // ffmpeg's decode of `media` as interleaved stereo float at the rate (its standard
    // downmix), through the raw file `raw`; false when ffmpeg failed (`samples` then holds
    // what it wrote).
    inline bool decodeStereo (const juce::File& media, double rate, const juce::File& raw, std::vector<float>& samples)
    {
        const auto ok = runToEnd ({ "ffmpeg", "-nostdin", "-loglevel", "quiet", "-y", "-i", media.getFullPathName(), "-ac", "2",
                                    "-ar", juce::String ((int) rate), "-f", "f32le", raw.getFullPathName() });
        juce::MemoryBlock data;
        raw.loadFileAsData (data);
        const auto* first = static_cast<const float*> (data.getData());
        samples.assign (first, first + (data.getSize() / (2 * sizeof (float))) * 2);
        return ok;
    }

    // Frequency from the rising zero crossings, interpolated between samples; 0 with
    // fewer than two crossings.
    inline double measureFrequency (const float* samples, int numSamples, double sampleRate)
    {
        double first = -1.0, last = -1.0;
        int crossings = 0;

        for (int i = 1; i < numSamples; ++i)
        {
            if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
            {
                const double t = (i - 1) + (double) samples[i - 1] / ((double) samples[i - 1] - samples[i]);

                if (first < 0.0)
                    first = t;
                else
                    ++crossings;

                last = t;
            }
        }

        return crossings > 0 && last > first ? crossings * sampleRate / (last - first) : 0.0;
    }

    // Amplitude of one frequency over `length` samples (a single-bin DFT); the samples
    // past `available` count as silence.
    inline double toneLevel (const float* samples, int available, int length, double frequency, double sampleRate)
    {
        double re = 0.0, im = 0.0;

        for (int i = 0; i < length && i < available; ++i)
        {
            const auto phase = juce::MathConstants<double>::twoPi * frequency * i / sampleRate;
            re += samples[i] * std::cos (phase);
            im += samples[i] * std::sin (phase);
        }

        return 2.0 * std::sqrt (re * re + im * im) / length;
    }
}
