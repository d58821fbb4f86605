// What the DAW hears from the vlc form, measured against ffmpeg's own decode of the same
// file: every source rate at every host rate clean (no products within 65 dB of a sine),
// every format whole (its full length, no gap) and "ended" only after its last sample, a
// source whose rate changes mid-file at its pitch, nothing after a failed load, and pause
// silent within three blocks, resuming where the sound was last heard, and the same
// samples on every play.

#include "E2EHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace e2e;

namespace
{
// ffmpeg's decode of the file, 32-bit float at the file's own rate.
Wav reference (const juce::File& media)
{
    const auto out = media.getSiblingFile (media.getFileName() + "-ref.wav");
    return ffmpeg ("-i \"" + media.getFullPathName() + "\" -map 0:a -c:a pcm_f32le", out) ? readWav (out) : Wav();
}

struct Played
{
    Wav wav;
    HostResult run;
};

// The file played from note 15 on for the given seconds at the host rate.
Played play (const juce::File& media, int rate, double seconds, const juce::String& notes = "15@0", int block = 512,
             const juce::StringArray& extra = {})
{
    const auto out = media.getSiblingFile (media.getFileName() + "-" + juce::String (rate) + "-out.wav");
    juce::StringArray args { "--state-xml", stateFor (media).getFullPathName(), "--wait-ready", "30", "--rate", juce::String (rate),
                             "--block", juce::String (block), "--seconds", juce::String (seconds), "--midi", notes,
                             "--status-every", "4", "--print-session", "--out", out.getFullPathName() };
    args.addArray (extra);
    Played p;
    p.run = runHost (args, 120000);
    p.wav = readWav (out);
    return p;
}

// How far under a sine of that frequency everything else lies (dB), over the range, from
// a least-squares fit of the sine with its frequency searched around the nominal one.
double productsUnderSine (const juce::AudioBuffer<float>& b, int channel, int start, int length, double frequency, double rate)
{
    const float* x = b.getReadPointer (channel, start);
    double best = -1000.0;

    for (double f = frequency * 0.999; f <= frequency * 1.001; f += frequency * 0.00005)
    {
        double s = 0, c = 0, energy = 0;

        for (int i = 0; i < length; ++i)
        {
            const double t = 2.0 * juce::MathConstants<double>::pi * f * i / rate;
            s += x[i] * std::sin (t);
            c += x[i] * std::cos (t);
            energy += (double) x[i] * x[i];
        }

        const double a = 2.0 * s / length, bb = 2.0 * c / length;
        const double tone = (a * a + bb * bb) / 2.0;
        const double residual = juce::jmax (1.0e-30, energy / length - tone);
        best = juce::jmax (best, 10.0 * std::log10 (tone / residual));
    }

    return best;
}

// From the first to the last sample above -40 dBFS, in seconds.
double soundLength (const Wav& w, double rate)
{
    const int first = firstSampleAbove (w.buffer, 0, 0.01f);
    const int last = lastSampleAbove (w.buffer, 0, 0.01f);
    return first < 0 || last < first ? 0.0 : (last - first + 1) / rate;
}

class VlcSoundE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const auto why = whyEngineTestCannotRun ({ "ffmpeg", "sox" }); why.isNotEmpty())
            GTEST_SKIP() << why;
    }
};

class VlcSourceRates : public VlcSoundE2E, public ::testing::WithParamInterface<int> {};
} // namespace

