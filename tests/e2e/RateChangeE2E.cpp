// The DAW changes its sample rate in the middle of playback: nothing the engine made for
// the old rate may be heard at the new one (it would sound too high and too fast).

#include "E2EHarness.h"

#include <gtest/gtest.h>

using namespace e2e;

TEST (RateChangeE2E, AfterARateChangeOnlyAudioMadeForTheNewRateIsHeard)
{
    if (const auto why = whyEngineTestCannotRun ({ "sox" }); why.isNotEmpty())
        GTEST_SKIP() << why;

    const auto media = makeSine ("rate-change-1k.wav", 1000.0, 20.0, 44100, -6.0);
    ASSERT_TRUE (media.existsAsFile());

    TrackSpec track;
    track.path = media.getFullPathName();
    track.title = "tone";
    const auto state = writeStateXml ("rate-change.xml", { track }, 0);

    constexpr int block = 512;

    struct Case { double from, to; };
    const Case cases[] = { { 48000.0, 96000.0 }, { 96000.0, 44100.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " -> " + juce::String (c.to));
        const int changeBlock = (int) (1.5 * c.from / block);
        const int blocksAfter = (int) (1.5 * c.to / block);
        const auto out = workFolder().getChildFile ("rate-change-" + juce::String ((int) c.from) + "-" + juce::String ((int) c.to) + ".wav");

        const auto r = runHost ({ "--state-xml", state.getFullPathName(), "--wait-ready", "30",
                                  "--rate", juce::String (c.from), "--block", juce::String (block),
                                  "--blocks", juce::String (changeBlock + blocksAfter), "--midi", "15@0",
                                  "--change-rate", juce::String (c.to) + "@" + juce::String (changeBlock),
                                  "--out", out.getFullPathName(), "--print-session" }, 90000);
        ASSERT_EQ (r.exitCode, 0) << r.output << "\n--- engine log ---\n" << engineLog();
        EXPECT_EQ (intField (r.line ("RATE "), "hostSampleRate"), (int) c.to) << r.output;
        EXPECT_EQ (intField (r.line ("SESSIONINFO "), "isPlaying"), 1) << r.output;

        const auto wav = readWav (out);
        ASSERT_TRUE (wav.ok);
        const int changeSample = changeBlock * block;

        // 10 ms windows: each one that sounds must carry the tone at its true pitch for the
        // rate its samples are played at.
        auto checkWindows = [&] (int from, int to, double rate, const char* part)
        {
            const int window = (int) (rate / 100);
            int sounding = 0;

            for (int start = from; start + window <= to; start += window)
            {
                if (rms (wav.buffer, 0, start, window) < 0.05f)
                    continue;

                ++sounding;
                const auto f = dominantFrequency (wav.buffer, 0, rate, start, window);
                EXPECT_NEAR (f, 1000.0, 60.0) << part << ": window at " << (double) (start - from) / rate << " s";
            }

            return sounding;
        };

        const int first = firstSampleAbove (wav.buffer, 0, 0.05f);
        ASSERT_GE (first, 0) << "the output stayed silent";
        EXPECT_GT (checkWindows (first, changeSample, c.from, "before the change"), 80);

        // After the change the tone comes back at the new rate within half a second.
        const int after = checkWindows (changeSample, changeSample + blocksAfter * block, c.to, "after the change");
        EXPECT_GT (after, 100) << "the track did not go on after the rate change";

        int resumed = changeSample;

        while (resumed < wav.buffer.getNumSamples() && std::abs (wav.buffer.getSample (0, resumed)) < 0.05f)
            ++resumed;

        EXPECT_LT ((double) (resumed - changeSample) / c.to, 0.5) << "silent too long after the rate change";
    }
}
