// The libVLC player against a stand-in libVLC beside this test program: the delay line,
// the gain ramp, the FIFO, the sample conversion, the start-up arguments and the calls
// each operation makes.

#include "VlcTestSupport.h"

using namespace VlcTest;

namespace
{
    class VlcPlayer : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (auto* f = fakeVlc())
                *f = FakeVlcState();

            player = std::make_unique<NativeMediaPlayer_VLC>();
            player->prepareToPlay (512, 48000.0);
            fake = fakeVlc();
            ASSERT_NE (fake, nullptr) << "the stand-in libVLC beside the test was not loaded";
            ASSERT_NE (player->mediaPlayer, nullptr);
            ASSERT_NE (fake->play, nullptr);
        }

        std::unique_ptr<NativeMediaPlayer_VLC> player;
        FakeVlcState* fake = nullptr;
    };
}

TEST_F (VlcPlayer, StartsLibVlcWithTheTwelveArgumentsAndItsPluginFolder)
{
    const char* expected[] = { "--aout=amem", "--no-video-title-show", "--no-osd", "--no-xlib", "--quiet",
                               "--avcodec-hw=any", "--vout=xcb_x11", "--no-drop-late-frames", "--no-skip-frames",
                               "--clock-jitter=0", "--file-caching=500", "--network-caching=500" };
    ASSERT_EQ (fake->argc, 12);

    for (int i = 0; i < 12; ++i)
        EXPECT_STREQ (fake->args[i], expected[i]) << i;

    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    EXPECT_EQ (juce::String (fake->pluginPathAtNew), folder.getChildFile ("plugins").getFullPathName());
    EXPECT_STREQ (fake->format, "S16N");
    EXPECT_EQ (fake->formatRate, 48000u);
    EXPECT_EQ (fake->formatChannels, 2u);
}

TEST_F (VlcPlayer, TwentyFiveSilentBlocksAfterAFlushThenBlock26CarriesFrames320To831)
{
    fake->state = libvlc_Playing;
    player->flushAudio();
    EXPECT_EQ (player->delayFrames, 12480);
    auto value = [] (int i) { return i + 1; };

    for (int blockIndex = 1; blockIndex <= 26; ++blockIndex)
    {
        deliver (*fake, (blockIndex - 1) * 512, 512, value);
        const auto block = renderBlock (*player);

        if (blockIndex <= 25)
        {
            EXPECT_TRUE (isSilent (block)) << "block " << blockIndex;
            continue;
        }

        for (int j = 0; j < 512; ++j)
        {
            ASSERT_EQ (block.getSample (0, j), (float) value (320 + j) / 32768.0f) << j;
            ASSERT_EQ (block.getSample (1, j), (float) -value (320 + j) / 32768.0f) << j;
        }
    }

    // Any flush starts the count again.
    player->flushAudio();
    deliver (*fake, 0, 512, value);
    EXPECT_TRUE (isSilent (renderBlock (*player)));
}

TEST_F (VlcPlayer, VolumeRampsOverOneBlockFromTheOldGainToOneStepShortOfTheNew)
{
    fake->state = libvlc_Playing;

    for (int i = 0; i < 26; ++i)
    {
        deliverConstant (*fake, 512, 16384);
        renderBlock (*player);
    }

    player->setVolume (0.5f);
    deliverConstant (*fake, 512, 16384);
    auto block = renderBlock (*player);
    EXPECT_EQ (block.getSample (0, 0), 0.5f * 1.0f);
    EXPECT_EQ (block.getSample (0, 511), 0.5f * 0.5009765625f);
    EXPECT_EQ (block.getSample (1, 511), -0.5f * 0.5009765625f);

    for (int j = 1; j < 512; ++j)
        ASSERT_LT (block.getSample (0, j), block.getSample (0, j - 1)) << "falls in equal steps";

    EXPECT_EQ (player->lastGain, 0.5f);
    deliverConstant (*fake, 512, 16384);
    block = renderBlock (*player);
    EXPECT_EQ (block.getSample (0, 0), 0.25f);
    EXPECT_EQ (block.getSample (0, 511), 0.25f);

    // A negative gain is taken as it is: the sign flips.
    player->setVolume (-1.0f);
    deliverConstant (*fake, 512, 16384);
    renderBlock (*player);
    deliverConstant (*fake, 512, 16384);
    EXPECT_EQ (renderBlock (*player).getSample (0, 100), -0.5f);
}

