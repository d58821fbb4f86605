#include "AssetPlayer.h"
#include "MediaFixtures.h"
#include "NativeMediaPlayer_Apple.h"
#include "VideoFrameExtractor.h"

#include <atomic>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace MediaFixtures;

namespace
{
    struct TestClock final : HostClock
    {
        std::atomic<double> time { 500.0 };
        double now() const override { return time.load(); }
    };

    bool isReady (const VideoPlayer& p) { return p.getItemStatus() == PlayerItemStatus::readyToPlay; }

    juce::Colour centreOf (const PixelBuffer& b)
    {
        const auto* p = b.getBaseAddress() + (size_t) (b.getHeight() / 2) * (size_t) b.getBytesPerRow() + (size_t) (b.getWidth() / 2) * 4;
        return juce::Colour (p[2], p[1], p[0], p[3]);
    }

    // Red, green or blue: the one channel that stands out.
    char dominant (juce::Colour c)
    {
        if (c.getRed() > 180 && c.getGreen() < 80 && c.getBlue() < 80) return 'r';
        if (c.getGreen() > 180 && c.getRed() < 80 && c.getBlue() < 80) return 'g';
        if (c.getBlue() > 180 && c.getRed() < 80 && c.getGreen() < 80) return 'b';
        return '?';
    }

    // Waits for the output's picture at an item time and returns its colour.
    char pictureAt (VideoPlayer& player, ItemTime t, PixelBufferRef* keep = nullptr)
    {
        auto& out = player.getVideoOutput();

        if (! waitFor ([&] { return out.hasNewPixelBufferForItemTime (t); }))
            return '-';

        auto buffer = out.copyPixelBufferForItemTime (t);

        if (buffer == nullptr)
            return '-';

        if (keep != nullptr)
            *keep = buffer;

        return dominant (centreOf (*buffer));
    }
}

TEST (AssetPlayer, ShowsThePictureOfTheTimeAfterExactSeeks)
{
    TestClock clock;
    auto player = createAssetPlayer (colourClip().getFullPathName(), clock);

    ASSERT_TRUE (waitFor ([&] { return isReady (*player); }));
    EXPECT_EQ (player->getRate(), 0.0f);
    EXPECT_EQ (player->getCurrentTime().seconds, 0.0);
    EXPECT_EQ (pictureAt (*player, player->getCurrentTime()), 'r');

    // One keyframe for the whole clip: each picture is decoded forward from the start.
    struct Case { double time; char colour; };

    for (const auto c : { Case { 1.5, 'g' }, Case { 2.5, 'b' }, Case { 1.97, 'g' }, Case { 2.03, 'b' }, Case { 0.5, 'r' }, Case { 0.99, 'r' }, Case { 1.01, 'g' } })
    {
        SCOPED_TRACE (c.time);
        player->seekToTimeExactly (c.time);
        EXPECT_NEAR (player->getCurrentTime().seconds, c.time, 1.0e-9);
        EXPECT_EQ (pictureAt (*player, player->getCurrentTime()), c.colour);
    }
}

