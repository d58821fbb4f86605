// The libVLC player on Debian's libVLC, reached through the links beside this test
// program: a 44.1 kHz file comes out clean and whole at the DAW rate, libVLC's pause
// toggles and holds the queue, a failed load leaves nothing to play, and files libVLC
// cannot play end without audio or a hang.

#include "VlcTestSupport.h"

using namespace VlcTest;

namespace
{
    // Each test gets a new player of its own, since gtest builds the fixture anew, so no queue or
    // libVLC state passes from one test to the next.
    class RealVlc : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The frame counts in the tests are worked out for this 48 kHz rate. A failed
            // assertion in SetUp makes gtest skip the test body, so no test runs on a null
            // mediaPlayer.
            player.prepareToPlay (512, 48000.0);
            ASSERT_NE (player.mediaPlayer, nullptr) << "libVLC beside the test program did not start";
        }

        libvlc_state_t state() { return player.vlc.getState (player.mediaPlayer); }

        // Everything libVLC gives (left channel), taken as it comes, to the track's end.
        std::vector<float> playToTheEnd()
        {
            std::vector<float> left;
            juce::AudioBuffer<float> block (2, 512);
            // The time limit turns a stalled player into a short result instead of an endless
            // loop.
            const auto end = juce::Time::getMillisecondCounter() + 15000;

            while (juce::Time::getMillisecondCounter() < end)
            {
                const int ready = player.getAvailableFrames();

                // Both conditions are needed: an empty queue alone may only mean that libVLC has
                // not delivered yet, and a finished input may still have frames queued.
                if (ready == 0 && player.inputFinished())
                    break;

                if (ready == 0)
                {
                    juce::Thread::sleep (5);
                    continue;
                }

                // Asking for no more than is queued keeps padding out of the result, so its size
                // counts real frames: with 700 ready it takes 512, then 188.
                const int n = juce::jmin (512, ready);
                player.render (juce::AudioSourceChannelInfo (&block, 0, n));

                for (int i = 0; i < n; ++i)
                    left.push_back (block.getSample (0, i));
            }

            return left;
        }

        NativeMediaPlayer_VLC player;
    };
}

TEST_F (RealVlc, Plays44100HzWavsCleanAndWholeAtTheDawRate)
{
    // sox writes 44.1 kHz: libVLC hands it over at that rate, the player converts it.
    const auto wav = makeSine ("tone.wav", 2.0, 1000.0, -6.0);
    ASSERT_TRUE (player.loadFile (wav.getFullPathName()));
    EXPECT_EQ (player.getAvailableFrames(), 0);
    player.play();
    ASSERT_TRUE (waitUntil ([&] { return player.isPlaying(); }));

    const auto left = playToTheEnd();
    EXPECT_TRUE (player.inputFinished());
    EXPECT_NEAR ((int) left.size(), 96000, 48) << "two seconds at 48 kHz, within 1 ms";
    ASSERT_GT (left.size(), 60000u);
    EXPECT_GT (std::abs (left[100]), 0.0f) << "sound from the first frames on";

    int crossings = 0;

    // A sine rises through zero once per cycle, so over this one second the count is the
    // frequency. Taking 44.1 kHz frames for 48 kHz ones would give about 1088.
    for (size_t i = 24001; i < 72000; ++i)
        crossings += (left[i - 1] < 0.0f && left[i] >= 0.0f) ? 1 : 0;

    EXPECT_NEAR (crossings, 1000, 2) << "1 kHz over one second";
    // 24000 frames hold exactly 500 cycles of 48 frames, so the sine and cosine parts of the fit
    // do not leak into each other.
    EXPECT_GT (productsUnderSine (left, 24000, 24000, 1000.0, 48000.0), 65.0) << "no repeated samples";
    EXPECT_GT (player.getLengthMs(), 1900);
    EXPECT_LT (player.getLengthMs(), 2100);
}

