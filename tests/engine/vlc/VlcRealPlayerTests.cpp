// The libVLC player on Debian's libVLC, reached through the links beside this test
// program: audio arrives at the asked rate, libVLC's pause toggles, a paused libVLC
// leaves the FIFO alone, and files libVLC cannot play end without audio or a hang.

#include "VlcTestSupport.h"

using namespace VlcTest;

namespace
{
    class RealVlc : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            player.prepareToPlay (512, 48000.0);
            ASSERT_NE (player.mediaPlayer, nullptr) << "libVLC beside the test program did not start";
        }

        libvlc_state_t state() { return player.vlc.getState (player.mediaPlayer); }

        NativeMediaPlayer_VLC player;
    };
}

TEST_F (RealVlc, PlaysAWavAtTheAskedRateThroughTheDelay)
{
    const auto wav = makeSine ("tone.wav", 2.0, 1000.0, -6.0);
    ASSERT_TRUE (player.loadFile (wav.getFullPathName()));
    EXPECT_EQ (player.getAvailableFrames(), 0);
    player.play();
    ASSERT_TRUE (waitUntil ([&] { return player.getAvailableFrames() >= 12480 + 512; }));
    EXPECT_TRUE (player.isPlaying());

    // Render blocks as the pump does; the first audible block comes after the delay.
    int silentBlocks = 0;
    juce::AudioBuffer<float> block (2, 512);
    float peak = 0.0f;
    int crossings = 0, counted = 0;
    float previous = 0.0f;

    while (counted < 48000)
    {
        ASSERT_TRUE (waitUntil ([&] { return player.getAvailableFrames() >= 512; })) << counted;
        block.clear();
        player.render (juce::AudioSourceChannelInfo (&block, 0, 512));

        if (counted == 0 && block.getMagnitude (0, 0, 512) == 0.0f)
        {
            ++silentBlocks;
            continue;
        }

        for (int i = 0; i < 512; ++i, ++counted)
        {
            const float s = block.getSample (0, i);
            peak = juce::jmax (peak, std::abs (s));
            crossings += (previous < 0.0f && s >= 0.0f) ? 1 : 0;
            previous = s;
        }
    }

    EXPECT_EQ (silentBlocks, 25) << "12,480 delay frames: 25 silent blocks of 512";
    EXPECT_NEAR (crossings, 1000, 3) << "1 kHz at 48 kHz over one second";
    EXPECT_NEAR (juce::Decibels::gainToDecibels (peak), -6.0, 0.5);
    EXPECT_GT (player.getLengthMs(), 1900);
    EXPECT_LT (player.getLengthMs(), 2100);
}

TEST_F (RealVlc, PauseOnAPausedPlayerResumesIt)
{
    const auto wav = makeSine ("long.wav", 10.0, 440.0, -12.0);
    ASSERT_TRUE (player.loadFile (wav.getFullPathName()));
    player.play();
    ASSERT_TRUE (waitUntil ([&] { return player.isPlaying(); }));

    player.pause();
    ASSERT_TRUE (waitUntil ([&] { return state() == libvlc_Paused; }));
    EXPECT_FALSE (player.isPlaying());

    player.pause();
    EXPECT_TRUE (waitUntil ([&] { return player.isPlaying(); })) << "the second pause resumes";
    player.stop();
}

TEST_F (RealVlc, PausedLibVlcRendersSilenceAndKeepsTheFifo)
{
    const auto wav = makeSine ("paused.wav", 10.0, 440.0, -12.0);
    ASSERT_TRUE (player.loadFile (wav.getFullPathName()));
    player.play();

    ASSERT_TRUE (waitUntil ([&] { return player.getAvailableFrames() >= 4096; }));

    // libVLC pauses by itself (not through the player, which would flush).
    player.vlc.pause (player.mediaPlayer);
    ASSERT_TRUE (waitUntil ([&] { return state() == libvlc_Paused; }));
    juce::Thread::sleep (100);
    const int queued = player.getAvailableFrames();
    ASSERT_GT (queued, 0);

    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    block.setSample (0, 3, 1.0f);
    player.render (juce::AudioSourceChannelInfo (&block, 0, 512));
    EXPECT_EQ (block.getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (player.getAvailableFrames(), queued);
    player.stop();
    EXPECT_EQ (player.getAvailableFrames(), 0);
}

TEST_F (RealVlc, FilesLibVlcCannotPlayEndWithoutAudioAndThePlayerStaysUsable)
{
    const auto text = mediaFolder().getChildFile ("notes.mkv");
    ASSERT_TRUE (text.replaceWithText ("this is not a Matroska file\n"));

    const auto whole = makeSine ("whole.wav", 2.0, 440.0, -6.0);
    const auto damaged = mediaFolder().getChildFile ("damaged.mp4");
    ASSERT_TRUE (run ({ "ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=2",
                        "-c:a", "aac", "-ac", "2", mediaFolder().getChildFile ("whole.mp4").getFullPathName() }));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (mediaFolder().getChildFile ("whole.mp4").loadFileAsData (bytes));
    ASSERT_TRUE (damaged.replaceWithData (bytes.getData(), bytes.getSize() / 3));

    for (const auto& file : { text, damaged })
    {
        SCOPED_TRACE (file.getFileName());
        ASSERT_TRUE (player.loadFile (file.getFullPathName())) << "libVLC takes the location; it opens it on play";
        player.play();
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
    EXPECT_TRUE (waitUntil ([&] { return player.getAvailableFrames() >= 4096; }));
}
