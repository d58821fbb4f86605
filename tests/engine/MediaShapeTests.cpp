// Media shaped as people's files are (parts at other rates, short data, more than two
// channels, long VBR MP3s without a length header), played through the apple form's
// player and measured against ffmpeg's own decode of the same file.

#include "EngineTestSupport.h"
#include "NativeMediaPlayer_Apple.h"
#include "SingleDeckPlayer.h"
#include "AudioFrameIndex.h"

#include <cmath>
#include <vector>

using namespace EngineTest;

namespace
{
    constexpr double dawRate = 44100.0;
    constexpr int blockSize = 512;

    juce::File mediaFile (const juce::String& name) { return mediaFolder().getChildFile (name); }

    // ffmpeg with the arguments, writing the file once per run.
    juce::File ffmpegOnce (const juce::String& name, const juce::StringArray& arguments)
    {
        return MediaTools::ffmpegOnce (mediaFile (name), arguments);
    }

    struct Stereo
    {
        std::vector<float> left, right;
        size_t size() const { return left.size(); }
        double seconds() const { return (double) left.size() / dawRate; }
    };

    // ffmpeg's decode of a file: stereo (its standard downmix) float at the DAW rate.
    Stereo reference (const juce::File& file)
    {
        const auto raw = mediaFile (file.getFileNameWithoutExtension() + "-" + file.getFileExtension().substring (1) + ".ref.f32");
        std::vector<float> samples;
        EXPECT_TRUE (MediaTools::decodeStereo (file, dawRate, raw, samples)) << "ffmpeg's decode of " << file.getFullPathName();
        Stereo out;

        for (size_t i = 0; i + 1 < samples.size(); i += 2)
        {
            out.left.push_back (samples[i]);
            out.right.push_back (samples[i + 1]);
        }

        return out;
    }

    struct Played
    {
        Stereo audio;
        double lengthAtLoad = 0.0, lengthAtEnd = 0.0;
        double secondsUntilEnded = 0.0;   // of rendered audio
        bool ended = false;
    };

    // Gives a length learnt after loading a few seconds to come, as the pump's passes do
    // (none when expected is not a number).
    void waitForLength (NativeMediaPlayer_Apple& player, double expected)
    {
        for (int i = 0; i < 300 && std::isfinite (expected) && std::abs (player.getLengthSeconds() - expected) > 0.005; ++i)
        {
            juce::Thread::sleep (10);
            player.audio.refreshLength();
        }
    }