TEST_F (RealVlc, AnMp3JoinedFromA44100AndA48000PartKeepsBothPitches)
{
    const auto a = mediaFolder().getChildFile ("a.mp3"), b = mediaFolder().getChildFile ("b.mp3");
    // With the Xing frame left out, neither part carries a header that states a length for itself
    // alone.
    ASSERT_TRUE (run ({ "ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1.5",
                        "-ac", "2", "-c:a", "libmp3lame", "-b:a", "192k", "-write_xing", "0", a.getFullPathName() }));
    ASSERT_TRUE (run ({ "ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=660:sample_rate=48000:duration=1.5",
                        "-ac", "2", "-c:a", "libmp3lame", "-b:a", "192k", "-write_xing", "0", b.getFullPathName() }));
    const auto file = mediaFolder().getChildFile ("joined.mp3");
    ASSERT_TRUE (MediaTools::joinBytes (file, a, b));

    ASSERT_TRUE (player.loadFile (file.getFullPathName()));
    player.play();
    ASSERT_TRUE (waitUntil ([&] { return player.isPlaying(); }));
    const auto left = playToTheEnd();
    ASSERT_GT (left.size(), 130000u);

    // Counts over half a second and doubles it, so one crossing more or less moves the result by 2
    // and the tolerance of 4 covers two.
    auto crossingsPerSecond = [&] (size_t from)
    {
        int crossings = 0;

        for (size_t i = from + 1; i < from + 24000; ++i)
            crossings += (left[i - 1] < 0.0f && left[i] >= 0.0f) ? 1 : 0;

        return crossings * 2;
    };

    EXPECT_NEAR (crossingsPerSecond (12000), 440, 4) << "the first part";
    // This window runs from 0.75 s to 0.25 s before the end, clear of the join. If the first
    // part's rate were kept, 660 Hz would come out near 606.
    EXPECT_NEAR (crossingsPerSecond (left.size() - 36000), 660, 4) << "the second part";
}

TEST_F (RealVlc, AfterARateChangeTheSoundGoesOnAtTheNewSpeedAndItsPitch)
{
    const auto wav = makeSine ("speed.wav", 10.0, 440.0, -12.0);
    ASSERT_TRUE (player.loadFile (wav.getFullPathName()));
    player.play();
    ASSERT_TRUE (waitUntil ([&] { return player.isPlaying() && player.getVlcTime() > 500; }));

    player.setRate (2.0f);
    const auto before = player.getVlcTime();
    // The change is not complete when setRate returns, so each poll calls followRateChange first
    // and then asks whether a trim is wanted.
    ASSERT_TRUE (waitUntil ([&] { player.followRateChange(); return player.takeTrimRequest(); }, 2000)) << "the rate was not followed";

    // Fresh audio arrives from where libVLC's clock stood, at twice the media time per second.
    ASSERT_TRUE (waitUntil ([&] { return player.getAvailableFrames() >= 24000; }, 5000));
    std::vector<float> left;
    juce::AudioBuffer<float> block (2, 512);

    // 46 whole blocks make 23552 frames, fewer than the 24000 known to be queued, so no block runs
    // short.
    for (int i = 0; i < 24000 / 512; ++i)
    {
        player.render (juce::AudioSourceChannelInfo (&block, 0, 512));

        for (int j = 0; j < 512; ++j)
            left.push_back (block.getSample (0, j));
    }

    int crossings = 0;

    // The first 0.1 s is left out so that the switch itself does not count. About 172 crossings in
    // the remaining 18751 steps give 440 Hz; a doubled pitch would give 880.
    for (size_t i = 4801; i < left.size(); ++i)
        crossings += (left[i - 1] < 0.0f && left[i] >= 0.0f) ? 1 : 0;

    EXPECT_NEAR (crossings * 48000.0 / (double) (left.size() - 4801), 440.0, 10.0) << "libVLC keeps the pitch";
    juce::Thread::sleep (500);
    EXPECT_GT (player.getVlcTime() - before, 700) << "half a second plays a second of media";
    player.stop();
}

TEST_F (RealVlc, PauseOnAPausedPlayerResumesIt)
{
    const auto wav = makeSine ("long.wav", 10.0, 440.0, -12.0);
    ASSERT_TRUE (player.loadFile (wav.getFullPathName()));
    player.play();
    ASSERT_TRUE (waitUntil ([&] { return player.isPlaying(); }));

    player.pause();
    // libVLC pauses asynchronously and its pause toggles, so the paused state must be reached
    // before the second call.
    ASSERT_TRUE (waitUntil ([&] { return state() == libvlc_Paused; }));
    EXPECT_FALSE (player.isPlaying());

    player.pause();
    EXPECT_TRUE (waitUntil ([&] { return player.isPlaying(); })) << "the second pause resumes";
    player.stop();
}

