/*
 * Checks how AVAssetAudioStream opens a media file, delivers its audio as separate left and right
 * floats, seeks in it, and what it reports when it refuses a file. Most tests get a file from the
 * MediaFixtures helpers, open it at a chosen rate, drain it with readAll and then judge the
 * samples by count, pitch and level. A read that returns fewer frames than asked for marks the end
 * of the track, and readAll depends on that. One test needs no file and hands raw byte counts to
 * copySampleBuffer.
 */
#include "AVAssetAudioStream.h"
#include "AssetReader.h"
#include "MediaFixtures.h"

#include <cmath>
#include <vector>

using namespace MediaFixtures;

namespace
{
    struct Decoded
    {
        std::vector<float> left, right;
    };

    // Reads the stream to its end in blocks of the given size.
    Decoded readAll (AVAssetAudioStream& stream, int block = 512)
    {
        Decoded out;
        std::vector<float> l ((size_t) block), r ((size_t) block);

        for (;;)
        {
            const auto got = stream.read (l.data(), r.data(), block);
            out.left.insert (out.left.end(), l.begin(), l.begin() + got);
            out.right.insert (out.right.end(), r.begin(), r.begin() + got);

            // A short block is the only way out of the loop. When the track is an exact multiple
            // of the block, one more read has to return 0: 1024 frames in blocks of 512 come as
            // 512, 512, 0.
            if (got < block)
                return out;
        }
    }

    // Counts steps from below zero to zero or above, which a clean tone makes once per cycle. The
    // run -0.1, 0, 0.1 counts once, because zero belongs to the upper side. Starting at from + 1
    // keeps the left neighbour inside the window.
    int upwardZeroCrossings (const std::vector<float>& s, size_t from, size_t count)
    {
        int n = 0;

        for (size_t i = from + 1; i < from + count && i < s.size(); ++i)
            if (s[i - 1] < 0.0f && s[i] >= 0.0f)
                ++n;

        return n;
    }

    // Largest absolute value in the window, cut off at the end of the data. A window wholly past
    // the end gives 0, so a stream that is too short fails the level checks instead of being read
    // out of bounds.
    float peak (const std::vector<float>& s, size_t from, size_t count)
    {
        float p = 0.0f;

        for (size_t i = from; i < from + count && i < s.size(); ++i)
            p = std::max (p, std::abs (s[i]));

        return p;
    }
}

struct ContainerCase
{
    const char* name;
    // Keep it a whole number: it is cast to a frame count in the test and to an integer in the
    // test's name.
    double rate;
};

class AVAssetAudioStreamContainers : public ::testing::TestWithParam<ContainerCase> {};

// Each container opens at the requested rate and delivers the whole tone in both channels.
TEST_P (AVAssetAudioStreamContainers, OpensAndReadsTheWholeTrackAtTheRequestedRate)
{
    const auto param = GetParam();
    const auto file = audioVideo (param.name);
    AVAssetAudioStream stream;

    ASSERT_TRUE (stream.open (file.getFullPathName(), param.rate));
    EXPECT_EQ (stream.getSampleRate(), param.rate);
    EXPECT_TRUE (stream.hasVideo);
    EXPECT_NEAR (stream.getLengthSeconds(), 2.0, 0.1);

    const auto all = readAll (stream);
    const auto seconds = (double) all.left.size() / param.rate;
    EXPECT_NEAR (seconds, 2.0, 0.06);

    // One second from the middle: 1000 cycles of lavfi's 1/8 tone spread over two channels.
    const auto oneSecond = (size_t) param.rate;
    EXPECT_NEAR (upwardZeroCrossings (all.left, oneSecond / 2, oneSecond), 1000, 2);
    // The level expected in each channel is about 0.088, give or take 0.01.
    EXPECT_NEAR (peak (all.left, oneSecond / 2, oneSecond), 0.125f * 0.7071f, 0.01f);
    EXPECT_NEAR (peak (all.right, oneSecond / 2, oneSecond), 0.125f * 0.7071f, 0.01f);

    // The end stays the end.
    float l[16], r[16];
    EXPECT_EQ (stream.read (l, r, 16), 0);
}

