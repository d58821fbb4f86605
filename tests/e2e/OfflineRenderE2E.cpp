// Offline renders as a DAW's export makes them: MarovaneHost --offline hands the blocks
// to the plug-in as fast as it takes them, flagged non-realtime (VST3's offline process
// mode, CLAP's render extension). The same restored session must come out the same on
// every render and in every instance, the note 15 at block 0 heard from the first block,
// and an engine that dies mid-render must not hold the render up.

#include "E2EHarness.h"

#include <gtest/gtest.h>

#include <cmath>

#ifndef MAROVANE_E2E_VLC
 #define MAROVANE_E2E_VLC 0
#endif

using namespace e2e;

namespace
{
// In the vlc form the first sound comes with libVLC's first frame, within vlcStartSeconds.
constexpr bool vlcForm = MAROVANE_E2E_VLC != 0;
constexpr double vlcStartSeconds = 0.02;

constexpr double toneSeconds = 3.0;
constexpr double toneHz = 440.0;
constexpr float threshold = 0.01f;

class OfflineRenderE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const auto why = whyEngineTestCannotRun ({ "sox", "ffmpeg" }); why.isNotEmpty())
            GTEST_SKIP() << why;
    }

    static juce::File stateFor (const juce::File& media)
    {
        TrackSpec t;
        t.path = media.getFullPathName();
        t.title = media.getFileNameWithoutExtension();
        return writeStateXml ("offline-state-" + media.getFileNameWithoutExtension() + ".xml", { t }, 0);
    }

    static juce::String describe (const HostResult& r)
    {
        return "exit " + juce::String (r.exitCode) + (r.timedOut ? " (timed out)" : "") + "\n" + r.output
             + "\n--- engine log ---\n" + engineLog().getLastCharacters (4000)
             + "\n--- plug-in log ---\n" + pluginLog().getLastCharacters (4000);
    }

    // ffmpeg's decode of the file at the host's rate, as the reference.
    static juce::AudioBuffer<float> reference (const juce::File& media, double rate)
    {
        const auto decoded = workFolder().getChildFile (media.getFileNameWithoutExtension() + "-" + juce::String ((int) rate) + "-ref.wav");
        decoded.deleteFile();

        if (! runCommand ({ "ffmpeg", "-nostdin", "-v", "error", "-y", "-i", media.getFullPathName(), "-ar", juce::String ((int) rate),
                            "-c:a", "pcm_f32le", decoded.getFullPathName() }, 60000))
            return {};

        return readWav (decoded).buffer;
    }
};

// Frames from `start` on in which the two buffers differ (both channels), -1 when none.
int firstDifference (const juce::AudioBuffer<float>& a, int startA, const juce::AudioBuffer<float>& b, int startB, int length)
{
    for (int i = 0; i < length; ++i)
        for (int ch = 0; ch < 2; ++ch)
            if (a.getSample (ch, startA + i) != b.getSample (ch, startB + i))
                return i;

    return -1;
}
} // namespace

TEST_F (OfflineRenderE2E, TheSameSessionRendersTheSameEveryTimeFromTheFirstBlock)
{
    struct Case
    {
        const char* name;
        double rate;
        int block;
        const char* wait;   // --wait-engine: block 0 comes while the restored track may still be loading
    };

    const Case cases[] = {
        { "48 kHz, 1024-frame blocks", 48000.0, 1024, "--wait-ready" },
        { "96 kHz, 512-frame blocks, straight after the engine is ready", 96000.0, 512, "--wait-engine" },
    };

    const auto media = makeSine ("offline-tone.wav", toneHz, toneSeconds, 48000, -6.0);
    ASSERT_TRUE (media.existsAsFile());
    const auto state = stateFor (media);
    constexpr int instances = 2;
    constexpr double renderSeconds = toneSeconds + 1.0;   // past the end of the track

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto ref = reference (media, c.rate);
        ASSERT_GT (ref.getNumSamples(), 0);

        std::vector<juce::AudioBuffer<float>> renders;

        for (int run = 0; run < 2; ++run)
        {
            const auto out = workFolder().getChildFile ("offline-" + juce::String ((int) c.rate) + "-" + juce::String (run) + ".wav");
            const auto r = runHost ({ "--state-xml", state.getFullPathName(), c.wait, "30", "--offline",
                                      "--rate", juce::String (c.rate), "--block", juce::String (c.block),
                                      "--seconds", juce::String (renderSeconds), "--midi", "15@0",
                                      "--instances", juce::String (instances), "--out", out.getFullPathName() }, 120000);
            ASSERT_EQ (r.exitCode, 0) << describe (r);

            for (int i = 0; i < instances; ++i)
            {
                auto wav = readWav (out.getSiblingFile (out.getFileNameWithoutExtension() + "-" + juce::String (i) + ".wav"));
                ASSERT_TRUE (wav.ok);
                ASSERT_EQ (wav.buffer.getNumSamples(), (int) std::ceil (renderSeconds * c.rate / c.block) * c.block);
                renders.push_back (wav.buffer);
            }
        }

        const auto& first = renders[0];
        const int start = firstSampleAbove (first, 0, threshold);
        ASSERT_GE (start, 0) << "the render stayed silent";

        EXPECT_LT (start, vlcForm ? (int) (vlcStartSeconds * c.rate) : 4) << "the tone did not sound from the first block";

        // The whole track, with no hole, then silence.
        const int toneFrames = (int) (toneSeconds * c.rate);
        const int length = toneFrames - (int) (0.02 * c.rate);
        EXPECT_NEAR (lastSampleAbove (first, 0, threshold) - start, toneFrames, 0.01 * c.rate) << "the track was cut short";

        for (int ch = 0; ch < 2; ++ch)
        {
            SCOPED_TRACE (ch);
            EXPECT_LE (longestZeroRun (first, ch, start, length), 2) << "a hole in the render";
            EXPECT_NEAR (dominantFrequency (first, ch, c.rate, start, length), toneHz, 1.0);
            EXPECT_NEAR (toDb (rms (first, ch, start, length)), toDb (rms (ref, ch, 0, length)), 0.3);
        }

        // Against ffmpeg's decode where no converter stands between them.
        if (! vlcForm && c.rate == 48000.0)
        {
            float worst = 0.0f;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < toneFrames; ++i)
                    worst = juce::jmax (worst, std::abs (first.getSample (ch, i) - ref.getSample (ch, i)));

            EXPECT_LT (worst, 1.0e-4f) << "the render is not the file";
        }

        // Every render and instance is the same, sample for sample.
        for (size_t k = 1; k < renders.size(); ++k)
        {
            SCOPED_TRACE ("render " + juce::String ((int) k / instances) + ", instance " + juce::String ((int) k % instances));
            const auto& other = renders[k];
            const int otherStart = firstSampleAbove (other, 0, threshold);

            EXPECT_EQ (otherStart, start) << "the tracks flam";

            ASSERT_GE (otherStart, 0);
            const int compared = juce::jmin (first.getNumSamples() - start, other.getNumSamples() - otherStart);
            EXPECT_GT (compared, length);
            EXPECT_EQ (firstDifference (first, start, other, otherStart, compared), -1);
        }
    }
}