TEST (AssetPlayer, ClockRunsAtTheRateItIsGivenAndPausesAtTheEnd)
{
    TestClock clock;
    auto player = createAssetPlayer (colourClip().getFullPathName(), clock);
    ASSERT_TRUE (waitFor ([&] { return isReady (*player); }));
    auto& out = player->getVideoOutput();

    // Nothing moves until a rate is set.
    clock.time = clock.time + 5.0;
    EXPECT_EQ (player->getCurrentTime().seconds, 0.0);

    player->setRate (1.0f);
    EXPECT_EQ (player->getRate(), 1.0f);
    clock.time = clock.time + 1.25;
    EXPECT_NEAR (player->getCurrentTime().seconds, 1.25, 1.0e-9);
    EXPECT_NEAR (out.itemTimeForHostTime (clock.now() + 0.5).seconds, 1.75, 1.0e-9);

    // The picture due at 1.25 s is the 1.24 s one (25 fps). Until the decoder has caught up
    // with the jump of the clock an older picture can be handed out, so wait for that one.
    const auto now = out.itemTimeForHostTime (clock.now());
    PixelBufferRef picture;
    ItemTime shown;
    ASSERT_TRUE (waitFor ([&]
    {
        picture = out.copyPixelBufferForItemTime (now, &shown);
        return picture != nullptr && shown.valid && shown.seconds > 1.239;
    })) << shown.seconds;
    EXPECT_NEAR (shown.seconds, 1.24, 0.001);
    EXPECT_EQ (dominant (centreOf (*picture)), 'g');

    // Once the picture is handed out it is not new any more.
    EXPECT_FALSE (out.hasNewPixelBufferForItemTime (now));

    player->setRate (2.0f);
    clock.time = clock.time + 0.5;
    EXPECT_NEAR (player->getCurrentTime().seconds, 2.25, 1.0e-9);
    EXPECT_EQ (pictureAt (*player, out.itemTimeForHostTime (clock.now())), 'b');

    player->pause();
    clock.time = clock.time + 3.0;
    EXPECT_NEAR (player->getCurrentTime().seconds, 2.25, 1.0e-9);

    // Past the end: the clock stands at the end and the player is paused.
    player->setRate (1.0f);
    clock.time = clock.time + 10.0;
    EXPECT_NEAR (player->getCurrentTime().seconds, 3.0, 0.05);
    EXPECT_EQ (player->getRate(), 0.0f);
    EXPECT_EQ (pictureAt (*player, player->getCurrentTime()), 'b');
}

TEST (AssetPlayer, RotatedRecordingIsDeliveredUpright)
{
    // A landscape clip stored with a quarter turn: ffmpeg's own decoder output, turned
    // as ffmpeg turns it, is the reference.
    const auto plain = make ("quadrants.mp4", [] (const juce::File& f)
    {
        return ffmpeg ("-f lavfi -i color=c=red:s=160x120:r=25:d=1 -f lavfi -i color=c=blue:s=160x120:r=25:d=1"
                       " -filter_complex [0:v][1:v]hstack,pad=320:240:0:0:color=lime[v] -map [v]" + x264() + "-g 25", f);
    });
    const auto rotated = make ("portrait.mp4", [&] (const juce::File& f)
    { return ffmpeg ("-i \"" + plain.getFullPathName() + "\" -c copy -metadata:s:v rotate=90", f); });

    const auto reference = folder().getChildFile ("portrait.bgra");
    ASSERT_TRUE (ffmpeg ("-i \"" + rotated.getFullPathName() + "\" -frames:v 1 -f rawvideo -pix_fmt bgra", reference));
    juce::MemoryBlock expected;
    reference.loadFileAsData (expected);
    ASSERT_EQ (expected.getSize(), (size_t) (240 * 320 * 4));

    TestClock clock;
    auto player = createAssetPlayer (rotated.getFullPathName(), clock);
    ASSERT_TRUE (waitFor ([&] { return isReady (*player); }));

    PixelBufferRef picture;
    pictureAt (*player, player->getCurrentTime(), &picture);
    ASSERT_NE (picture, nullptr);
    EXPECT_EQ (picture->getWidth(), 240);
    EXPECT_EQ (picture->getHeight(), 320);

    // Sample a grid of pixels against the reference.
    int mismatches = 0;
    for (int y = 10; y < 320; y += 40)
        for (int x = 10; x < 240; x += 40)
            for (int ch = 0; ch < 3; ++ch)
            {
                const auto a = (int) picture->getBaseAddress()[(size_t) y * (size_t) picture->getBytesPerRow() + (size_t) x * 4 + (size_t) ch];
                const auto b = (int) static_cast<const juce::uint8*> (expected.getData())[((size_t) y * 240 + (size_t) x) * 4 + (size_t) ch];
                mismatches += std::abs (a - b) > 40 ? 1 : 0;
            }

    EXPECT_EQ (mismatches, 0);

    // And the follower's image keeps that shape.
    auto image = VideoFrameExtractor::toImage (*picture);
    EXPECT_EQ (image.getWidth(), 240);
    EXPECT_EQ (image.getHeight(), 320);
}

