// Media shaped as people's files are, played as a user plays them: MarovaneHost restores
// a track, note 15 starts it, and the host's output is measured against ffmpeg's own
// decode of the same file (length, level, pitch, no gap, and when the track ends).

#include "E2EHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace e2e;

namespace
{
// The reference is decoded at this rate as well, so frame counts and positions in the host's
// output and in ffmpeg's decode compare directly.
constexpr double hostRate = 48000.0;
constexpr int hostBlock = 512;
constexpr int statusEvery = 10;

juce::File ffmpegMedia (const juce::String& name, const juce::StringArray& arguments)
{
    return MediaTools::ffmpegOnce (workFolder().getChildFile (name), arguments);
}

juce::File joined (const juce::String& name, const juce::File& a, const juce::File& b)
{
    auto file = workFolder().getChildFile (name);
    // The bytes are put together without re-encoding, so each part keeps its own frames and sample
    // rate, and the rate changes in mid-file.
    MediaTools::joinBytes (file, a, b);
    return file;
}

// The first part of a file's bytes.
juce::File cut (const juce::String& name, const juce::File& source, size_t bytesFromEnd)
{
    auto file = workFolder().getChildFile (name);
    // The header is copied unchanged and goes on claiming the full length. The subtraction is
    // unsigned, so bytesFromEnd must not exceed the size of the source.
    MediaTools::copyFirstBytes (file, source, (size_t) source.getSize() - bytesFromEnd);
    return file;
}

// ffmpeg's decode at the host rate, stereo by its standard downmix.
juce::AudioBuffer<float> reference (const juce::File& file)
{
    std::vector<float> samples;
    MediaTools::decodeStereo (file, hostRate, workFolder().getChildFile (file.getFileName() + ".f32"), samples);
    const auto frames = (int) (samples.size() / 2);
    // The buffer has at least one frame, so an empty decode becomes one silent frame.
    juce::AudioBuffer<float> out (2, juce::jmax (1, frames));
    out.clear();

    // The samples are interleaved: frame 3 takes its left value from index 6 and its right from
    // index 7.
    for (int i = 0; i < frames; ++i)
    {
        out.setSample (0, i, samples[(size_t) (2 * i)]);
        out.setSample (1, i, samples[(size_t) (2 * i + 1)]);
    }

    return out;
}

// Amplitude of one frequency over a stretch (a single-bin DFT).
double toneLevel (const juce::AudioBuffer<float>& b, int channel, int start, int length, double frequency)
{
    // A start before the buffer becomes 0 and one past its end becomes the end, which leaves no
    // samples to measure but keeps the pointer in range.
    const auto from = juce::jlimit (0, b.getNumSamples(), start);
    return MediaTools::toneLevel (b.getReadPointer (channel) + from, b.getNumSamples() - from, length, frequency, hostRate);
}

// The longest stretch (in samples) where the signal stays quiet.
int longestQuiet (const juce::AudioBuffer<float>& b, int start, int length)
{
    int run = 0, longest = 0;

    for (int i = start; i < start + length && i < b.getNumSamples(); ++i)
    {
        // A tone also falls below this level around each zero crossing, so the result is rarely 0
        // even without a gap. It means something only beside the same measure of the reference.
        run = std::abs (b.getSample (0, i)) < 0.01f ? run + 1 : 0;
        longest = juce::jmax (longest, run);
    }

    return longest;
}

struct Tone
{
    // The time counts from the first audible sample, not from the start of the output file.
    double atSeconds, frequency;   // a second from atSeconds into the track
};

// Media are made through a function, so ffmpeg runs for a case only when its turn comes. A
// playSeconds more than 0.5 s beyond the media's length also turns on the checks of the track's
// end.
struct MediaCase
{
    const char* name;
    std::function<juce::File()> make;
    double playSeconds;
    std::vector<Tone> tones;
    bool checkJoin = false;   // a join in the middle: no gap beyond ffmpeg's own
};
} // namespace