    // Loads the file, optionally moves to a time, and plays it to its end. lengthAtLoad is
    // the length before playing, once it is the expected one or a few seconds have passed.
    Played play (const juce::File& file, double expectedLength, double seekSeconds = -1.0, double maxSeconds = 120.0)
    {
        Played result;
        NativeMediaPlayer_Apple player;
        player.prepareToPlay (blockSize, dawRate);
        EXPECT_TRUE (player.loadFile (file.getFullPathName()));
        waitForLength (player, expectedLength);
        result.lengthAtLoad = player.getLengthSeconds();

        if (seekSeconds >= 0.0)
            player.setPosition ((float) (seekSeconds / player.getLengthSeconds()));

        player.play();
        juce::AudioBuffer<float> block (2, blockSize);
        int blocks = 0;

        for (; blocks < (int) (maxSeconds * dawRate / blockSize) && player.isPlaying(); ++blocks)
        {
            block.clear();
            player.render (juce::AudioSourceChannelInfo (&block, 0, blockSize));
            result.audio.left.insert (result.audio.left.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
            result.audio.right.insert (result.audio.right.end(), block.getReadPointer (1), block.getReadPointer (1) + blockSize);
        }

        result.secondsUntilEnded = blocks * blockSize / dawRate;
        result.lengthAtEnd = player.getLengthSeconds();
        result.ended = player.hasEnded();
        return result;
    }

    double lastSound (const std::vector<float>& s, float threshold = 0.02f)
    {
        for (auto i = s.size(); i-- > 0;)
            if (std::abs (s[i]) > threshold)
                return (double) i / dawRate;

        return 0.0;
    }

    double firstSound (const std::vector<float>& s, size_t from = 0, float threshold = 0.1f)
    {
        for (auto i = from; i < s.size(); ++i)
            if (std::abs (s[i]) > threshold)
                return (double) i / dawRate;

        return -1.0;
    }

    // The longest stretch, in seconds, between from and to where the signal stays quiet.
    double longestQuiet (const std::vector<float>& s, double from, double to, float threshold = 0.01f)
    {
        size_t run = 0, longest = 0;

        for (auto i = (size_t) (from * dawRate); i < (size_t) (to * dawRate) && i < s.size(); ++i)
        {
            run = std::abs (s[i]) < threshold ? run + 1 : 0;
            longest = std::max (longest, run);
        }

        return (double) longest / dawRate;
    }

    // Amplitude of one frequency over a stretch (a single-bin DFT).
    double toneLevel (const std::vector<float>& s, double from, double seconds, double frequency)
    {
        const auto start = juce::jmin (s.size(), (size_t) (from * dawRate));
        return MediaTools::toneLevel (s.data() + start, (int) (s.size() - start), (int) (seconds * dawRate), frequency, dawRate);
    }

    juce::String tone (double frequency, int rate, double seconds)
    {
        return "sine=frequency=" + juce::String (frequency) + ":sample_rate=" + juce::String (rate) + ":duration=" + juce::String (seconds);
    }
}

// A 44.1 kHz MP3 and a 48 kHz one joined byte for byte: both parts play, at their own
// pitch, with no gap at the join beyond ffmpeg's own, and the length covers both.
TEST (MediaShapes, AnMp3WhoseRateChangesMidFilePlaysOn)
{
    auto file = mediaFile ("joined-44-48.mp3");

    if (! file.existsAsFile())
    {
        const auto a = ffmpegOnce ("rate-part-44.mp3", { "-f", "lavfi", "-i", tone (440.0, 44100, 3.0), "-ac", "2", "-c:a", "libmp3lame", "-q:a", "4" });
        const auto b = ffmpegOnce ("rate-part-48.mp3", { "-f", "lavfi", "-i", tone (880.0, 48000, 3.0), "-ac", "2", "-c:a", "libmp3lame", "-q:a", "4" });
        MediaTools::joinBytes (file, a, b);
    }

    const auto ref = reference (file);
    const auto played = play (file, ref.seconds());
    ASSERT_TRUE (played.ended);
    ASSERT_GT (ref.seconds(), 5.9);
    EXPECT_NEAR (played.lengthAtLoad, ref.seconds(), 0.01);
    EXPECT_NEAR (played.lengthAtEnd, ref.seconds(), 0.01);
    EXPECT_NEAR (played.audio.seconds(), ref.seconds(), 0.02);

    EXPECT_NEAR (lastSound (played.audio.left), lastSound (ref.left), 0.01) << "the second part is missing or cut";
    EXPECT_NEAR (measureFrequency (played.audio.left.data() + (int) (1.0 * dawRate), (int) dawRate, dawRate), 440.0, 2.0);
    EXPECT_NEAR (measureFrequency (played.audio.left.data() + (int) (4.5 * dawRate), (int) dawRate, dawRate), 880.0, 4.0);
    EXPECT_NEAR (toneLevel (played.audio.left, 4.5, 1.0, 880.0), toneLevel (ref.left, 4.5, 1.0, 880.0), 0.01);
    EXPECT_LE (longestQuiet (played.audio.left, 0.5, 5.5), longestQuiet (ref.left, 0.5, 5.5) + 0.01) << "a gap at the join";
}

// A WAV whose data chunk claims 6 s while the file holds 3 s: the length is 3 s from the
// start, and the player ends when the data does.
TEST (MediaShapes, AWavWithShortDataEndsWithItsData)
{
    auto file = mediaFile ("short-data.wav");

    if (! file.existsAsFile())
    {
        const auto whole = ffmpegOnce ("short-data-whole.wav", { "-f", "lavfi", "-i", tone (1000.0, 44100, 6.0), "-ac", "2", "-c:a", "pcm_s16le" });
        // The header, then the first 3 s of the data.
        MediaTools::copyFirstBytes (file, whole, (size_t) whole.getSize() - (size_t) (3 * 44100 * 4));
    }

    const auto ref = reference (file);
    ASSERT_NEAR (ref.seconds(), 3.0, 0.001);

    const auto played = play (file, std::nan (""));
    EXPECT_NEAR (played.lengthAtLoad, ref.seconds(), 0.01);
    EXPECT_TRUE (played.ended);
    EXPECT_NEAR (played.secondsUntilEnded, ref.seconds(), 0.02) << "the player stayed playing after the data";
    EXPECT_NEAR (lastSound (played.audio.left), lastSound (ref.left), 0.01);
    EXPECT_NEAR (toneLevel (played.audio.left, 1.0, 1.0, 1000.0), toneLevel (ref.left, 1.0, 1.0, 1000.0), 0.005);
}

// Six channels with a tone of their own each: every container gives the same stereo mix,
// the one ffmpeg's own downmix gives (centre and surrounds included, LFE left out).
TEST (MediaShapes, MultichannelSourcesAreDownmixedAlikeInEveryReader)
{
    const double frequencies[] = { 300.0, 500.0, 700.0, 100.0, 1100.0, 1300.0 };   // FL FR FC LFE BL BR
    juce::StringArray parts;

    for (auto f : frequencies)
        parts.add ("0.1*sin(2*PI*" + juce::String (f) + "*t)");

    const auto source = "aevalsrc=" + parts.joinIntoString ("|") + ":s=44100:c=5.1:d=3";
    const juce::File files[] = {
        ffmpegOnce ("six.wav", { "-f", "lavfi", "-i", source, "-c:a", "pcm_s16le" }),
        ffmpegOnce ("six.flac", { "-f", "lavfi", "-i", source, "-c:a", "flac" }),
        ffmpegOnce ("six.ogg", { "-f", "lavfi", "-i", source, "-c:a", "libvorbis", "-q:a", "8" }),
        ffmpegOnce ("six.m4a", { "-f", "lavfi", "-i", source, "-c:a", "aac", "-b:a", "384k" }),
    };

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        ASSERT_TRUE (file.existsAsFile());

       #if defined (__SANITIZE_ADDRESS__)
        // JUCE's FLAC reader shifts negative samples left, which UBSan reports.
        if (file.hasFileExtension ("flac"))
            continue;
       #endif

        const auto ref = reference (file);
        const auto played = play (file, std::nan (""));
        EXPECT_NEAR (played.audio.seconds(), ref.seconds(), 0.03);

        for (auto f : frequencies)
        {
            SCOPED_TRACE (f);
            EXPECT_NEAR (toneLevel (played.audio.left, 1.0, 1.0, f), toneLevel (ref.left, 1.0, 1.0, f), 0.003);
            EXPECT_NEAR (toneLevel (played.audio.right, 1.0, 1.0, f), toneLevel (ref.right, 1.0, 1.0, f), 0.003);
        }

        // The centre is in both sides, at 3 dB down.
        EXPECT_NEAR (toneLevel (played.audio.left, 1.0, 1.0, 700.0), 0.1 * std::sqrt (0.5), 0.005);
    }
}