// One host rate per case (the cases run side by side): a 1 kHz sine at each source rate.
TEST_P (VlcSourceRates, EverySourceRateIsCleanAndWholeAtThisHostRate)
{
    const int hostRate = GetParam();

    for (int sourceRate : { 22050, 44100, 48000, 88200, 96000 })
    {
        SCOPED_TRACE (juce::String (sourceRate) + " Hz source");
        const auto media = workFolder().getChildFile ("sine-" + juce::String (sourceRate) + ".wav");

        if (! media.existsAsFile())
        {
            ASSERT_TRUE (runCommand ({ "sox", "-R", "-n", "-r", juce::String (sourceRate), "-b", "16", "-c", "2", media.getFullPathName(),
                                       "synth", "1.5", "sine", "1000", "gain", "-12" }));
        }

        const auto ref = reference (media);
        ASSERT_TRUE (ref.ok);
        const auto p = play (media, hostRate, 2.6);
        ASSERT_EQ (p.run.exitCode, 0) << describeWithLogs (p.run);
        ASSERT_TRUE (p.wav.ok);

        const int onset = firstSampleAbove (p.wav.buffer, 0, 0.01f);
        ASSERT_GE (onset, 0) << "silent\n" << describeWithLogs (p.run);
        EXPECT_NEAR (soundLength (p.wav, hostRate), soundLength (ref, sourceRate), 0.010);
        ASSERT_LE (onset + hostRate, p.wav.buffer.getNumSamples());

        for (int channel = 0; channel < 2; ++channel)
            EXPECT_GT (productsUnderSine (p.wav.buffer, channel, onset + hostRate / 10, hostRate / 2, 1000.0, hostRate), 65.0)
                << "channel " << channel;
    }
}

INSTANTIATE_TEST_SUITE_P (HostRates, VlcSourceRates, ::testing::Values (44100, 48000, 96000));

TEST_F (VlcSoundE2E, EveryFormatPlaysWholeWithoutAGapAndEndsAfterItsLastSample)
{
    // libVLC drops an Opus stream's first packet (its time lies before zero): 13.5 ms.
    struct Format { const char* file; int rate; const char* codec; bool video; double lengthTolerance = 0.010; };
    const Format formats[] = {
        { "tone.wav", 48000, "-c:a pcm_s16le", false },
        { "tone.flac", 44100, "-c:a flac", false },
        { "tone.mp3", 44100, "-c:a libmp3lame -b:a 192k", false },
        { "tone.ogg", 48000, "-c:a libvorbis -q:a 6", false },
        { "tone96.ogg", 96000, "-c:a libvorbis -q:a 6", false },
        { "tone.opus", 48000, "-c:a libopus -b:a 128k", false, 0.016 },
        { "clip96.mp4", 96000, "-c:a aac -b:a 192k", true },
    };
    const int hostRate = 48000, block = 512;

    for (const auto& f : formats)
    {
        SCOPED_TRACE (f.file);
        const auto media = workFolder().getChildFile (f.file);
        juce::String args;

        if (f.video)
            args << "-f lavfi -i color=c=0x2040e0:s=320x240:r=25:d=3 ";

        args << "-f lavfi -i \"aevalsrc=0.25*sin(2*PI*523.25*t)|0.25*sin(2*PI*523.25*t):s=" << f.rate << ":d=3\" ";

        if (f.video)
            args << "-c:v libx264 -preset veryfast -pix_fmt yuv420p -g 25 ";

        args << f.codec << " -ac 2";
        ASSERT_TRUE (ffmpeg (args, media));
        const auto ref = reference (media);
        ASSERT_TRUE (ref.ok);

        const auto p = play (media, hostRate, 4.5, "15@0", block);
        ASSERT_EQ (p.run.exitCode, 0) << describeWithLogs (p.run);
        ASSERT_TRUE (p.wav.ok);
        const int first = firstSampleAbove (p.wav.buffer, 0, 0.01f);
        const int last = lastSampleAbove (p.wav.buffer, 0, 0.01f);
        ASSERT_GE (first, 0) << "silent\n" << describeWithLogs (p.run);
        ASSERT_LT (last, p.wav.buffer.getNumSamples() - hostRate / 5) << "still sounding at the end of the run";

        EXPECT_NEAR (soundLength (p.wav, hostRate), soundLength (ref, ref.sampleRate), f.lengthTolerance);

        for (int channel = 0; channel < 2; ++channel)
            EXPECT_LE (longestZeroRun (p.wav.buffer, channel, first, last - first), hostRate / 1000) << "channel " << channel;

        // "ended" comes once the last sample has gone out, not before.
        int endedAt = -1;

        for (const auto& line : p.run.linesWith ("STATUS "))
            if (intField (line, "ended") == 1 && intField (line, "block") >= 0)
            {
                endedAt = intField (line, "block");
                break;
            }

        ASSERT_GE (endedAt, 0) << "never ended\n" << describeWithLogs (p.run);
        EXPECT_GE ((endedAt + 1) * block, last) << "ended at block " << endedAt << ", last sound at sample " << last;
    }
}