TEST_F (RealVlc, PausedLibVlcHoldsThePlayerAndKeepsItsQueue)
{
    const auto wav = makeSine ("paused.wav", 10.0, 440.0, -12.0);
    ASSERT_TRUE (player.loadFile (wav.getFullPathName()));
    player.play();

    ASSERT_TRUE (waitUntil ([&] { return player.getAvailableFrames() >= 4096; }));

    // libVLC pauses by itself (not through the player).
    player.vlc.pause (player.mediaPlayer);
    ASSERT_TRUE (waitUntil ([&] { return state() == libvlc_Paused; }));
    // Gives a delivery already under way time to land before the queue is counted.
    juce::Thread::sleep (100);
    const int queued = player.getAvailableFrames();
    ASSERT_GT (queued, 0);
    EXPECT_TRUE (player.isHeld());
    // Nothing is rendered between the two counts, so the queue could only change through a new
    // delivery.
    juce::Thread::sleep (100);
    EXPECT_EQ (player.getAvailableFrames(), queued) << "nothing more while paused";
    player.stop();
    EXPECT_EQ (player.getAvailableFrames(), 0);
}

TEST_F (RealVlc, AFailedLoadAfterATrackLeavesNothingToPlay)
{
    const auto wav = makeSine ("first.wav", 10.0, 440.0, -12.0);
    ASSERT_TRUE (player.loadFile (wav.getFullPathName()));
    player.play();
    ASSERT_TRUE (waitUntil ([&] { return player.getAvailableFrames() >= 4096; }));
    player.stop();

    EXPECT_FALSE (player.loadFile (mediaFolder().getChildFile ("missing.wav").getFullPathName()));
    player.play();
    // Long enough for the old file, if it were still set, to deliver audio.
    juce::Thread::sleep (700);
    EXPECT_EQ (player.getAvailableFrames(), 0) << "the old track does not play again";
    EXPECT_FALSE (player.isPlaying());
}

TEST_F (RealVlc, FilesLibVlcCannotPlayEndWithoutAudioAndThePlayerStaysUsable)
{
    const auto text = mediaFolder().getChildFile ("notes.mkv");
    ASSERT_TRUE (text.replaceWithText ("this is not a Matroska file\n"));

    const auto whole = makeSine ("whole.wav", 2.0, 440.0, -6.0);
    const auto damaged = mediaFolder().getChildFile ("damaged.mp4");
    ASSERT_TRUE (run ({ "ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=2",
                        "-c:a", "aac", "-ac", "2", mediaFolder().getChildFile ("whole.mp4").getFullPathName() }));
    const auto wholeMp4 = mediaFolder().getChildFile ("whole.mp4");
    // ffmpeg puts an MP4's index at the end by default, so the first third of the file has lost
    // it.
    ASSERT_TRUE (MediaTools::copyFirstBytes (damaged, wholeMp4, (size_t) wholeMp4.getSize() / 3));

    for (const auto& file : { text, damaged })
    {
        SCOPED_TRACE (file.getFileName());
        ASSERT_TRUE (player.loadFile (file.getFullPathName())) << "libVLC takes the location; it opens it on play";
        player.play();
        // Either state counts as an end; which one comes depends on how far libVLC gets with the
        // file.
        EXPECT_TRUE (waitUntil ([&] { auto s = state(); return s == libvlc_Error || s == libvlc_Ended; }, 15000))
            << "state " << (int) state();
        EXPECT_FALSE (player.isPlaying());

        // Whatever the damaged file gave before its end, rendering never blocks.
        juce::AudioBuffer<float> block (2, 512);
        player.render (juce::AudioSourceChannelInfo (&block, 0, 512));
        player.stop();
    }

    // The next file plays.
    ASSERT_TRUE (player.loadFile (whole.getFullPathName()));
    player.play();
    // Queued frames, and not just a playing state, show that the player recovered from both files.
    EXPECT_TRUE (waitUntil ([&] { return player.getAvailableFrames() >= 4096; }));
}
