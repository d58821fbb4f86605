// The vlc form's command handling and pump against a stand-in libVLC: the toggling
// pause, unclamped gain and rate, play with nothing loaded, the MIDI play/pause counter,
// the one-block pump and a ring the plug-in stops reading.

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
            if (auto* f = fakeVlc())
                *f = FakeVlcState();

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

TEST_F (VlcEngineCore, FiveHundredElevenFramesMoveNothingFiveHundredTwelveMoveOneBlockWhateverTheHostBlock)
{
    for (int hostBlock : { 512, 64, 4096, 0 })
    {
        SCOPED_TRACE (hostBlock);
        session.header().hostBlockSize.exchange (hostBlock);
        player->nativePlayer.flushAudio();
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
    }
}

TEST_F (VlcEngineCore, RingThePlugInStopsReadingFillsTo65024Through65535ThenDropsBlocks)
{
    for (int i = 0; i < 140; ++i)
    {
        deliverConstant (*fake, 512, 100);
        passes();
    }

    const int full = waiting();
    EXPECT_GE (full, 65024);
    EXPECT_LE (full, 65535);

    const int index = writeIndex();

    for (int i = 0; i < 10; ++i)
    {
        deliverConstant (*fake, 512, 100);
        passes();
    }

    EXPECT_EQ (writeIndex(), index) << "further blocks are dropped";
    EXPECT_EQ (player->nativePlayer.getAvailableFrames(), 0) << "and taken from the FIFO, not kept";

    // Once the plug-in reads again, blocks move again.
    session.header().audioReadIndex.store ((index + 4096) % Session::ringFloats);
    deliverConstant (*fake, 512, 100);
    passes();
    EXPECT_NE (writeIndex(), index);
}
