// The vlc form's command handling and pump against a stand-in libVLC: the toggling
// pause, unclamped gain and rate, play with nothing loaded, the MIDI play/pause counter,
// the one-block pump, the ring's fill, pause and resume, the start at libVLC's time, a
// track's end and a file libVLC cannot play.

#include "VlcTestSupport.h"
#include "EngineCore.h"

using namespace VlcTest;

namespace
{
    class VlcEngineCore : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            resetFakeVlc();

            ASSERT_TRUE (session.ok);
            attached.sessionFile = session.shm.sessionFile;
            ASSERT_TRUE (attached.mapFile());
            player = std::make_unique<SingleDeckPlayer>();
            core = std::make_unique<EngineCore> (attached, *player, visible);
            core->beginRun();
            fake = fakeVlc();
            ASSERT_NE (fake, nullptr);
        }

        void TearDown() override
        {
            core.reset();
            player.reset();
        }

        // Passes of the pump thread, each with the commands queued so far.
        void passes (int n = 1)
        {
            for (int i = 0; i < n; ++i)
                core->runPass (block);
        }

        juce::String calls() const { return juce::String (fake->calls, (size_t) fake->numCalls); }

        int writeIndex() { return session.header().audioWriteIndex.load(); }
        int waiting() { return player->framesWaiting (attached); }

        TestSession session;
        SharedMemoryManager attached { SessionRole::attached };
        std::atomic<bool> visible { false };
        std::unique_ptr<SingleDeckPlayer> player;
        std::unique_ptr<EngineCore> core;
        juce::AudioBuffer<float> block { 2, 512 };
        FakeVlcState* fake = nullptr;
    };
}

TEST_F (VlcEngineCore, PauseSentTwiceWhilePlayingPausesThenResumes)
{
    core->handleCommand ("{\"type\": \"play\"}");
    ASSERT_EQ (fake->state, libvlc_Playing);
    core->handleCommand ("{\"type\": \"pause\"}");
    EXPECT_EQ (fake->state, libvlc_Paused);
    core->handleCommand ("{\"type\": \"pause\"}");
    EXPECT_EQ (fake->state, libvlc_Playing) << "libVLC's pause toggles";
    EXPECT_EQ (calls(), "pzz");
}

TEST_F (VlcEngineCore, NoteFifteenTwicePausesThenPlays)
{
    core->handleCommand ("{\"type\": \"play\"}");
    session.header().midiPlayPauseCount.fetch_add (1);
    passes();
    EXPECT_EQ (fake->state, libvlc_Paused);
    session.header().midiPlayPauseCount.fetch_add (1);
    passes();
    EXPECT_EQ (fake->state, libvlc_Playing);
    EXPECT_EQ (calls(), "pzp") << "the counter tests the state: pause, then play";

    session.header().midiStopCount.fetch_add (1);
    const int generation = session.header().discardGeneration.load();
    passes();
    EXPECT_EQ (calls(), "pzps");
    EXPECT_EQ (session.header().discardGeneration.load(), generation + 1);
}

TEST_F (VlcEngineCore, VolumeAndRateReachThePlayerUnclamped)
{
    struct Case { const char* command; float volume; float rate; };

    for (auto c : { Case { "{\"type\": \"volume\", \"val\": -0.5}", -0.5f, 0.0f },
                    Case { "{\"type\": \"volume\", \"val\": 7.25}", 7.25f, 0.0f },
                    Case { "{\"type\": \"rate\", \"val\": 5}", 0.0f, 5.0f },
                    Case { "{\"type\": \"rate\", \"val\": 0.01}", 0.0f, 0.01f },
                    Case { "{\"type\": \"rate\", \"val\": -2}", 0.0f, -2.0f } })
    {
        player->nativePlayer.volume = 0.0f;
        fake->lastRate = 0.0f;
        core->handleCommand (c.command);
        EXPECT_EQ (player->nativePlayer.volume, c.volume) << c.command;
        EXPECT_EQ (fake->lastRate, c.rate) << c.command;
    }

    // A load passes its gain and speed on the same way.
    const auto media = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("v.wav");
    ASSERT_TRUE (media.replaceWithText ("RIFF"));
    core->handleCommand ("{\"type\": \"load\", \"path\": \"" + media.getFullPathName() + "\", \"vol\": -3, \"speed\": 9, \"id\": 4}");
    EXPECT_EQ (player->nativePlayer.volume, -3.0f);
    EXPECT_EQ (fake->lastRate, 9.0f);
    EXPECT_EQ (session.header().lastLoadOk.load(), 1);
    EXPECT_EQ (session.header().lastLoadId.load(), 4);
}