TEST (AssetPlayer, FilesItCannotPlayFailWithoutPictures)
{
    const auto source = audioVideo ("tone.mp4");

    for (const auto& file : { garbage ("garbage.mp4"), truncated (source, "cut.mp4", 0.5),
                              folder().getChildFile ("nothing-here.mov"),
                              make ("audio-only.m4a", [] (const juce::File& f)
                              { return ffmpeg ("-f lavfi -i sine=duration=1 -c:a aac", f); }) })
    {
        SCOPED_TRACE (file.getFileName());
        TestClock clock;
        auto player = createAssetPlayer (file.getFullPathName(), clock);
        ASSERT_TRUE (waitFor ([&] { return player->getItemStatus() == PlayerItemStatus::failed; }));

        auto& out = player->getVideoOutput();
        EXPECT_FALSE (out.itemTimeForHostTime (clock.now()).valid);
        EXPECT_FALSE (out.hasNewPixelBufferForItemTime ({ 0.0, true }));
        EXPECT_EQ (out.copyPixelBufferForItemTime ({ 0.0, true }), nullptr);
    }
}

TEST (AssetPlayer, TruncatedClipPlaysWhatItHas)
{
    const auto complete = make ("faststart-colours.mp4", [] (const juce::File& f)
    {
        return ffmpeg ("-i \"" + colourClip().getFullPathName() + "\" -c copy -movflags +faststart", f);
    });
    const auto cut = truncated (complete, "faststart-colours-cut.mp4", 0.6);

    TestClock clock;
    auto player = createAssetPlayer (cut.getFullPathName(), clock);
    ASSERT_TRUE (waitFor ([&] { return player->getItemStatus() != PlayerItemStatus::unknown; }));
    ASSERT_TRUE (isReady (*player));
    EXPECT_EQ (pictureAt (*player, player->getCurrentTime()), 'r');

    // A seek into the missing part ends without a new picture and without a hang.
    player->seekToTimeExactly (2.9);
    player->seekToTimeExactly (0.2);
    EXPECT_EQ (pictureAt (*player, player->getCurrentTime()), 'r');
}

// The follower on the real player: a seek while paused moves the picture, and playing
// with the audio runs the player at the audio's rate.
TEST (AssetPlayer, FollowerShowsThePictureForTheAudioTime)
{
    TestClock clock;
    VideoFrameExtractor follower (createAssetPlayer (colourClip().getFullPathName(), clock), clock);
    ASSERT_TRUE (waitFor ([&] { return isReady (*follower.avPlayer); }));

    auto colourOf = [] (const juce::Image& image)
    {
        return image.isValid() ? dominant (image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2)) : '-';
    };

    char seen = '-';
    EXPECT_TRUE (waitFor ([&] { seen = colourOf (follower.getFrame (1.5, false, 1.0f)); return seen == 'g'; })) << seen;
    EXPECT_EQ (follower.avPlayer->getRate(), 0.0f);

    clock.time = clock.time + 1.0;
    EXPECT_TRUE (waitFor ([&] { seen = colourOf (follower.getFrame (2.5, false, 1.0f)); return seen == 'b'; })) << seen;

    // Play from 0.2 s, over a second after the last seek: one seek, then the player runs in step.
    clock.time = clock.time + 1.5;
    follower.getFrame (0.2, true, 1.0f);
    EXPECT_NEAR (follower.avPlayer->getCurrentTime().seconds, 0.2, 1.0e-6);
    EXPECT_NEAR (follower.avPlayer->getRate(), 0.92f, 1.0e-6);   // the drift from before the seek

    EXPECT_TRUE (waitFor ([&] { seen = colourOf (follower.getFrame (0.2, true, 1.0f)); return seen == 'r'; })) << seen;
    EXPECT_NEAR (follower.avPlayer->getRate(), 1.0f, 1.0e-6);
}