namespace
{
    // Noise for three seconds, then a short beep every second, 20 Hz higher each second:
    // a variable bit rate stream without a length header whose first frames are far
    // denser than the rest, so that a length and seeks from their bit rate are far off.
    const juce::String sparseSource = "aevalsrc=if(lt(t\\,3)\\,0.5*(random(0)*2-1)\\,if(lt(mod(t\\,1)\\,0.05)\\,0.5*sin(2*PI*(500+20*floor(t))*t)\\,0)):s=44100:d=90";

    juce::File sparseVbrMp3()
    {
        return ffmpegOnce ("sparse-vbr-no-xing.mp3", { "-f", "lavfi", "-i", sparseSource, "-ac", "1", "-c:a", "libmp3lame", "-q:a", "6", "-write_xing", "0" });
    }

    juce::File sparseAdts()
    {
        return ffmpegOnce ("sparse.aac", { "-f", "lavfi", "-i", sparseSource, "-ac", "1", "-c:a", "aac", "-q:a", "1", "-f", "adts" });
    }
}

// The length comes from the frames themselves, soon after loading, before any playing;
// a seek lands where ffmpeg's decode has that time.
TEST (MediaShapes, LongStreamsWithAnEstimatedLengthLearnItAndSeekExactly)
{
    for (const auto& file : { sparseVbrMp3(), sparseAdts() })
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        ASSERT_TRUE (file.existsAsFile());
        const auto ref = reference (file);
        ASSERT_NEAR (ref.seconds(), 90.0, 0.1);

        {
            TestSession session;
            ASSERT_TRUE (session.ok);
            SingleDeckPlayer deck;
            ASSERT_TRUE (deck.load (file.getFullPathName(), 1.0f, 1.0f));
            juce::AudioBuffer<float> block (2, blockSize);

            for (int i = 0; i < 500 && std::abs ((double) deck.durationMs() - ref.seconds() * 1000.0) > 10.0; ++i)
            {
                deck.pumpAudio (session.shm, block);
                juce::Thread::sleep (10);
            }

            EXPECT_NEAR ((double) deck.durationMs(), ref.seconds() * 1000.0, 10.0) << "the length stayed the estimate";
        }

        for (auto target : { 20.3, 61.6, 88.2 })
        {
            SCOPED_TRACE (target);
            NativeMediaPlayer_Apple player;
            player.prepareToPlay (blockSize, dawRate);
            ASSERT_TRUE (player.loadFile (file.getFullPathName()));
            waitForLength (player, ref.seconds());

            player.setPosition ((float) (target / player.getLengthSeconds()));
            player.play();

            std::vector<float> heard;
            juce::AudioBuffer<float> block (2, blockSize);

            for (int i = 0; i < 200 && player.isPlaying(); ++i)
            {
                block.clear();
                player.render (juce::AudioSourceChannelInfo (&block, 0, blockSize));
                heard.insert (heard.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
            }

            // The first beep after the target, against where ffmpeg's decode has it; its pitch
            // tells which second it is.
            const auto expected = firstSound (ref.left, (size_t) (target * dawRate)) - target;
            ASSERT_GT (expected, 0.0);
            const auto onset = firstSound (heard);
            EXPECT_NEAR (onset, expected, 0.01) << "the seek landed elsewhere";

            const auto beep = (int) (0.04 * dawRate);
            ASSERT_GT (onset, 0.0);
            ASSERT_LT ((size_t) (onset * dawRate) + (size_t) beep, heard.size());
            EXPECT_NEAR (measureFrequency (heard.data() + (int) (onset * dawRate), beep, dawRate),
                         measureFrequency (ref.left.data() + (int) ((target + expected) * dawRate), beep, dawRate), 5.0);
            EXPECT_NEAR ((double) player.getPosition() * player.getLengthSeconds(), target + (double) heard.size() / dawRate, 0.05);
        }
    }
}