TEST (MediaShapesE2E, TracksPlayAsFfmpegDecodesThemForTheirWholeLength)
{
    if (const auto why = whyEngineTestCannotRun ({ "ffmpeg" }); why.isNotEmpty())
        GTEST_SKIP() << why;

    juce::StringArray six;

    // Each channel has its own tone, so the downmix shows which channels went where. At 0.1 each
    // the six add up to 0.6 at most. The fourth channel of 5.1 is the low-frequency one, and its
    // 100 Hz is not among the tones compared.
    for (auto f : { 300, 500, 700, 100, 1100, 1300 })
        six.add ("0.1*sin(2*PI*" + juce::String (f) + "*t)");

    // The cut WAV loses 3 s * 44100 frames * 4 bytes (two 16-bit channels) = 529200 bytes, so 3 s
    // of its 6 s remain. In the joined MP3 the tone at 4.0 s lies in the second part, which starts
    // near 3 s. The sparse MP3 lasts 40 s but is played for only 2 s: it is there for the reported
    // length.
    const MediaCase cases[] = {
        { "MP3 joined from a 44.1 kHz and a 48 kHz part",
          [] { return joined ("e2e-joined.mp3",
                              ffmpegMedia ("e2e-part44.mp3", { "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3", "-ac", "2", "-c:a", "libmp3lame", "-q:a", "4" }),
                              ffmpegMedia ("e2e-part48.mp3", { "-f", "lavfi", "-i", "sine=frequency=880:sample_rate=48000:duration=3", "-ac", "2", "-c:a", "libmp3lame", "-q:a", "4" })); },
          7.5, { { 1.0, 440.0 }, { 4.0, 880.0 } }, true },
        { "WAV whose header claims 6 s of 3 s of data",
          [] { return cut ("e2e-short.wav",
                           ffmpegMedia ("e2e-whole.wav", { "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=44100:duration=6", "-ac", "2", "-c:a", "pcm_s16le" }),
                           (size_t) (3 * 44100 * 4)); },
          4.5, { { 1.0, 1000.0 } } },
        { "6-channel WAV",
          [six] { return ffmpegMedia ("e2e-six.wav", { "-f", "lavfi", "-i", "aevalsrc=" + six.joinIntoString ("|") + ":s=44100:c=5.1:d=2.5", "-c:a", "pcm_s16le" }); },
          3.5, { { 0.7, 300.0 }, { 0.7, 500.0 }, { 0.7, 700.0 }, { 0.7, 1100.0 }, { 0.7, 1300.0 } } },
        { "VBR MP3 without a Xing header, dense at first and sparse after",
          [] { return ffmpegMedia ("e2e-sparse.mp3", { "-f", "lavfi", "-i",
                                   "aevalsrc=if(lt(t\\,2)\\,0.5*(random(0)*2-1)\\,0.25*sin(2*PI*600*t)*lt(mod(t\\,1)\\,0.1)):s=44100:d=40",
                                   "-ac", "1", "-c:a", "libmp3lame", "-q:a", "6", "-write_xing", "0" }); },
          2.0, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto media = c.make();
        ASSERT_TRUE (media.existsAsFile());
        const auto ref = reference (media);
        const auto refSeconds = ref.getNumSamples() / hostRate;

        TrackSpec track;
        track.path = media.getFullPathName();
        track.title = media.getFileNameWithoutExtension();
        const auto state = writeStateXml ("state-" + media.getFileNameWithoutExtension() + ".xml", { track }, 0);
        const auto out = workFolder().getChildFile ("played-" + media.getFileNameWithoutExtension() + ".wav");

        const auto r = runHost ({ "--state-xml", state.getFullPathName(), "--wait-ready", "30", "--rate", juce::String (hostRate),
                                  "--block", juce::String (hostBlock), "--seconds", juce::String (c.playSeconds), "--midi", "15@0",
                                  "--out", out.getFullPathName(), "--print-session", "--status-every", juce::String (statusEvery) },
                                90000);
        ASSERT_EQ (r.exitCode, 0) << r.output << "\n" << engineLog();

        // The length the engine reports is ffmpeg's, to 10 ms.
        const auto info = r.line ("SESSIONINFO ");
        // For the sparse MP3, a length worked out from the bit rate of its dense first 2 s would
        // be far from 40 s.
        EXPECT_NEAR (intField (info, "durationMs"), refSeconds * 1000.0, 10.0) << info;

        const auto wav = readWav (out);
        ASSERT_TRUE (wav.ok);
        // Every later position is relative to the first audible sample of its own buffer, which
        // takes the engine's starting delay out of the comparison.
        const auto first = firstSampleAbove (wav.buffer, 0, 0.01f);
        const auto refFirst = firstSampleAbove (ref, 0, 0.01f);
        ASSERT_GE (first, 0) << "the output stayed silent";

        for (const auto& tone : c.tones)
        {
            SCOPED_TRACE (tone.frequency);
            const auto at = (int) (tone.atSeconds * hostRate);

            for (int channel = 0; channel < 2; ++channel)
            {
                // With first at 2400 and refFirst at 0, a tone at 1.0 s is measured from frame
                // 50400 in the output and from 48000 in the reference, over 48000 frames in both.
                EXPECT_NEAR (toneLevel (wav.buffer, channel, first + at, (int) hostRate, tone.frequency),
                             toneLevel (ref, channel, refFirst + at, (int) hostRate, tone.frequency), 0.006) << channel;
            }
        }

        if (c.checkJoin)
        {
            // Half a second is left out at both ends. For 6 s of media that is 240000 frames, from
            // 0.5 s to 5.5 s. The output may stay quiet 480 frames (10 ms) longer than ffmpeg's
            // decode does.
            EXPECT_LE (longestQuiet (wav.buffer, first + (int) hostRate / 2, (int) (refSeconds * hostRate) - (int) hostRate),
                       longestQuiet (ref, refFirst + (int) hostRate / 2, (int) (refSeconds * hostRate) - (int) hostRate) + (int) hostRate / 100)
                << "a gap at the join";
        }

        // A track shorter than the run ends with its data: the sound stops where ffmpeg's
        // does, and the engine says it has ended within a few status lines after that.
        if (refSeconds < c.playSeconds - 0.5)
        {
            // Measuring from first to last audible sample compares the length of the sound itself,
            // whatever the delay before it.
            const auto last = lastSampleAbove (wav.buffer, 0, 0.01f);
            EXPECT_NEAR ((last - first) / hostRate, (lastSampleAbove (ref, 0, 0.01f) - refFirst) / hostRate, 0.02);

            int endedBlock = -1;

            for (const auto& line : statusLines (r.output))
            {
                if (intField (line, "ended") == 1)
                {
                    // Only the first line that reports the end counts, as later ones may repeat
                    // it.
                    endedBlock = intField (line, "block");
                    break;
                }
            }

            ASSERT_GE (endedBlock, 0) << "the track never ended";
            // Both terms are seconds of host output: block 290 is 290 * 512 / 48000 = 3.09 s.
            // Status lines come about 0.11 s apart, which the tolerance of 0.5 s has to cover.
            EXPECT_NEAR (endedBlock * hostBlock / hostRate - first / hostRate, refSeconds, 0.5) << "it played on after its data";
        }
    }
}