TEST_F (VlcEngineCore, PlayWithNothingLoadedStillCallsThePlayer)
{
    ASSERT_FALSE (fake->hasMedia);
    core->handleCommand ("{\"type\": \"play\"}");
    EXPECT_EQ (fake->playCalls, 1);
}

TEST_F (VlcEngineCore, StatusCarriesTheLengthInMillisecondsAsLibVlcGivesIt)
{
    fake->hasMedia = true;
    fake->lastPosition = 0.25f;
    core->publishStatus();
    EXPECT_EQ (session.header().durationMs.load(), 123456789012LL);
    EXPECT_EQ (session.header().position.load(), 0.25f);
}

TEST_F (VlcEngineCore, AnyNonZeroSlotFlagMarksACompleteCommand)
{
    ASSERT_TRUE (session.send ("{\"type\": \"play\"}"));
    const int r = attached.commandReadIndex().load();
    attached.slotFlag (r).store (2);
    passes();
    EXPECT_EQ (fake->playCalls, 1) << "flag 2 counts as ready here";
}

TEST_F (VlcEngineCore, AFullBlockMovesOnceReadyOrTheRestOnceTheInputHasFinished)
{
    for (int hostBlock : { 512, 64, 4096, 0 })
    {
        SCOPED_TRACE (hostBlock);
        session.header().hostBlockSize.exchange (hostBlock);
        player->nativePlayer.flushAudio();
        player->nativePlayer.clearFreshStart();
        fake->state = libvlc_Playing;
        const int before = writeIndex();

        deliverConstant (*fake, 511, 100);
        passes (3);
        EXPECT_EQ (writeIndex(), before) << "511 frames: nothing moves";
        EXPECT_EQ (player->nativePlayer.getAvailableFrames(), 511);

        deliverConstant (*fake, 1, 100);
        passes();
        EXPECT_EQ ((writeIndex() - before + Session::ringFloats) % Session::ringFloats, 1024) << "one block of 512 frames";
        EXPECT_EQ (player->nativePlayer.getAvailableFrames(), 0);

        deliverConstant (*fake, 1600, 100);
        passes();
        EXPECT_EQ ((writeIndex() - before + Session::ringFloats) % Session::ringFloats, 2048) << "at most one block per pass";
        passes (5);
        EXPECT_EQ (player->nativePlayer.getAvailableFrames(), 1600 - 3 * 512);

        // The track's last 64 frames move once libVLC's input has ended.
        fake->state = libvlc_Ended;
        passes();
        EXPECT_EQ ((writeIndex() - before + Session::ringFloats) % Session::ringFloats, 2 * 2112);
        EXPECT_EQ (player->nativePlayer.getAvailableFrames(), 0);
        session.header().audioReadIndex.store (writeIndex());
    }
}