// The frame index finds the frames ffmpeg's demuxer finds, at the same bytes; a cut copy
// gives the same frames up to the cut, and bytes that are no stream give no index.
TEST (MediaShapes, TheFrameIndexFindsTheFramesFfmpegFinds)
{
    struct Case { juce::File file; AudioFrameIndex::Kind kind; int samplesPerFrame; };
    const Case cases[] = { { sparseVbrMp3(), AudioFrameIndex::Kind::mpegAudio, 1152 },
                           { sparseAdts(), AudioFrameIndex::Kind::adts, 1024 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName().toStdString());
        const auto packets = mediaFile (c.file.getFileName() + "-packets.csv");
        ASSERT_TRUE (run ({ "/bin/sh", "-c", "ffprobe -v error -select_streams a -show_entries packet=pos -of csv=p=0 \""
                                                 + c.file.getFullPathName() + "\" > \"" + packets.getFullPathName() + "\"" }));

        juce::StringArray positions;
        positions.addLines (packets.loadFileAsString().trim());
        const auto index = AudioFrameIndex::build (c.file, c.kind);
        ASSERT_NE (index, nullptr);
        ASSERT_EQ (index->getNumFrames(), positions.size());

        for (int i = 0; i < positions.size(); i += 97)
            EXPECT_EQ (index->positionOfFrame (i), positions[i].getLargeIntValue()) << i;

        const auto frameSeconds = c.samplesPerFrame / 44100.0;
        EXPECT_NEAR (index->getTotalSeconds(), positions.size() * frameSeconds, 1e-9);
        EXPECT_EQ (index->getDeclaredFrames(), -1);
        EXPECT_NEAR (index->timeOfFrameAt (index->positionOfFrame (1000)), 1000 * frameSeconds, 1e-9);
        EXPECT_TRUE (std::isnan (index->timeOfFrameAt (index->positionOfFrame (1000) + 1)));
        EXPECT_EQ (index->positionForTime (1000 * frameSeconds + 0.001, 4), index->positionOfFrame (996));

        juce::MemoryBlock data;
        c.file.loadFileAsData (data);
        const auto* bytes = static_cast<const juce::uint8*> (data.getData());
        const auto cut = AudioFrameIndex::build (bytes, data.getSize() / 2, c.kind);
        ASSERT_NE (cut, nullptr);
        EXPECT_LT (cut->getNumFrames(), index->getNumFrames());
        EXPECT_GT (cut->getNumFrames(), 0);
        EXPECT_EQ (cut->positionOfFrame (cut->getNumFrames() - 1), index->positionOfFrame (cut->getNumFrames() - 1));

        juce::MemoryBlock noise (256 * 1024);
        juce::Random random (77);

        for (size_t i = 0; i < noise.getSize(); ++i)
            static_cast<juce::uint8*> (noise.getData())[i] = (juce::uint8) random.nextInt (256);

        const auto fromNoise = AudioFrameIndex::build (static_cast<const juce::uint8*> (noise.getData()), noise.getSize(), c.kind);
        EXPECT_TRUE (fromNoise == nullptr || fromNoise->getNumFrames() < 10);
    }
}