TEST_F (VlcSoundE2E, AnMp3JoinedFromA44100AndA48000PartPlaysBothAtTheirPitch)
{
    const auto folder = workFolder();
    const auto a = folder.getChildFile ("part-a.mp3"), b = folder.getChildFile ("part-b.mp3");
    ASSERT_TRUE (ffmpeg ("-f lavfi -i \"sine=frequency=440:sample_rate=44100:duration=1.5\" -ac 2 -c:a libmp3lame -b:a 192k -write_xing 0", a));
    ASSERT_TRUE (ffmpeg ("-f lavfi -i \"sine=frequency=660:sample_rate=48000:duration=1.5\" -ac 2 -c:a libmp3lame -b:a 192k -write_xing 0", b));
    const auto joined = folder.getChildFile ("joined.mp3");
    ASSERT_TRUE (runCommand ({ "/bin/sh", "-c", "cat \"" + a.getFullPathName() + "\" \"" + b.getFullPathName() + "\" > \"" + joined.getFullPathName() + "\"" }));

    const int rate = 48000;
    const auto p = play (joined, rate, 4.5);
    ASSERT_EQ (p.run.exitCode, 0) << describeWithLogs (p.run);
    ASSERT_TRUE (p.wav.ok);
    const int first = firstSampleAbove (p.wav.buffer, 0, 0.01f);
    const int last = lastSampleAbove (p.wav.buffer, 0, 0.01f);
    ASSERT_GE (first, 0);

    EXPECT_NEAR (dominantFrequency (p.wav.buffer, 0, rate, first + rate / 4, rate / 2), 440.0, 2.0) << "the first part";
    EXPECT_NEAR (dominantFrequency (p.wav.buffer, 0, rate, last - rate * 3 / 4, rate / 2), 660.0, 3.0) << "the second part";
    EXPECT_GT ((last - first) / (double) rate, 2.9) << "both parts, whole";
}

TEST_F (VlcSoundE2E, AfterAFailedLoadNote15PlaysNothing)
{
    // Auto-Play moves from a second of tone to a file that is gone: its load fails, and
    // note 15 afterwards must not bring the first track back.
    const auto tone = makeSine ("before.wav", 440.0, 1.0, 48000, -12.0);
    ASSERT_TRUE (tone.existsAsFile());
    std::vector<TrackSpec> tracks (2);
    tracks[0].path = tone.getFullPathName();
    tracks[0].title = "before";
    tracks[1].path = workFolder().getChildFile ("gone.wav").getFullPathName();
    tracks[1].title = "gone";
    const auto state = writeStateXml ("failed-load.xml", tracks, 0);
    const auto out = workFolder().getChildFile ("failed-load.wav");

    const auto r = runHost ({ "--editor", "--state-xml", state.getFullPathName(), "--wait-ready", "30", "--rate", "48000",
                              "--block", "480", "--seconds", "6", "--midi", "15@0,15@400,15@450", "--status-every", "10",
                              "--print-session", "--out", out.getFullPathName() }, 120000);
    ASSERT_EQ (r.exitCode, 0) << describeWithLogs (r);
    const auto wav = readWav (out);
    ASSERT_TRUE (wav.ok);

    const int first = firstSampleAbove (wav.buffer, 0, 0.01f);
    ASSERT_GE (first, 0) << "the first track did not play\n" << describeWithLogs (r);
    EXPECT_EQ (intField (r.line ("SESSIONINFO "), "lastLoadOk"), 0) << "the gone file's load failed\n" << describeWithLogs (r);

    // One second of tone, then nothing to the end of the run.
    const int last = lastSampleAbove (wav.buffer, 0, 0.01f);
    EXPECT_NEAR ((last - first) / 48000.0, 1.0, 0.05) << "sound until " << last / 48000.0 << " s";
}