INSTANTIATE_TEST_SUITE_P (Formats, AVAssetAudioStreamContainers,
                          ::testing::Values (ContainerCase { "tone.mp4", 48000.0 },
                                             ContainerCase { "tone.mov", 44100.0 },
                                             ContainerCase { "tone.m4v", 96000.0 },
                                             ContainerCase { "TONE.MOV", 22050.0 }),
                          [] (const auto& testInfo)
                          {
                              // GoogleTest allows only letters, digits and underscores here, so
                              // the dot is replaced: tone.mp4 at 48000 becomes tone_mp4_48000.
                              return juce::String (testInfo.param.name).replaceCharacter ('.', '_').toStdString()
                                   + "_" + std::to_string ((int) testInfo.param.rate);
                          });

TEST (AVAssetAudioStream, SeeksToTheStartTheMiddleAndTheEnd)
{
    const auto file = audioVideo ("seek.mp4", 3.0);
    const auto rate = 48000.0;

    AVAssetAudioStream fresh;
    ASSERT_TRUE (fresh.open (file.getFullPathName(), rate));
    const auto reference = readAll (fresh);

    AVAssetAudioStream stream;
    ASSERT_TRUE (stream.open (file.getFullPathName(), rate));
    std::vector<float> l (4800), r (4800);
    // Moves 0.1 s into the track, so that the seek to 0 really has to go back.
    ASSERT_EQ (stream.read (l.data(), r.data(), 4800), 4800);

    // Back to 0: the same samples again.
    ASSERT_TRUE (stream.seek (0.0));
    const auto again = readAll (stream);
    ASSERT_EQ (again.left.size(), reference.left.size());
    EXPECT_EQ (again.left, reference.left);

    // The middle: what is left is the rest of the track, in phase with it once the
    // decoder has settled.
    ASSERT_TRUE (stream.seek (1.5));
    const auto rest = readAll (stream);
    const auto offset = (size_t) (1.5 * rate);
    EXPECT_NEAR ((double) rest.left.size(), (double) (reference.left.size() - offset), 0.01 * rate);

    float worst = 0.0f;
    // Skips the first 4096 frames after the seek, then compares 0.1 s with the reference from
    // frame 72000 on. The limit of 0.01 is tight: at this level and pitch, a shift of a single
    // sample already differs by up to about 0.0116.
    for (size_t i = 4096; i < 4096 + 4800 && i < rest.left.size(); ++i)
        worst = std::max (worst, std::abs (rest.left[i] - reference.left[offset + i]));
    EXPECT_LT (worst, 0.01f);

    // The end, and past it: no frames.
    stream.seek (stream.getLengthSeconds());
    EXPECT_EQ (stream.read (l.data(), r.data(), 480), 0);
    EXPECT_EQ (stream.read (l.data(), r.data(), 480), 0);
    stream.seek (stream.getLengthSeconds() + 10.0);
    EXPECT_EQ (stream.read (l.data(), r.data(), 480), 0);

    // A later seek brings the audio back.
    ASSERT_TRUE (stream.seek (2.0));
    EXPECT_EQ (stream.read (l.data(), r.data(), 480), 480);
}

TEST (AVAssetAudioStream, ReadOfNoFramesChangesNothing)
{
    AVAssetAudioStream stream;
    ASSERT_TRUE (stream.open (audioVideo ("tone.mp4").getFullPathName(), 48000.0));

    float l[8] = {}, r[8] = {};
    EXPECT_EQ (stream.read (l, r, 0), 0);
    EXPECT_EQ (stream.read (l, r, -5), 0);
    // Still the full two seconds, so neither the zero nor the negative count moved the read
    // position.
    EXPECT_NEAR ((double) readAll (stream).left.size() / 48000.0, 2.0, 0.06);
}

TEST (AVAssetAudioStream, SampleBuffersGiveTheirWholeFramesOnly)
{
    const float samples[] = { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f };
    // Reused for each case, so its size has to shrink as well as grow: 5, 4, 3, 1, 0 and 1 floats.
    std::vector<float> chunk;

    struct Case { size_t bytes; int frames; };

    // A frame is two floats, 8 bytes. 20 bytes hold five floats, hence 2 frames and one float
    // over; 7 bytes hold one whole float and no frame.
    for (const auto c : { Case { 20, 2 }, Case { 16, 2 }, Case { 12, 1 }, Case { 4, 0 }, Case { 0, 0 }, Case { 7, 0 } })
    {
        SampleBuffer buffer { samples, c.bytes };
        EXPECT_EQ (AVAssetAudioStream::copySampleBuffer (buffer, chunk), c.frames) << c.bytes << " bytes";
        EXPECT_EQ (chunk.size(), c.bytes / 4);
    }

    SampleBuffer odd { samples, 20 };
    AVAssetAudioStream::copySampleBuffer (odd, chunk);
    // The fifth float is copied although it belongs to no whole frame; only the returned count
    // leaves it out.
    EXPECT_EQ (chunk, std::vector<float> (samples, samples + 5));
}