TEST (AssetPlayer, PicturesAreConvertedAheadAndHandedOutAsTheyAre)
{
    TestClock clock;
    auto player = createAssetPlayer (colourClip().getFullPathName(), clock);
    ASSERT_TRUE (waitFor ([&] { return isReady (*player); }));
    auto& out = player->getVideoOutput();
    const auto now = player->getCurrentTime();

    // The decode thread has converted the picture: the output only hands it out, so two
    // callers asking for the same picture get the same buffer and nothing is converted on
    // their thread.
    PixelBufferRef first, second;
    ASSERT_TRUE (waitFor ([&] { first = out.copyPixelBufferForItemTime (now); return first != nullptr; }));
    second = out.copyPixelBufferForItemTime (now);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (first.get(), second.get());
    EXPECT_EQ (dominant (centreOf (*first)), 'r');

    // A later picture, while the first is still held, goes into another buffer of the same size.
    player->seekToTimeExactly (1.5);
    PixelBufferRef later;
    ASSERT_TRUE (waitFor ([&] { later = out.copyPixelBufferForItemTime (player->getCurrentTime()); return later != nullptr && dominant (centreOf (*later)) == 'g'; }));
    EXPECT_EQ (dominant (centreOf (*first)), 'r');   // a buffer still held is never filled again
    EXPECT_EQ (later->getWidth(), first->getWidth());
}

TEST (AssetPlayer, RunningClockChoosesThePictureDueAfterThePresentationDelay)
{
    TestClock clock;
    auto player = createAssetPlayer (colourClip().getFullPathName(), clock);
    ASSERT_TRUE (waitFor ([&] { return isReady (*player); }));
    auto& out = player->getVideoOutput();
    out.setPresentationDelay (0.1);

    // A still clock shows the picture of its own time: red up to 1 s.
    player->seekToTimeExactly (0.95);
    EXPECT_EQ (pictureAt (*player, player->getCurrentTime()), 'r');

    // Running, the picture asked for at 0.95 s is seen at 1.05 s: the green one of 1.04 s.
    player->setRate (1.0f);
    const auto now = out.itemTimeForHostTime (clock.now());
    EXPECT_NEAR (now.seconds, 0.95, 1.0e-9);
    PixelBufferRef picture;
    ItemTime shown;
    ASSERT_TRUE (waitFor ([&]
    {
        picture = out.copyPixelBufferForItemTime (now, &shown);
        return picture != nullptr && shown.valid && shown.seconds > 1.039;
    })) << shown.seconds;
    EXPECT_NEAR (shown.seconds, 1.04, 0.001);
    EXPECT_EQ (dominant (centreOf (*picture)), 'g');

    // At twice the rate the picture lies twice as far ahead: 0.95 + 0.2 s.
    player->setRate (2.0f);
    ASSERT_TRUE (waitFor ([&]
    {
        picture = out.copyPixelBufferForItemTime (now, &shown);
        return picture != nullptr && shown.valid && shown.seconds > 1.119;
    })) << shown.seconds;
    EXPECT_NEAR (shown.seconds, 1.12, 0.001);

    // Paused again, the delay no longer moves the choice.
    player->pause();
    player->seekToTimeExactly (0.95);
    EXPECT_EQ (pictureAt (*player, player->getCurrentTime()), 'r');
}

namespace
{
    // 8 s at 25 fps with one keyframe and B-frames (moving testsrc2 below); the top of each
    // picture carries its frame number as 8 black or white cells.
    juce::File numberedClip()
    {
        return make ("numbered.mp4", [] (const juce::File& f)
        {
            return ffmpeg ("-f lavfi -i testsrc2=size=320x240:rate=25:duration=8"
                           " -f lavfi -i \"color=black:size=8x1:rate=25:duration=8,format=gray,geq=lum='255*mod(floor(N/pow(2\\,X))\\,2)',scale=320:40:flags=neighbor\""
                           " -filter_complex [0:v][1:v]overlay=0:0"
                           " -c:v libx264 -preset veryfast -threads 1 -pix_fmt yuv420p -bf 3 -g 250 -keyint_min 250 -sc_threshold 0", f);
        });
    }