TEST_F (VlcPlayer, CallbackIntoAFullerFifoKeepsItsFirstFramesAndDropsTheRest)
{
    constexpr int capacity = NativeMediaPlayer_VLC::fifoSize - 1;
    const int filled = capacity - 1000;

    for (int done = 0; done < filled; done += 4096)
        deliverConstant (*fake, juce::jmin (4096, filled - done), 1);

    ASSERT_EQ (player->getAvailableFrames(), filled);

    deliver (*fake, 0, 4096, [] (int i) { return 1000 + i; });
    EXPECT_EQ (player->getAvailableFrames(), capacity);
    EXPECT_EQ (player->fifoBuffer.getSample (0, filled), 1000.0f / 32768.0f) << "the callback's first frame";
    EXPECT_EQ (player->fifoBuffer.getSample (0, capacity - 1), 1999.0f / 32768.0f) << "its 1,000th frame";

    deliverConstant (*fake, 10, 7);
    EXPECT_EQ (player->getAvailableFrames(), capacity) << "a full FIFO takes nothing";
}

TEST_F (VlcPlayer, BurstOfLibVlcsStartIsKeptWhole)
{
    // libVLC hands over about 1.2 s when a track starts (and a second at once from Ogg
    // files), in callbacks of 1,024 frames, before the pump takes anything.
    const int burst = (int) (1.2 * 48000.0);

    for (int done = 0; done < burst; done += 1024)
        deliver (*fake, done, juce::jmin (1024, burst - done), [] (int i) { return i % 30000; });

    EXPECT_EQ (player->getAvailableFrames(), burst);
    EXPECT_EQ (player->fifoBuffer.getSample (0, burst - 1), (float) ((burst - 1) % 30000) / 32768.0f);
}

TEST_F (VlcPlayer, SixteenBitSamplesBecomeFloatsTimesTwoToTheMinus15)
{
    struct Case { int sample; float expected; };

    for (auto c : { Case { 16384, 0.5f }, Case { -32768, -1.0f }, Case { 32767, 32767.0f / 32768.0f },
                    Case { 1, 1.0f / 32768.0f }, Case { 0, 0.0f } })
    {
        player->flushAudio();
        const juce::int16 frame[2] = { (juce::int16) c.sample, (juce::int16) c.sample };
        fake->play (fake->opaque, frame, 1, 0);
        EXPECT_EQ (player->fifoBuffer.getSample (0, 0), c.expected) << c.sample;
        EXPECT_EQ (player->fifoBuffer.getSample (1, 0), c.expected) << c.sample;
    }
}

TEST_F (VlcPlayer, PrepareWithRateZeroUses44100AndADelayOf11466Frames)
{
    player->prepareToPlay (512, 0.0);
    EXPECT_EQ (player->sampleRate, 44100.0);
    EXPECT_EQ (player->delayFrames, 11466);
    EXPECT_EQ (fake->formatRate, 44100u);
    EXPECT_EQ (player->delayBuffer.getNumSamples(), 65536);

    player->prepareToPlay (512, 1000.0);
    EXPECT_EQ (player->sampleRate, 44100.0) << "1000 Hz is no rate either";
    player->prepareToPlay (64, 96000.0);
    EXPECT_EQ (player->delayFrames, 24960);
    EXPECT_EQ (fake->formatRate, 96000u);
}