// Files that must not open: what open leaves behind is what the player's silent
// fall-back reads.
struct RefusedCase
{
    const char* name;
    // Called inside the loop, so each file is made under its own trace. Some of these lambdas hold
    // source by reference and must not outlive the test body.
    std::function<juce::File()> make;
    bool hasVideo;
    double lengthSeconds;
};

TEST (AVAssetAudioStream, RefusesWhatItCannotPlayAndReportsWhatItFound)
{
    const auto source = audioVideo ("tone.mp4");

    const RefusedCase cases[] = {
        { "no audio track, 12.5 s of video", []
          {
              return make ("silent.mp4", [] (const juce::File& f)
              { return ffmpeg ("-f lavfi -i testsrc2=size=160x120:rate=25:duration=12.5" + x264() + "-g 25 -an", f); });
          }, true, 12.5 },
        { "indefinite duration", [&]
          {
              // Written through a pipe, where ffmpeg cannot go back to fill in the duration, so
              // the length is expected to be 0 although there is video.
              return make ("stream.mkv", [&] (const juce::File& f)
              { return ffmpeg ("-i \"" + source.getFullPathName() + "\" -c copy -f matroska pipe:1 >", f); });
          }, true, 0.0 },
        { "zero duration", []
          {
              return make ("empty.m4a", [] (const juce::File& f)
              { return ffmpeg ("-f lavfi -i anullsrc=r=44100 -frames:a 0 -c:a aac", f); });
          }, false, 0.0 },
        { "garbage", [] { return garbage ("garbage.mp4"); }, false, 0.0 },
        { "truncated before the index", [&] { return truncated (source, "cut.mp4", 0.5); }, false, 0.0 },
        { "missing file", [] { return folder().getChildFile ("nothing-here.mp4"); }, false, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AVAssetAudioStream stream;
        EXPECT_FALSE (stream.open (c.make().getFullPathName(), 32000.0));
        // The requested rate is kept even though open failed.
        EXPECT_EQ (stream.sampleRate, 32000.0);
        EXPECT_EQ (stream.hasVideo, c.hasVideo);
        EXPECT_NEAR (stream.lengthSeconds, c.lengthSeconds, 0.05);

        float l[64], r[64];
        EXPECT_EQ (stream.read (l, r, 64), 0);
        stream.seek (0.5);
    }
}

TEST (AVAssetAudioStream, TruncatedAudioEndsWhereTheDataEnds)
{
    // With faststart the index comes before the media data and survives the cut. The file
    // therefore opens and still reports 4 s, while the audio has to run out earlier.
    const auto complete = make ("faststart.mp4", [] (const juce::File& f)
    {
        return ffmpeg ("-f lavfi -i testsrc2=size=320x240:rate=25:duration=4 -f lavfi -i sine=frequency=1000:sample_rate=44100:duration=4"
                       + x264() + "-g 25 -c:a aac -ac 2 -movflags +faststart", f);
    });
    const auto cut = truncated (complete, "faststart-cut.mp4", 0.5);

    AVAssetAudioStream stream;
    ASSERT_TRUE (stream.open (cut.getFullPathName(), 44100.0));
    EXPECT_NEAR (stream.getLengthSeconds(), 4.0, 0.1);

    const auto all = readAll (stream);
    EXPECT_GT (all.left.size(), 0u);
    EXPECT_LT ((double) all.left.size() / 44100.0, 3.9);
}

TEST (AVAssetAudioStream, AudioOnlyFileHasNoVideo)
{
    const auto file = make ("tone.m4a", [] (const juce::File& f)
    { return ffmpeg ("-f lavfi -i sine=frequency=1000:sample_rate=48000:duration=1 -c:a aac -ac 1", f); });

    AVAssetAudioStream stream;
    ASSERT_TRUE (stream.open (file.getFullPathName(), 48000.0));
    EXPECT_FALSE (stream.hasVideo);

    // A mono track comes out on both channels at its own level (lavfi's sine peaks at 1/8).
    const auto all = readAll (stream);
    // The level window below covers frames 12000 to 23999, so it needs this many.
    ASSERT_GT (all.left.size(), 24000u);
    // The tolerance excludes 0.088, the level each channel has in the two-channel files above.
    EXPECT_NEAR (peak (all.left, 12000, 12000), 0.125f, 0.015f);
    EXPECT_EQ (all.left, all.right);
}