    int frameNumberOf (const PixelBuffer& b)
    {
        int n = 0;

        for (int x = 0; x < 8; ++x)
        {
            const auto* p = b.getBaseAddress() + (size_t) 20 * (size_t) b.getBytesPerRow() + (size_t) (x * 40 + 20) * 4;
            n |= (p[1] > 128 ? 1 : 0) << x;
        }

        return n;
    }
}

// Exact seeks that decode on from the picture reached so far, or go back to the keyframe
// and skip the pictures nothing refers to, still show the picture of the target time.
TEST (AssetPlayer, ExactSeeksInALongGroupOfPicturesShowTheTargetsPicture)
{
    TestClock clock;
    auto player = createAssetPlayer (numberedClip().getFullPathName(), clock);
    ASSERT_TRUE (waitFor ([&] { return isReady (*player); }));
    auto& out = player->getVideoOutput();

    for (const auto t : { 0.5, 3.3, 3.38, 3.5, 6.9, 7.55, 1.21, 1.99, 5.0, 5.02, 5.06, 4.97 })
    {
        SCOPED_TRACE (t);
        player->seekToTimeExactly (t);
        const auto now = player->getCurrentTime();
        ASSERT_TRUE (waitFor ([&] { return out.hasNewPixelBufferForItemTime (now); }));
        ItemTime shown;
        const auto picture = out.copyPixelBufferForItemTime (now, &shown);
        ASSERT_NE (picture, nullptr);
        const auto expected = (int) std::floor (t * 25.0 + 1.0e-6) % 256;
        EXPECT_EQ (frameNumberOf (*picture), expected);
        EXPECT_NEAR (shown.seconds, std::floor (t * 25.0 + 1.0e-6) / 25.0, 1.0e-3);
    }
}

namespace
{
    int frameNumberOf (const juce::Image& image)
    {
        if (! image.isValid())
            return -1;

        int n = 0;

        for (int x = 0; x < 8; ++x)
            n |= (image.getPixelAt (x * 40 + 20, 20).getGreen() > 128 ? 1 : 0) << x;

        return n;
    }
}

// Play that comes with the load: the audio has run for a while by the time the player is
// ready. The first picture shown is the one for the audio's time, and the player's clock
// runs in step from there instead of trailing it.
TEST (AssetPlayer, PlayWithTheLoadShowsThePictureForTheAudioTimeFromTheStart)
{
    TestClock clock;
    VideoFrameExtractor follower (createAssetPlayer (numberedClip().getFullPathName(), clock), clock);
    ASSERT_TRUE (waitFor ([&] { return isReady (*follower.avPlayer); }));

    int seen = -1;
    EXPECT_TRUE (waitFor ([&] { seen = frameNumberOf (follower.getFrame (0.3, true, 1.0f)); return seen == 7; })) << seen;
    EXPECT_NEAR (follower.avPlayer->getCurrentTime().seconds, 0.3, 1.0e-6);
    EXPECT_NEAR (follower.avPlayer->getRate(), 1.0f, 1.0e-6);

    clock.time = clock.time + 1.0;
    EXPECT_NEAR (follower.avPlayer->getCurrentTime().seconds, 1.3, 1.0e-6);
    EXPECT_TRUE (waitFor ([&] { seen = frameNumberOf (follower.getFrame (1.3, true, 1.0f)); return seen == 32; })) << seen;
}