TEST_F (VlcPlayer, PausedLibVlcRendersSilenceAndLeavesTheFifoQueued)
{
    fake->state = libvlc_Playing;

    for (int i = 0; i < 26; ++i)
    {
        deliverConstant (*fake, 512, 16384);
        renderBlock (*player);
    }

    deliverConstant (*fake, 2000, 16384);
    fake->state = libvlc_Paused;
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    block.setSample (0, 7, 0.25f);
    player->render (juce::AudioSourceChannelInfo (&block, 0, 512));
    EXPECT_TRUE (isSilent (block)) << "the region is cleared";
    EXPECT_EQ (player->getAvailableFrames(), 2000);

    fake->state = libvlc_Playing;
    EXPECT_EQ (renderBlock (*player).getSample (0, 0), 0.5f);
    EXPECT_EQ (player->getAvailableFrames(), 2000 - 512);
}

TEST_F (VlcPlayer, RenderFillsOnlyItsRegion)
{
    fake->state = libvlc_Playing;

    for (int i = 0; i < 26; ++i)
    {
        deliverConstant (*fake, 512, 16384);
        renderBlock (*player);
    }

    deliverConstant (*fake, 100, 16384);
    juce::AudioBuffer<float> block (2, 300);
    block.clear();
    player->render (juce::AudioSourceChannelInfo (&block, 100, 100));
    EXPECT_EQ (block.getMagnitude (0, 0, 100), 0.0f);
    EXPECT_EQ (block.getSample (0, 100), 0.5f);
    EXPECT_EQ (block.getSample (0, 199), 0.5f);
    EXPECT_EQ (block.getMagnitude (0, 200, 100), 0.0f);
}

TEST_F (VlcPlayer, OperationsFlushAndCallLibVlcAsTheyShould)
{
    const auto media = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("a b#.wav");
    ASSERT_TRUE (media.replaceWithText ("RIFF"));

    fake->lastRate = 3.0f;
    ASSERT_TRUE (player->loadFile (media.getFullPathName()));
    EXPECT_EQ (fake->lastRate, 1.0f) << "the rate is reset on load";
    EXPECT_EQ (juce::String (fake->lastLocation), juce::URL (media).toString (true));
    EXPECT_TRUE (juce::String (fake->lastLocation).startsWith ("file:///"));
    EXPECT_TRUE (fake->hasMedia);
    EXPECT_EQ (player->getLengthMs(), 123456789012LL) << "the length passes as it is";

    // Each of these empties the FIFO.
    const std::vector<std::pair<const char*, std::function<void()>>> flushing {
        { "pause", [&] { player->pause(); } }, { "stop", [&] { player->stop(); } },
        { "setPosition", [&] { player->setPosition (0.5f); } }, { "setRate", [&] { player->setRate (2.0f); } },
        { "unload", [&] { player->unload(); } }, { "libVLC's flush", [&] { fake->flush (fake->opaque, 0); } } };

    for (auto& [name, operation] : flushing)
    {
        deliverConstant (*fake, 700, 5);
        ASSERT_EQ (player->getAvailableFrames(), 700);
        operation();
        EXPECT_EQ (player->getAvailableFrames(), 0) << name;
    }

    EXPECT_EQ (fake->lastPosition, 0.5f);
    EXPECT_EQ (fake->lastRate, 2.0f);
    EXPECT_FALSE (fake->hasMedia) << "unload clears the media";

    // The window handle reaches libVLC as the X window id.
    player->setWindowHandle (reinterpret_cast<void*> ((uintptr_t) 0x2a00007));
    EXPECT_EQ (fake->lastXWindow, 0x2a00007u);
    player->setWindowHandle (nullptr);
    EXPECT_EQ (fake->xwindowCalls, 1) << "a null handle is not passed on";
}

TEST_F (VlcPlayer, PathsThatNameNoFileWithContentFailToLoad)
{
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto empty = temp.getChildFile ("empty.mp3");
    const auto folder = temp.getChildFile ("x.mp4");
    ASSERT_TRUE (empty.replaceWithText (""));
    ASSERT_TRUE (folder.createDirectory());

    for (auto path : { empty.getFullPathName(), folder.getFullPathName(), temp.getChildFile ("missing.wav").getFullPathName(),
                       juce::String ("relative.wav"), juce::String() })
    {
        EXPECT_FALSE (player->loadFile (path)) << path;
        EXPECT_EQ (fake->setMediaCalls, 0) << path;
    }
}
