/*
 * Checks how VideoFrameExtractor keeps a player in step with an audio position, using no media and
 * no real time. A test sets the host clock and the player's time, rate and picture by hand, calls
 * followAudio or getFrame, then reads what the player recorded. In the Follower fixture the
 * extractor owns the player, so the raw pointer the test keeps is valid only while the extractor
 * lives. Nothing runs by itself: the player's time changes only when a test writes it or a seek
 * sets it.
 */
#include "VideoFrameExtractor.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    struct TestClock final : HostClock
    {
        // Starts at the 1000 s that itemTimeForHostTime subtracts, so an untouched clock maps to
        // item time 0.
        double time = 1000.0;
        double now() const override { return time; }
    };

    struct TestPixels final : PixelBuffer
    {
        int w, h, stride;
        std::vector<juce::uint8> bytes;

        TestPixels (int width, int height, int rowBytes, juce::uint8 seed)
            : w (width), h (height), stride (rowBytes), bytes ((size_t) (rowBytes * height))
        {
            // Every fourth byte is alpha, held at 255 so that premultiplied and plain colour
            // values are equal. With seed 1 the first pixel is 1, 8, 15, 255.
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = (i % 4 == 3) ? 255 : (juce::uint8) (seed + i * 7);
        }

        int getWidth() const noexcept override { return w; }
        int getHeight() const noexcept override { return h; }
        int getBytesPerRow() const noexcept override { return stride; }
        const juce::uint8* getBaseAddress() const noexcept override { return bytes.data(); }
    };

    // A player whose clock and pictures the test sets; it records what the follower asks.
    struct TestPlayer final : VideoPlayer, VideoPlayerOutput
    {
        PlayerItemStatus status = PlayerItemStatus::readyToPlay;
        double time = 0.0;
        float rate = 0.0f;
        std::vector<double> seeks;
        std::vector<float> rates;
        int pauses = 0;
        std::shared_ptr<TestPixels> picture;
        // Stands for one picture: copyPixelBufferForItemTime clears it, and later queries answer
        // false until a test sets it again.
        bool newPicture = false;
        std::vector<double> askedTimes;

        PlayerItemStatus getItemStatus() const override { return status; }
        ItemTime getCurrentTime() const override { return { time, true }; }
        float getRate() const override { return rate; }
        // Records a repeated value too, so rates.size() counts calls rather than changes.
        void setRate (float r) override { rate = r; rates.push_back (r); }
        void pause() override { rate = 0.0f; ++pauses; }
        // Lands at once, so drift read again after a seek to the audio's time would be zero.
        void seekToTimeExactly (double t) override { time = t; seeks.push_back (t); }
        VideoPlayerOutput& getVideoOutput() override { return *this; }

        ItemTime itemTimeForHostTime (double host) override { return { host - 1000.0, true }; }
        bool hasNewPixelBufferForItemTime (ItemTime t) override { askedTimes.push_back (t.seconds); return newPicture; }
        PixelBufferRef copyPixelBufferForItemTime (ItemTime, ItemTime*) override { newPicture = false; return picture; }
    };

    // The clock is declared before the extractor and so outlives it, since members are destroyed
    // in reverse order. Tests move this clock between calls.
    struct Follower
    {
        TestClock clock;
        TestPlayer* player;
        std::unique_ptr<VideoFrameExtractor> extractor;

        Follower()
        {
            auto p = std::make_unique<TestPlayer>();
            // Must come before the move below, which leaves p null.
            player = p.get();
            extractor = std::make_unique<VideoFrameExtractor> (std::move (p), clock);
        }
    };
}

struct PlayingCase
{
    const char* name;
    double pictureTime;   // the audio is at 10 s
    float engineRate;
    float playerRate;     // before the call
    float expectedRate;   // after the call
    bool seeks;
};