// A seek to a time the queued pictures reach moves the clock without sending the decoder
// back: the target's picture is there at once, and decoding carries on after it.
TEST (AssetPlayer, ASeekWithinTheQueuedPicturesShowsItsPictureAtOnce)
{
    TestClock clock;
    auto player = createAssetPlayer (numberedClip().getFullPathName(), clock);
    ASSERT_TRUE (waitFor ([&] { return isReady (*player); }));
    auto& out = player->getVideoOutput();
    juce::Thread::sleep (1000);   // the decoder fills its queue of pictures ahead

    player->seekToTimeExactly (0.1);
    const auto now = player->getCurrentTime();
    ASSERT_TRUE (out.hasNewPixelBufferForItemTime (now));
    ItemTime shown;
    auto picture = out.copyPixelBufferForItemTime (now, &shown);
    ASSERT_NE (picture, nullptr);
    EXPECT_EQ (frameNumberOf (*picture), 2);
    EXPECT_NEAR (shown.seconds, 0.08, 1.0e-3);

    // The same picture again after a seek counts as new, as after any seek.
    player->seekToTimeExactly (0.11);
    EXPECT_TRUE (out.hasNewPixelBufferForItemTime (player->getCurrentTime()));

    // A seek to where the still clock already stands changes nothing.
    ASSERT_NE (out.copyPixelBufferForItemTime (player->getCurrentTime()), nullptr);
    player->seekToTimeExactly (0.11);
    EXPECT_FALSE (out.hasNewPixelBufferForItemTime (player->getCurrentTime()));

    // Running on from there, the decoder carries on to the picture of a later time.
    player->setRate (1.0f);
    clock.time = clock.time + 0.5;
    const auto later = player->getCurrentTime();
    int seen = -1;
    EXPECT_TRUE (waitFor ([&]
    {
        if (auto p = out.copyPixelBufferForItemTime (later, &shown))
            seen = frameNumberOf (*p);

        return seen == 15;
    })) << seen;
    EXPECT_NEAR (shown.seconds, 0.6, 1.0e-3);
}

namespace
{
    // Names of this process's threads, as the system shows them.
    juce::StringArray threadNames()
    {
        juce::StringArray names;

        for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        {
            juce::FileInputStream in (task.getChildFile ("comm"));

            if (in.openedOk())
                names.add (in.readEntireStreamAsString().trim());
        }

        return names;
    }

    // A named pipe in the test's folder, made afresh.
    juce::File makeFifo (const juce::String& name)
    {
        const auto fifo = folder().getChildFile (name);
        fifo.deleteFile();
        EXPECT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
        return fifo;
    }

    double secondsToRun (const std::function<void()>& work)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
}

// Linux keeps at most 15 characters of a thread's name; a longer one is refused and the
// thread shows the program's name instead.
TEST (AssetPlayer, DecodeThreadShowsItsOwnName)
{
    auto player = createAssetPlayer (colourClip().getFullPathName());
    ASSERT_TRUE (waitFor ([&] { return isReady (*player); }));
    EXPECT_TRUE (threadNames().contains ("VideoDecode")) << threadNames().joinIntoString (", ");
}

// A file whose open blocks (here a named pipe nobody writes, or whose writer sends
// nothing) must not hold up the player's destruction, nor the next file's player.
TEST (AssetPlayer, AnOpenThatBlocksEndsPromptlyAtDestructionAndTheNextFilePlays)
{
    struct Case { const char* name; bool writerAttached; };
    const Case cases[] = { { "nobody has the pipe open for writing", false }, { "a writer that sends nothing", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto fifo = makeFifo ("stalled.mp4");
        const int writer = c.writerAttached ? ::open (fifo.getFullPathName().toRawUTF8(), O_RDWR | O_NONBLOCK) : -1;

        {
            auto stalled = createAssetPlayer (fifo.getFullPathName());
            std::this_thread::sleep_for (std::chrono::milliseconds (200));
            EXPECT_NE (stalled->getItemStatus(), PlayerItemStatus::readyToPlay);
            EXPECT_LT (secondsToRun ([&] { stalled.reset(); }), 2.0);
        }

        // The same switch as the engine makes it: the video path goes from the pipe to a
        // loaded clip, and the frame request that changes followers returns at once.
        NativeMediaPlayer_Apple native;

        {
            const juce::ScopedLock sl (native.videoLock);
            native.videoPath = fifo.getFullPathName();
            native.videoPathChanged = true;
        }

        EXPECT_FALSE (native.getCurrentVideoFrame().isValid());
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        ASSERT_TRUE (native.loadFile (audioVideo ("after-stall.mp4").getFullPathName()));
        EXPECT_LT (secondsToRun ([&] { native.getCurrentVideoFrame(); }), 2.0);
        EXPECT_TRUE (waitFor ([&] { return native.getCurrentVideoFrame().isValid(); })) << "the next file shows no picture";

        if (writer >= 0)
            ::close (writer);

        fifo.deleteFile();
    }
}