TEST_F (VlcSoundE2E, PauseIsSilentWithinThreeBlocksAndResumeGoesOnFromTheLastSampleHeard)
{
    // Noise, so that any stretch of the output shows where in the file it came from.
    const auto media = workFolder().getChildFile ("noise.wav");
    ASSERT_TRUE (runCommand ({ "sox", "-R", "-n", "-r", "48000", "-b", "16", "-c", "2", media.getFullPathName(),
                               "synth", "5", "whitenoise", "gain", "-12" }));
    const auto ref = reference (media);
    ASSERT_TRUE (ref.ok);

    const int block = 512, rate = 48000, pauseBlock = 220, resumeBlock = 330;
    const auto p = play (media, rate, 5.0, "15@0,15@" + juce::String (pauseBlock) + ",15@" + juce::String (resumeBlock), block);
    ASSERT_EQ (p.run.exitCode, 0) << describeWithLogs (p.run);
    ASSERT_TRUE (p.wav.ok);
    const auto& out = p.wav.buffer;

    // Silent from three blocks after the pause's block to the resume.
    const int silentFrom = (pauseBlock + 3) * block, resumeAt = resumeBlock * block;
    ASSERT_GT (out.getNumSamples(), resumeAt + rate);
    EXPECT_EQ (out.getMagnitude (0, silentFrom, resumeAt - silentFrom), 0.0f) << "sound after the pause";

    int lastHeard = silentFrom - 1;

    while (lastHeard > 0 && out.getSample (0, lastHeard) == 0.0f)
        --lastHeard;

    int resumed = resumeAt;

    while (resumed < out.getNumSamples() && out.getSample (0, resumed) == 0.0f)
        ++resumed;

    ASSERT_LT (resumed, out.getNumSamples()) << "no sound after the resume";
    ASSERT_GT (lastHeard, pauseBlock * block - 2 * block) << "silent before the pause";

    // Where in the file a stretch of 1,024 output samples lies (best match of the decode).
    auto locate = [&] (int start)
    {
        const float* x = out.getReadPointer (0, start);
        const float* y = ref.buffer.getReadPointer (0);
        double best = -1.0;
        int where = -1;

        for (int offset = 0; offset + 1024 <= ref.buffer.getNumSamples(); ++offset)
        {
            double dot = 0.0;

            for (int i = 0; i < 1024; ++i)
                dot += (double) x[i] * y[offset + i];

            if (dot > best)
            {
                best = dot;
                where = offset;
            }
        }

        return where;
    };

    const int heardUpTo = locate (lastHeard - 1023) + 1023;
    const int goesOnFrom = locate (resumed);
    EXPECT_NEAR (goesOnFrom, heardUpTo + 1, rate / 100) << "resumed " << (goesOnFrom - heardUpTo - 1) << " samples from the last one heard";
}

TEST_F (VlcSoundE2E, TwoPlaysOfAFileGiveTheSameSamples)
{
    // What the DAW hears does not depend on when libVLC delivers it or when the pump runs:
    // two plays of 44.1 kHz noise at 48 kHz match sample for sample from their first sound.
    const auto media = workFolder().getChildFile ("noise-44100.wav");
    ASSERT_TRUE (runCommand ({ "sox", "-R", "-n", "-r", "44100", "-b", "16", "-c", "2", media.getFullPathName(),
                               "synth", "2", "whitenoise", "gain", "-12" }));
    const int rate = 48000;
    std::vector<Wav> plays;

    for (int run = 0; run < 2; ++run)
    {
        auto p = play (media, rate, 3.2);
        ASSERT_EQ (p.run.exitCode, 0) << describeWithLogs (p.run);
        ASSERT_TRUE (p.wav.ok);
        plays.push_back (std::move (p.wav));
    }

    const int a = firstSampleAbove (plays[0].buffer, 0, 0.0f), b = firstSampleAbove (plays[1].buffer, 0, 0.0f);
    ASSERT_GE (a, 0);
    ASSERT_GE (b, 0);
    const int length = 2 * rate - rate / 50;
    ASSERT_LE (a + length, plays[0].buffer.getNumSamples());
    ASSERT_LE (b + length, plays[1].buffer.getNumSamples());

    for (int channel = 0; channel < 2; ++channel)
    {
        int differing = 0, firstDifference = -1;

        for (int i = 0; i < length; ++i)
            if (plays[0].buffer.getSample (channel, a + i) != plays[1].buffer.getSample (channel, b + i))
            {
                firstDifference = firstDifference < 0 ? i : firstDifference;
                ++differing;
            }

        EXPECT_EQ (differing, 0) << "channel " << channel << ", first at " << firstDifference / (double) rate << " s";
    }
}