TEST_F (VlcEngineCore, TheRingFillsToItsTargetAndTheRestWaitsInTheQueueUnlost)
{
    fake->state = libvlc_Playing;
    session.header().hostBlockSize.exchange (512);
    const int start = writeIndex();
    const int total = 117 * 512;
    deliver (*fake, 0, total, [] (int i) { return i % 32000; });

    passes (200);
    const int target = SingleDeckPlayer::fillTarget (512);
    EXPECT_GE (waiting(), target);
    EXPECT_LT (waiting(), target + 512);
    EXPECT_EQ (player->nativePlayer.getAvailableFrames(), total - waiting()) << "nothing dropped";

    // The plug-in reads 3,000 frames at a time, libVLC's clock going on with it: every
    // frame reaches the ring, in order.
    int read = 0;

    while (read < total)
    {
        const int step = juce::jmin (3000, waiting());
        ASSERT_GT (step, 0) << read;

        for (int i = 0; i < step; ++i)
        {
            const int index = (start + 2 * (read + i)) % Session::ringFloats;
            ASSERT_EQ (attached.ring()[index], (float) ((read + i) % 32000) / 32768.0f) << read + i;
        }

        read += step;
        session.header().audioReadIndex.store ((start + 2 * read) % Session::ringFloats);
        fake->clock = read * 1000000LL / 44100;
        passes (20);
    }

    EXPECT_EQ (waiting(), 0);
}

TEST_F (VlcEngineCore, PauseTakesTheUnheardAudioBackAndResumeGoesOnFromTheLastFrameHeard)
{
    ASSERT_TRUE (session.send ("{\"type\": \"play\"}"));
    passes();
    session.header().hostBlockSize.exchange (256);
    const int start = writeIndex();
    deliver (*fake, 0, 20000, [] (int i) { return i % 32000; });
    passes (50);
    ASSERT_GE (waiting(), 4096);

    // The plug-in has heard 1,000 frames; pause leaves it two of its blocks.
    session.header().audioReadIndex.store ((start + 2000) % Session::ringFloats);
    ASSERT_TRUE (session.send ("{\"type\": \"pause\"}"));
    passes (20);
    EXPECT_EQ (fake->state, libvlc_Paused);
    EXPECT_EQ (waiting(), 512);
    EXPECT_EQ (player->nativePlayer.getAvailableFrames(), 20000 - 1512) << "the rest is back in the queue";

    // The plug-in hears those two blocks; nothing more comes while paused.
    session.header().audioReadIndex.store (writeIndex());
    passes (20);
    EXPECT_EQ (waiting(), 0);

    // Resumed (libVLC's toggle) where its clock stood: the next frame written is the one
    // after the last heard.
    fake->clock = 1512 * 1000000LL / 44100;
    ASSERT_TRUE (session.send ("{\"type\": \"pause\"}"));
    passes (20);
    EXPECT_EQ (fake->state, libvlc_Playing);
    ASSERT_GT (waiting(), 0);
    const int resumedAt = (start + 2 * 1512) % Session::ringFloats;
    EXPECT_EQ (attached.ring()[resumedAt], 1512.0f / 32768.0f);
    EXPECT_EQ (attached.ring()[(resumedAt + 2) % Session::ringFloats], 1513.0f / 32768.0f);
}

TEST_F (VlcEngineCore, AudioGoesInWhenLibVlcWantsItHeardAfterSilenceUpToItsTime)
{
    ASSERT_TRUE (session.send ("{\"type\": \"play\"}"));
    passes();
    session.header().hostBlockSize.exchange (512);
    const int start = writeIndex();

    // libVLC's first frames are due 1 s from now: nothing goes into the ring yet.
    fake->clock = 10000000;
    fake->play (fake->opaque, std::vector<juce::int16> (2 * 44100, 8192).data(), 44100, 11000000);
    passes (10);
    EXPECT_EQ (waiting(), 0);

    // 50 ms before they are due (inside the ring's fill of 4,096 frames): 2,205 frames
    // of silence at 44.1 kHz, then the audio, so its first frame is heard on time.
    fake->clock = 10950000;
    passes();
    ASSERT_GT (waiting(), 2205);

    for (int i = 0; i < 2205; ++i)
        ASSERT_EQ (attached.ring()[(start + 2 * i) % Session::ringFloats], 0.0f) << i;

    EXPECT_EQ (attached.ring()[(start + 2 * 2205 - 2) % Session::ringFloats], 0.0f);
    EXPECT_EQ (attached.ring()[(start + 2 * 2205) % Session::ringFloats], 0.25f);

    // Then only as the plug-in reads: frames go in when they are due within what waits.
    passes (20);
    const int filled = waiting();
    EXPECT_GE (filled, 4096);
    EXPECT_LT (filled, 4096 + 512);
    session.header().audioReadIndex.store ((start + 2 * 2048) % Session::ringFloats);
    fake->clock += 2048 * 1000000LL / 44100;
    passes (20);
    EXPECT_GE (waiting(), 4096);
    EXPECT_LT (waiting(), 4096 + 512);
}

