// Files whose header tells a wrong length: each plays to the real end of its data and
// reports the real length by then; an MP3 starts with its first real sample.

#include "EngineTestSupport.h"
#include "NativeMediaPlayer_Apple.h"

using namespace EngineTest;

namespace
{
    constexpr double dawRate = 44100.0;

    // A file written by ffmpeg from a lavfi source, once per run.
    juce::File encode (const juce::String& fileName, const juce::String& source, const juce::StringArray& options)
    {
        juce::StringArray arguments { "-f", "lavfi", "-i", source, "-ac", "2" };
        arguments.addArray (options);
        return MediaTools::ffmpegOnce (mediaFolder().getChildFile (fileName), arguments);
    }

    juce::String tone (double frequency, double seconds)
    {
        return "sine=frequency=" + juce::String (frequency) + ":sample_rate=44100:duration=" + juce::String (seconds);
    }

    // Two MP3s joined end to end, as simple tools join them: the bytes of one after the other.
    juce::File joinedMp3()
    {
        auto file = mediaFolder().getChildFile ("joined.mp3");

        if (! file.existsAsFile())
        {
            const auto a = encode ("part-a.mp3", tone (440.0, 3.0), { "-c:a", "libmp3lame", "-q:a", "4" });
            const auto b = encode ("part-b.mp3", tone (880.0, 3.0), { "-c:a", "libmp3lame", "-q:a", "4" });
            MediaTools::joinBytes (file, a, b);
        }

        return file;
    }

    struct Played
    {
        std::vector<float> left;
        double lengthAtEnd = 0.0;
        float positionAtEnd = 0.0f;
        bool ended = false;
    };

    Played playToEnd (const juce::File& file)
    {
        Played result;
        NativeMediaPlayer_Apple player;
        player.prepareToPlay (512, dawRate);
        EXPECT_TRUE (player.loadFile (file.getFullPathName()));
        player.play();

        juce::AudioBuffer<float> block (2, 512);

        for (int i = 0; i < 2000 && player.isPlaying(); ++i)
        {
            block.clear();
            player.render (juce::AudioSourceChannelInfo (&block, 0, 512));
            result.left.insert (result.left.end(), block.getReadPointer (0), block.getReadPointer (0) + 512);
        }

        result.lengthAtEnd = player.getLengthSeconds();
        result.positionAtEnd = player.getPosition();
        result.ended = player.hasEnded();
        return result;
    }

    double lastSoundSeconds (const std::vector<float>& samples, float threshold)
    {
        for (auto i = samples.size(); i-- > 0;)
            if (std::abs (samples[i]) > threshold)
                return (double) i / dawRate;

        return 0.0;
    }

    double firstSoundSeconds (const std::vector<float>& samples, float threshold)
    {
        for (size_t i = 0; i < samples.size(); ++i)
            if (std::abs (samples[i]) > threshold)
                return (double) i / dawRate;

        return -1.0;
    }
}

TEST (MediaLength, FilesWithAWrongHeaderLengthPlayToTheEndOfTheirDataAndReportIt)
{
    struct Case { const char* name; juce::File file; double seconds; double frequencyAtEnd; };
    const Case cases[] = {
        { "VBR MP3 without a Xing header",
          encode ("vbr-no-xing.mp3", tone (1000.0, 10.0), { "-c:a", "libmp3lame", "-q:a", "4", "-write_xing", "0" }), 10.0, 1000.0 },
        { "two MP3s joined end to end", joinedMp3(), 6.0, 880.0 },
        // A noisy second in the middle makes the bit-rate estimate of the length too long.
        { "ADTS AAC", encode ("tone.aac", "aevalsrc=if(between(t\\,2\\,3)\\,0.5*(random(0)*2-1)\\,0.125*sin(2*PI*1000*t)):s=44100:d=4",
                              { "-c:a", "aac", "-b:a", "128k", "-f", "adts" }), 4.0, 1000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (c.file.existsAsFile());

        const auto played = playToEnd (c.file);
        EXPECT_TRUE (played.ended);
        ASSERT_GT (played.left.size(), (size_t) dawRate);

        // The encoders' start and end padding add up to a few hundredths of a second.
        EXPECT_NEAR (lastSoundSeconds (played.left, 0.05f), c.seconds, 0.08) << "the audio stopped early or ran on";
        EXPECT_NEAR (played.lengthAtEnd, c.seconds, 0.08);
        EXPECT_FLOAT_EQ (played.positionAtEnd, 1.0f);

        // The last half second is the file's own tone, not padding.
        const auto end = (int) (lastSoundSeconds (played.left, 0.05f) * dawRate);
        ASSERT_GT (end, (int) dawRate);
        EXPECT_NEAR (measureFrequency (played.left.data() + end - (int) dawRate / 2, (int) dawRate / 2 - 64, dawRate),
                     c.frequencyAtEnd, c.frequencyAtEnd * 0.01);
    }
}

TEST (MediaLength, AnMp3StartsWithItsFirstRealSample)
{
    // Half a second of silence, then a tone: its first sample must come at 0.5 s, not an
    // encoder delay (about 25 ms) later.
    const auto file = encode ("onset.mp3", "aevalsrc=if(gte(t\\,0.5)\\,0.5*sin(2*PI*1000*t)\\,0):s=44100:d=2",
                              { "-c:a", "libmp3lame", "-b:a", "192k" });
    ASSERT_TRUE (file.existsAsFile());

    const auto played = playToEnd (file);
    EXPECT_NEAR (firstSoundSeconds (played.left, 0.25f), 0.5, 0.003);
    EXPECT_NEAR (played.lengthAtEnd, 2.0, 0.03);
}