// While playing: the rate nudge and the large-drift seek, with the last seek long ago.
TEST (VideoFrameFollower, PlayingFollowsTheAudioByTheTable)
{
    // The nudged rates fit engine rate times (1 + half the drift), with the correction limited to
    // 0.08 either way: 0.1 s behind at 1.5 gives 1.5 * 1.05 = 1.575, while 0.5 s behind would give
    // 1.25 and is held at 1.08. The seek rows still expect 1.08 and 0.92, so the rate has to come
    // from the drift measured before the seek. In the last row the target is 1.05, only 0.003 from
    // the current 1.047.
    const PlayingCase cases[] = {
        { "0.02 s behind: stays at 1.0",        9.98,  1.0f, 1.0f,  1.0f,  false },
        { "0.1 s behind: 1.05",                 9.9,   1.0f, 1.0f,  1.05f, false },
        { "0.1 s ahead: 0.95",                  10.1,  1.0f, 1.0f,  0.95f, false },
        { "0.5 s behind: seek and 1.08",        9.5,   1.0f, 1.0f,  1.08f, true },
        { "0.5 s ahead: seek and 0.92",         10.5,  1.0f, 1.0f,  0.92f, true },
        { "in step at engine rate 0.5",         10.0,  0.5f, 1.0f,  0.5f,  false },
        { "0.1 s behind at engine rate 1.5",    9.9,   1.5f, 1.0f,  1.575f, false },
        { "first start from rate 0",            10.0,  1.0f, 0.0f,  1.0f,  false },
        { "within 0.005 of the target: kept",   9.9,   1.0f, 1.047f, 1.047f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new follower for each row, so that neither the last seek time nor the recorded calls
        // carry over.
        Follower f;
        f.player->time = c.pictureTime;
        f.player->rate = c.playerRate;

        f.extractor->followAudio (10.0, true, c.engineRate);

        EXPECT_NEAR (f.player->rate, c.expectedRate, 1.0e-4);
        // Exact comparison works because both values are literals of the same row; equal ones mean
        // setRate must not be called at all.
        EXPECT_EQ (f.player->rates.size(), c.playerRate == c.expectedRate ? 0u : 1u);
        EXPECT_EQ (f.player->pauses, 0);

        if (c.seeks)
        {
            ASSERT_EQ (f.player->seeks.size(), 1u);
            EXPECT_EQ (f.player->seeks[0], 10.0);
            EXPECT_EQ (f.extractor->lastSeekHostTime, f.clock.time);
        }
        else
        {
            EXPECT_TRUE (f.player->seeks.empty());
        }
    }
}

struct StartCase
{
    const char* name;
    double pictureTime;   // the audio is at 0.07 s
    float playerRate;     // before the call
    bool seeks;
    float expectedRate;
};

// A player started from rest is first set to the audio's time, so that it does not run
// behind inside the dead band; a running player is only nudged.
TEST (VideoFrameFollower, APlayerStartedFromRestStartsAtTheAudioTime)
{
    // After a start seek the plain engine rate is expected, not a nudge: 0.07 s behind gives 1.0
    // from rest but 1 + 0.035 = 1.035 when running. The 0.003 s row shows that a tiny offset is
    // not worth a seek.
    const StartCase cases[] = {
        { "at rest, 0.07 s behind: seek, engine rate",   0.0,   0.0f, true,  1.0f },
        { "at rest, 0.02 s ahead: seek, engine rate",    0.09,  0.0f, true,  1.0f },
        { "at rest, 0.003 s behind: no seek",            0.067, 0.0f, false, 1.0f },
        { "running, 0.02 s behind: no seek",             0.05,  1.0f, false, 1.0f },
        { "running, 0.07 s behind: nudged",              0.0,   1.0f, false, 1.035f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Follower f;
        f.extractor->lastSeekHostTime = f.clock.time - 0.1;   // a seek just before does not hold it back
        f.player->time = c.pictureTime;
        f.player->rate = c.playerRate;

        f.extractor->followAudio (0.07, true, 1.0f);

        EXPECT_NEAR (f.player->rate, c.expectedRate, 1.0e-4);

        if (c.seeks)
        {
            ASSERT_EQ (f.player->seeks.size(), 1u);
            EXPECT_EQ (f.player->seeks[0], 0.07);
        }
        else
        {
            EXPECT_TRUE (f.player->seeks.empty());
        }
    }
}

TEST (VideoFrameFollower, PlayingSeeksAtMostOncePerSecond)
{
    Follower f;
    // Two seconds back, so the first call is free to seek.
    f.extractor->lastSeekHostTime = f.clock.time - 2.0;
    f.player->rate = 1.0f;
    f.player->time = 9.5;

    f.extractor->followAudio (10.0, true, 1.0f);
    ASSERT_EQ (f.player->seeks.size(), 1u);
    EXPECT_NEAR (f.player->rate, 1.08f, 1.0e-4);

    // Another 0.5 s of drift half a second later: no seek, only the nudge.
    f.clock.time += 0.5;
    // The audio moves on to 10.5 while the picture stays where the first seek put it, which makes
    // the drift 0.5 s again.
    f.player->time = 10.0;
    f.extractor->followAudio (10.5, true, 1.0f);
    EXPECT_EQ (f.player->seeks.size(), 1u);
    EXPECT_NEAR (f.player->rate, 1.08f, 1.0e-4);

    // More than a second after the first: the next seek.
    f.clock.time += 0.51;
    // The clock now reads 1001.01, 1.01 s after the seek at 1000.0, and the drift is unchanged, so
    // only the elapsed time can allow this seek.
    f.extractor->followAudio (10.5, true, 1.0f);
    EXPECT_EQ (f.player->seeks.size(), 2u);
}

TEST (VideoFrameFollower, PausedHoldsThePictureAtTheAudioPosition)
{
    Follower f;
    f.player->rate = 1.0f;
    f.player->time = 5.04;

    // 0.04 s off: paused, no seek.
    f.extractor->followAudio (5.0, false, 1.0f);
    EXPECT_EQ (f.player->rate, 0.0f);
    EXPECT_EQ (f.player->pauses, 1);
    EXPECT_TRUE (f.player->seeks.empty());

    // 0.06 s off: one seek, and none within the next 0.25 s.
    f.player->time = 5.06;
    f.extractor->followAudio (5.0, false, 1.0f);
    ASSERT_EQ (f.player->seeks.size(), 1u);
    EXPECT_EQ (f.player->seeks[0], 5.0);
    EXPECT_EQ (f.player->pauses, 1);   // already paused

    f.clock.time += 0.2;
    // Two seconds off, to show that even a large error waits for the interval while paused.
    f.player->time = 7.0;
    f.extractor->followAudio (5.0, false, 1.0f);
    EXPECT_EQ (f.player->seeks.size(), 1u);

    // Brings the time since the last seek to 0.26 s, just past the 0.25 s limit.
    f.clock.time += 0.06;
    f.extractor->followAudio (5.0, false, 1.0f);
    EXPECT_EQ (f.player->seeks.size(), 2u);
}

TEST (VideoFrameFollower, GetFrameDrivesOnlyAReadyPlayerAndConvertsOnlyNewPictures)
{
    Follower f;
    f.player->status = PlayerItemStatus::unknown;
    f.player->time = 3.0;

    // Not ready: the player is left alone and there is no picture.
    EXPECT_FALSE (f.extractor->getFrame (0.0, true, 1.0f).isValid());
    EXPECT_TRUE (f.player->rates.empty());
    EXPECT_TRUE (f.player->seeks.empty());

    f.player->status = PlayerItemStatus::readyToPlay;
    // A row holds 3 * 4 = 12 picture bytes and 4 of padding, so a copy that took the rows as
    // contiguous would get row 1 wrong.
    f.player->picture = std::make_shared<TestPixels> (3, 2, 16, 1);   // rows padded past w * 4
    f.player->newPicture = true;

    // Playing: the item time comes from the output's host-time mapping.
    f.clock.time = 1003.0;
    const auto first = f.extractor->getFrame (3.0, true, 1.0f);
    ASSERT_TRUE (first.isValid());
    EXPECT_EQ (f.player->askedTimes.back(), 3.0);
    EXPECT_EQ (f.player->rate, 1.0f);
    EXPECT_EQ (first.getWidth(), 3);
    EXPECT_EQ (first.getHeight(), 2);
    EXPECT_EQ (first.getFormat(), juce::Image::ARGB);

    {
        // Compares 12 bytes per row, leaving out the source's padding; the scope releases the
        // bitmap access before the image is used again.
        const juce::Image::BitmapData data (first, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < 2; ++y)
            EXPECT_EQ (0, std::memcmp (data.getLinePointer (y), f.player->picture->bytes.data() + y * 16, 12)) << "row " << y;
    }

    // B, G, R, A bytes read as the colour they are.
    const auto pixel = first.getPixelAt (0, 0);
    const auto* bytes = f.player->picture->bytes.data();
    EXPECT_EQ (pixel.getBlue(), bytes[0]);
    EXPECT_EQ (pixel.getGreen(), bytes[1]);
    EXPECT_EQ (pixel.getRed(), bytes[2]);

    // No new picture: the same pixel data is handed out again.
    const auto second = f.extractor->getFrame (3.0, true, 1.0f);
    // Comparing the shared pixel data, not the colours, proves that no second conversion took
    // place.
    EXPECT_EQ (second.getPixelData(), first.getPixelData());

    // Paused: the item time is the player's current time; a new picture is a new image.
    f.player->newPicture = true;
    // The clock still maps to item time 3, so an asked time of 4 can only come from the player's
    // current time.
    f.player->time = 4.0;
    const auto third = f.extractor->getFrame (4.0, false, 1.0f);
    EXPECT_EQ (f.player->askedTimes.back(), 4.0);
    // The first image is still held here, so its address cannot have been reused; a frame already
    // handed out is not overwritten.
    EXPECT_NE (third.getPixelData(), first.getPixelData());
}

TEST (VideoFrameFollower, DestructionPausesThePlayer)
{
    TestClock clock;
    auto p = std::make_unique<TestPlayer>();
    auto* player = p.get();
    player->rate = 1.0f;
    // No pause count can be -1, so a Watch that was never destroyed would show up too.
    int pausesAtDestruction = -1;

    // Forwards to a player that outlives the extractor, and notes the pause count at the moment
    // the extractor's own player is destroyed. A pause that came later, or not at all, would leave
    // 0.
    struct Watch final : VideoPlayer
    {
        TestPlayer& inner;
        int& pauses;
        Watch (TestPlayer& i, int& n) : inner (i), pauses (n) {}
        ~Watch() override { pauses = inner.pauses; }
        PlayerItemStatus getItemStatus() const override { return inner.getItemStatus(); }
        ItemTime getCurrentTime() const override { return inner.getCurrentTime(); }
        float getRate() const override { return inner.getRate(); }
        void setRate (float r) override { inner.setRate (r); }
        void pause() override { inner.pause(); }
        void seekToTimeExactly (double t) override { inner.seekToTimeExactly (t); }
        VideoPlayerOutput& getVideoOutput() override { return inner; }
    };

    {
        VideoFrameExtractor extractor (std::make_unique<Watch> (*player, pausesAtDestruction), clock);
    }

    EXPECT_EQ (pausesAtDestruction, 1);
}