TEST_F (VlcEngineCore, EndedIsReportedOnceTheRingHasPlayedTheLastFrame)
{
    ASSERT_TRUE (session.send ("{\"type\": \"play\"}"));
    passes();
    deliverConstant (*fake, 3000, 100);
    passes (10);
    fake->state = libvlc_Ended;
    passes (16);
    EXPECT_EQ (player->nativePlayer.getAvailableFrames(), 0);
    EXPECT_EQ (session.header().hasEnded.load(), 0) << "3,000 frames still wait in the ring";

    session.header().audioReadIndex.store (writeIndex());
    passes (16);
    EXPECT_EQ (session.header().hasEnded.load(), 1);
}

TEST_F (VlcEngineCore, AFileLibVlcCannotPlayTurnsTheLoadIntoAFailureAndItsPathIsLoggedOnOneLine)
{
    const auto media = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("bad\nname.mkv");
    ASSERT_TRUE (media.replaceWithText ("not a file libVLC can play"));
    const auto path = media.getFullPathName();
    ASSERT_TRUE (session.send ("{\"type\": \"load\", \"path\": " + juce::JSON::toString (path) + ", \"id\": 4}"));
    passes();
    EXPECT_EQ (session.header().lastLoadOk.load(), 1) << "libVLC took the location";
    EXPECT_EQ (session.header().lastLoadId.load(), 4);

    ASSERT_TRUE (session.send ("{\"type\": \"play\"}"));
    passes (3);
    EXPECT_EQ (session.header().lastLoadOk.load(), 1);
    fake->state = libvlc_Error;
    passes (3);
    EXPECT_EQ (session.header().lastLoadOk.load(), 0);

    const auto log = engineLogText();
    EXPECT_TRUE (log.contains ("Loading file: " + path.replace ("\n", "\\n"))) << log;
    EXPECT_FALSE (log.contains ("bad\n")) << log;
}

TEST_F (VlcEngineCore, AudioADiscardDropsDoesNotCountAsWaiting)
{
    ASSERT_TRUE (session.send ("{\"type\": \"play\"}"));
    passes();
    deliverConstant (*fake, 8192, 100);
    passes (20);
    ASSERT_GE (waiting(), 4096);

    // A seek discards what waits; the plug-in has not read since, yet the ring fills again
    // from the discard's index on.
    ASSERT_TRUE (session.send ("{\"type\": \"seek\", \"pos\": 0.5}"));
    passes();
    const int discardedAt = session.header().discardToIndex.load();
    deliverConstant (*fake, 8192, 200);
    passes (20);
    EXPECT_GE (Session::framesWaiting (writeIndex(), discardedAt), 4096);
    EXPECT_EQ (attached.ring()[discardedAt], 200.0f / 32768.0f);

    // Once the plug-in has moved to the discard's index, waiting counts from its index again.
    session.header().audioReadIndex.store (discardedAt);
    passes();
    const int filled = writeIndex();
    passes (20);
    EXPECT_EQ (writeIndex(), filled) << "the ring is at its fill";
}