TEST_F (OfflineRenderE2E, AnEngineKilledMidRenderDoesNotHoldTheRenderUp)
{
    // A minute of tone rendered offline; the engine is killed a few seconds in. The
    // render must still finish, far sooner than real time, with the tone up to the kill.
    constexpr double seconds = 60.0;
    constexpr double rate = 48000.0;
    constexpr int block = 1024;
    constexpr int killAfterBlock = 150;
    const auto media = makeSine ("offline-long.wav", toneHz, seconds, 48000, -6.0);
    ASSERT_TRUE (media.existsAsFile());
    const auto out = workFolder().getChildFile ("offline-killed.wav");
    out.deleteFile();

    HostProcess host;
    ASSERT_TRUE (host.start ({ "--state-xml", stateFor (media).getFullPathName(), "--wait-ready", "30", "--offline",
                               "--rate", juce::String (rate), "--block", juce::String (block), "--seconds", juce::String (seconds),
                               "--midi", "15@0", "--status-every", "10", "--out", out.getFullPathName() }));

    const auto session = host.waitForLine ("SESSION ", 30000).fromFirstOccurrenceOf ("SESSION ", false, false);
    ASSERT_TRUE (session.isNotEmpty()) << host.output();

    const auto seen = host.waitForLineWhere ("STATUS ", [] (const juce::String& l)
    {
        return ! l.contains ("waiting") && intField (l, "block") >= killAfterBlock;
    }, 60000);
    ASSERT_TRUE (seen.isNotEmpty()) << host.output();

    const auto engines = findEngineProcesses (session);
    ASSERT_EQ (engines.size(), 1) << host.output();
    const auto killedAt = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (killProcess (engines[0]));

    ASSERT_TRUE (host.waitForExit ((int) (seconds * 1000.0))) << "the render waited on the dead engine\n" << host.output();
    const auto afterKillMs = juce::Time::getMillisecondCounterHiRes() - killedAt;
    EXPECT_EQ (host.exitCode(), 0) << host.output();
    EXPECT_TRUE (host.output().contains ("WROTE ")) << host.output();

    for (const auto pid : findEngineProcesses (session))
        killProcess (pid);

    // Less than the rest of the track in real time: the blocks after the kill did not wait
    // for audio that could not come.
    EXPECT_LT (afterKillMs, 1000.0 * (seconds - (double) killAfterBlock * block / rate));

    const auto wav = readWav (out);
    ASSERT_TRUE (wav.ok);
    const int start = firstSampleAbove (wav.buffer, 0, threshold);
    ASSERT_GE (start, 0);
    EXPECT_LT (start, vlcForm ? (int) (vlcStartSeconds * rate) : 4);

    const int seenBlock = intField (seen, "block");
    EXPECT_LE (longestZeroRun (wav.buffer, 0, start, seenBlock * block - start), 2) << "a hole before the kill";
    EXPECT_LT (lastSampleAbove (wav.buffer, 0, threshold), (int) ((seconds - 10.0) * rate)) << "the dead engine's audio went on";
}