TEST_F (VlcEngineCore, ATrackWhoseInputHasEndedPlaysOnUntilItsQueueHasGoneDownstream)
{
    // libVLC says Ended once it has delivered its last frame, ahead of its clock: the
    // plug-in must still be told the track plays while that audio waits to reach it.
    session.header().hostBlockSize.exchange (512);
    ASSERT_TRUE (session.send ("{\"type\": \"play\"}"));
    passes();
    deliverConstant (*fake, 20000, 100);
    fake->state = libvlc_Ended;
    passes (16);
    ASSERT_GT (player->nativePlayer.getAvailableFrames(), 0);
    EXPECT_EQ (session.header().isPlaying.load(), 1) << "frames still wait in the queue";
    EXPECT_EQ (session.header().hasEnded.load(), 0);

    // The plug-in reads on, libVLC's clock with it; once the last frame is in the ring,
    // nothing more is owed.
    int read = 0;

    for (int i = 0; i < 100 && player->nativePlayer.getAvailableFrames() > 0; ++i)
    {
        EXPECT_EQ (session.header().isPlaying.load(), 1);
        read += waiting();
        session.header().audioReadIndex.store (writeIndex());
        fake->clock = read * 1000000LL / 44100;
        passes (8);
    }

    passes (8);
    EXPECT_EQ (player->nativePlayer.getAvailableFrames(), 0);
    EXPECT_EQ (session.header().isPlaying.load(), 0) << "the whole track is in the ring";
    EXPECT_EQ (session.header().hasEnded.load(), 0) << "and not yet heard";

    session.header().audioReadIndex.store (writeIndex());
    passes (16);
    EXPECT_EQ (session.header().hasEnded.load(), 1);
}

TEST_F (VlcEngineCore, AfterADawRateChangeOnlyAudioFromLibVlcsOwnTimeOnReachesTheRing)
{
    ASSERT_TRUE (session.send ("{\"type\": \"play\"}"));
    passes();
    session.header().hostBlockSize.exchange (512);
    deliverConstant (*fake, 8192, 100);
    passes (20);
    ASSERT_GT (waiting(), 0);

    // The DAW goes to 48 kHz: libVLC is sent back to its own time. Until its output has
    // been flushed there, what it still delivers is from where its decoder was.
    fake->time = 3000;
    fake->numCalls = 0;
    session.header().hostSampleRate.exchange (48000);
    passes();
    EXPECT_EQ (calls(), "t");
    session.header().audioReadIndex.store (writeIndex());
    const int before = writeIndex();
    deliverConstant (*fake, 8192, 200);
    passes (20);
    EXPECT_EQ (writeIndex(), before) << "audio from before libVLC's return reached the ring";

    // libVLC is back: its flush drops that audio and what follows plays.
    fake->flush (fake->opaque, 0);
    EXPECT_EQ (player->nativePlayer.getAvailableFrames(), 0);
    deliverConstant (*fake, 8192, 300);
    passes (20);
    ASSERT_GT (waiting(), 0);

    // Only the new audio, rising from silence over its first block rather than starting
    // mid-wave with a click.
    const float level = 300.0f / 32768.0f;
    int first = -1;

    for (int i = 0; i < waiting(); ++i)
    {
        const float v = attached.ring()[(before + 2 * i) % Session::ringFloats];

        if (v != 0.0f && first < 0)
            first = i;

        ASSERT_LE (v, level * 1.0001f) << i;

        if (first >= 0 && i - first < 512)
            ASSERT_NEAR (v, level * (float) (i - first) / 512.0f, level * 0.01f) << i;
        else if (first >= 0)
            ASSERT_FLOAT_EQ (v, level) << i;
    }

    EXPECT_GE (first, 0);
}

TEST_F (VlcEngineCore, ADawRateChangeLibVlcNeverAnswersStillPlaysOn)
{
    ASSERT_TRUE (session.send ("{\"type\": \"play\"}"));
    passes();
    session.header().hostBlockSize.exchange (512);
    fake->time = 3000;
    session.header().hostSampleRate.exchange (48000);
    passes();
    session.header().audioReadIndex.store (writeIndex());
    deliverConstant (*fake, 8192, 200);

    // No flush comes: after a bounded wait the audio plays.
    for (int i = 0; i < 150 && waiting() == 0; ++i)
    {
        juce::Thread::sleep (10);
        passes();
    }

    EXPECT_GT (waiting(), 0);
}
