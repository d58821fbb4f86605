// The libVLC player against a stand-in libVLC beside this test program: the queue, the
// gain ramp, the sample conversion, the conversion of each source rate to the DAW's, the
// times libVLC gives its audio, the start-up arguments and the calls each operation makes.

#include "VlcTestSupport.h"

#include <cmath>
#include <thread>

using namespace VlcTest;

namespace
{
    // The tests play libVLC's part: they call the callbacks the player registered, through the
    // pointers and the opaque value kept in the fake state, and then look at the player's queue
    // and at the calls the fake recorded. Apart from the full-queue test, all of it runs on the
    // test's own thread.
    class VlcPlayer : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The reset comes before the player is made, so that callbacks and counts left by an
            // earlier test cannot pass for this one's.
            resetFakeVlc();

            player = std::make_unique<NativeMediaPlayer_VLC>();
            player->prepareToPlay (512, 48000.0);
            fake = fakeVlc();
            // These are fatal because the tests call through the pointers without looking at them
            // again.
            ASSERT_NE (fake, nullptr) << "the stand-in libVLC beside the test was not loaded";
            ASSERT_NE (player->mediaPlayer, nullptr);
            ASSERT_NE (fake->play, nullptr);
            ASSERT_NE (fake->setup, nullptr);
        }

        // libVLC's setup call for a source of this rate and channel count; returns the
        // rate the player asked for.
        unsigned setUpSource (unsigned rate, unsigned channels = 2)
        {
            // The format, rate and channel count go both ways: libVLC offers its own and the
            // player writes back what it wants. Here float is offered and 16-bit in native byte
            // order must come back, in two channels even for a mono source. The pointers lead to
            // local copies, so the fake's opaque value stays as it is.
            char format[5] = "FL32";
            void* opaque = fake->opaque;
            EXPECT_EQ (fake->setup (&opaque, format, &rate, &channels), 0);
            EXPECT_STREQ (format, "S16N");
            EXPECT_EQ (channels, 2u);
            return rate;
        }

        // Everything queued, rendered in blocks.
        std::vector<float> renderAll (int channel = 0)
        {
            std::vector<float> out;

            // Blocks are taken until the queue is empty. The last one is kept with the silence
            // that fills it up, so the result can be longer than what was queued: 1,000 frames
            // come back as 1,024 samples. Callers therefore check for at least the expected size,
            // or for whole blocks.
            while (player->getAvailableFrames() > 0)
            {
                const auto block = renderBlock (*player);
                const int n = juce::jmin (512, (int) block.getNumSamples());

                for (int i = 0; i < n; ++i)
                    out.push_back (block.getSample (channel, i));
            }

            return out;
        }

        std::unique_ptr<NativeMediaPlayer_VLC> player;
        FakeVlcState* fake = nullptr;
    };

    // A sine of the frequency at the rate, 16-bit, amplitude 0.5.
    std::function<int (int)> sine (double frequency, double rate)
    {
        // 16384 is half of 32768, hence the 0.5. For 1,000 Hz at 48,000, sample 12 is a quarter of
        // a cycle and gives 16384. The capture is by value because the function returned outlives
        // this call.
        return [=] (int i) { return (int) std::lround (16384.0 * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate)); };
    }
}

TEST_F (VlcPlayer, StartsLibVlcWithItsArgumentsAndTakesEachSourceAtItsOwnRate)
{
    const char* expected[] = { "--aout=amem", "--no-video-title-show", "--no-osd", "--no-xlib", "--quiet",
                               "--avcodec-hw=any", "--vout=xcb_x11", "--no-drop-late-frames", "--no-skip-frames",
                               "--clock-jitter=0", "--file-caching=500", "--network-caching=500", "--codec=avcodec,any" };
    // Fatal, so that the loop below does not read arguments that were not passed. The order is
    // checked along with the text.
    ASSERT_EQ (fake->argc, 13);

    for (int i = 0; i < 13; ++i)
        EXPECT_STREQ (fake->args[i], expected[i]) << i;

    // The fake notes the plug-in path as it stood when the libVLC instance was made; setting it
    // later would be too late for libVLC to find its plug-ins. It must name the folder beside the
    // running executable.
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    EXPECT_EQ (juce::String (fake->pluginPathAtNew), folder.getChildFile ("plugins").getFullPathName());

    // 16-bit stereo, at the source's rate: libVLC does no rate conversion of its own.
    for (unsigned rate : { 22050u, 44100u, 48000u, 88200u, 96000u })
        EXPECT_EQ (setUpSource (rate, 1), rate);
}

TEST_F (VlcPlayer, FramesComeOutAsDeliveredWithNothingHeldBack)
{
    // Values run from 1 to 15,360 over the 30 blocks, so none is zero and none repeats. Silence, a
    // lost frame or a doubled one would each show as a mismatch.
    auto value = [] (int i) { return i % 20000 + 1; };

    for (int blockIndex = 0; blockIndex < 30; ++blockIndex)
    {
        deliver (*fake, blockIndex * 512, 512, value);
        const auto block = renderBlock (*player);

        for (int j = 0; j < 512; ++j)
        {
            // Exact comparison is right here: a 16-bit integer divided by a power of two has an
            // exact float value. The right channel is the left negated, so swapped or doubled
            // channels are caught.
            ASSERT_EQ (block.getSample (0, j), (float) value (blockIndex * 512 + j) / 32768.0f) << blockIndex << " " << j;
            ASSERT_EQ (block.getSample (1, j), (float) -value (blockIndex * 512 + j) / 32768.0f) << blockIndex << " " << j;
        }
    }

    // The last frames of a track: a short block, silent after them.
    deliverConstant (*fake, 100, 16384);
    const auto last = renderBlock (*player);
    EXPECT_EQ (last.getSample (0, 99), 0.5f);
    EXPECT_EQ (last.getMagnitude (0, 100, 412), 0.0f);
    EXPECT_EQ (player->getAvailableFrames(), 0);
}

TEST_F (VlcPlayer, VolumeRampsOverOneBlockFromTheOldGainToOneStepShortOfTheNew)
{
    player->setVolume (0.5f);
    // The gain goes from 1.0 to 0.5 in 512 steps of 0.0009765625. Sample 0 still has the old gain,
    // and sample 511 has 1 - 511 x 0.0009765625 = 0.5009765625, one step above the target.
    deliverConstant (*fake, 512, 16384);
    auto block = renderBlock (*player);
    EXPECT_EQ (block.getSample (0, 0), 0.5f * 1.0f);
    EXPECT_EQ (block.getSample (0, 511), 0.5f * 0.5009765625f);
    EXPECT_EQ (block.getSample (1, 511), -0.5f * 0.5009765625f);

    for (int j = 1; j < 512; ++j)
        ASSERT_LT (block.getSample (0, j), block.getSample (0, j - 1)) << "falls in equal steps";

    // After the ramp the stored gain is the target itself, not the last step used, so the next
    // block is level at 0.5 x 0.5 = 0.25.
    EXPECT_EQ (player->lastGain, 0.5f);
    deliverConstant (*fake, 512, 16384);
    block = renderBlock (*player);
    EXPECT_EQ (block.getSample (0, 0), 0.25f);
    EXPECT_EQ (block.getSample (0, 511), 0.25f);

    // A negative gain is taken as it is: the sign flips.
    player->setVolume (-1.0f);
    deliverConstant (*fake, 512, 16384);
    // This block holds the ramp from 0.5 down to -1.0 and is thrown away; the one after it has the
    // steady gain that is tested.
    renderBlock (*player);
    deliverConstant (*fake, 512, 16384);
    EXPECT_EQ (renderBlock (*player).getSample (0, 100), -0.5f);
}

TEST_F (VlcPlayer, BurstsOfSecondsAreKeptWhole)
{
    // libVLC hands over about 1.2 s when a track starts and a second at once from Ogg
    // files: two seconds at 96 kHz, in callbacks of 8,192 frames, before anything is taken.
    player->prepareToPlay (512, 96000.0);
    const int burst = 2 * 96000;

    // 192,000 frames make 23 full callbacks and a last one of 3,584, all on this thread. If the
    // queue were too small, the callback would wait for a reader that does not exist here and the
    // test would hang.
    for (int done = 0; done < burst; done += 8192)
        deliver (*fake, done, juce::jmin (8192, burst - done), [] (int i) { return i % 30000; });

    ASSERT_EQ (player->getAvailableFrames(), burst);
    const auto out = renderAll();
    ASSERT_EQ ((int) out.size() / 512, (burst + 511) / 512);

    for (int i = 0; i < burst; ++i)
        ASSERT_EQ (out[(size_t) i], (float) (i % 30000) / 32768.0f) << i;
}

TEST_F (VlcPlayer, AFullQueueHoldsLibVlcBackUntilThereIsRoomAndLosesNothing)
{
    // The writer may not fill the whole ring: retainedFrames of it stay out of its reach, so this
    // difference is the most that can be queued.
    const int room = NativeMediaPlayer_VLC::fifoSize - NativeMediaPlayer_VLC::retainedFrames;

    for (int done = 0; done < room - 1000; done += 8192)
        deliverConstant (*fake, juce::jmin (8192, room - 1000 - done), 1);

    ASSERT_EQ (player->getAvailableFrames(), room - 1000);

    std::atomic<bool> returned { false };
    // With 1,000 places free, 1,000 of the 4,096 frames go in and 3,096 wait. The values from
    // 1,000 up tell them from the constant 1 queued before them.
    std::thread libVlcThread ([&] { deliver (*fake, 0, 4096, [] (int i) { return 1000 + i; }); returned = true; });
    juce::Thread::sleep (100);
    // From the thread's start to its join the checks must be non-fatal. A failed ASSERT would
    // return from the test and destroy a std::thread that is still joinable, which ends the whole
    // program.
    EXPECT_FALSE (returned.load()) << "the callback waits for room";
    EXPECT_EQ (player->getAvailableFrames(), room) << "what fits is queued at once";

    // The reader takes 4,000 frames: the rest goes in and the callback returns.
    for (int i = 0; i < 8; ++i)
        renderBlock (*player, 500);

    libVlcThread.join();
    EXPECT_TRUE (returned.load());
    // 8 x 500 = 4,000 frames were taken and the 3,096 that waited have gone in, whether or not the
    // writer needed several turns to place them.
    EXPECT_EQ (player->getAvailableFrames(), room - 4000 + 3096);

    const auto out = renderAll();
    ASSERT_EQ (out.size() % 512, 0u);
    // What remains of the constant frames comes first: room - 1000 were queued and 4,000 of them
    // were read. The marked frames must follow without a gap, though they were written in parts.
    const int first = room - 1000 - 4000;
    ASSERT_GE ((int) out.size(), first + 4096);

    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (out[(size_t) (first + i)], (float) (1000 + i) / 32768.0f) << i;

    // A stop lets a waiting callback go rather than hang libVLC.
    for (int done = 0; done < room; done += 8192)
        deliverConstant (*fake, juce::jmin (8192, room - done), 1);

    returned = false;
    std::thread blocked ([&] { deliverConstant (*fake, 4096, 2); returned = true; });
    juce::Thread::sleep (50);
    EXPECT_FALSE (returned.load());
    // Must come before the join: no one reads the queue any more, so the stop is what frees the
    // callback. The queue is empty afterwards, which means that the frames still waiting are
    // dropped too.
    player->stop();
    blocked.join();
    EXPECT_EQ (player->getAvailableFrames(), 0);
}

TEST_F (VlcPlayer, SixteenBitSamplesBecomeFloatsTimesTwoToTheMinus15)
{
    struct Case { int sample; float expected; };

    // The ends of the range matter most: -32768 becomes exactly -1.0, while 32767 stays one step
    // below 1.0.
    for (auto c : { Case { 16384, 0.5f }, Case { -32768, -1.0f }, Case { 32767, 32767.0f / 32768.0f },
                    Case { 1, 1.0f / 32768.0f }, Case { 0, 0.0f } })
    {
        player->flushAudio();
        const juce::int16 frame[2] = { (juce::int16) c.sample, (juce::int16) c.sample };
        fake->play (fake->opaque, frame, 1, 0);
        const auto block = renderBlock (*player, 1);
        EXPECT_EQ (block.getSample (0, 0), c.expected) << c.sample;
        EXPECT_EQ (block.getSample (1, 0), c.expected) << c.sample;
    }
}

TEST_F (VlcPlayer, EverySourceRateComesOutCleanAtEveryDawRateAndWhole)
{
    struct Case { unsigned source; double daw; };
    const double tone = 1000.0;

    for (unsigned source : { 22050u, 44100u, 48000u, 88200u, 96000u })
    {
        for (double daw : { 44100.0, 48000.0, 96000.0 })
        {
            SCOPED_TRACE (juce::String (source) + " Hz into " + juce::String (daw));
            // The order is prepare, then setup, as in the fixture: the DAW's rate is known before
            // the source's arrives. One player goes through all 15 pairs, so nothing from one pair
            // may disturb the next.
            player->prepareToPlay (512, daw);
            setUpSource (source);

            // One second, in callbacks of 1,152 frames (as an MP3 gives them), then libVLC's drain.
            const int frames = (int) source;

            // The last callback is usually short: 22,050 frames are 19 callbacks of 1,152 and one
            // of 162.
            for (int done = 0; done < frames; done += 1152)
                deliver (*fake, done, juce::jmin (1152, frames - done), sine (tone, source));

            // The drain tells the player that no more input follows. The length is checked only
            // after it, to within two frames of one second.
            fake->drain (fake->opaque);
            const int expected = (int) daw;
            EXPECT_NEAR (player->getAvailableFrames(), expected, 2) << "a second at the DAW rate, to its end";

            const auto out = renderAll();
            ASSERT_GE ((int) out.size(), expected - 2);
            // The measured stretch starts a tenth of a second in and lasts half a second. At 48
            // kHz that is 24,000 samples from sample 4,800, or 500 whole cycles of the tone.
            EXPECT_GT (productsUnderSine (out, expected / 10, expected / 2, tone, daw), 65.0);
        }
    }

    // A rate unknown to the setup (0) is taken as the DAW's.
    EXPECT_EQ (setUpSource (0), 96000u);
}

TEST_F (VlcPlayer, ASourceWhoseRateChangesMidTrackKeepsItsPitch)
{
    // An MP3 joined from a 44.1 kHz and a 48 kHz part: libVLC sets its output up again
    // at the join.
    setUpSource (44100);

    for (int done = 0; done < 44100; done += 1152)
        deliver (*fake, done, juce::jmin (1152, 44100 - done), sine (440.0, 44100.0));

    // There is no drain before this setup, so the player learns of the join from the new rate
    // alone. Audio queued from the first part has to survive it.
    setUpSource (48000);

    for (int done = 0; done < 48000; done += 1152)
        deliver (*fake, done, juce::jmin (1152, 48000 - done), sine (660.0, 48000.0));

    fake->drain (fake->opaque);
    const auto out = renderAll();
    // Each part lasts a second, so about 96,000 frames are due at 48 kHz; up to 600 may be missing
    // around the join.
    ASSERT_GE ((int) out.size(), 2 * 48000 - 600);
    EXPECT_GT (productsUnderSine (out, 5000, 24000, 440.0, 48000.0), 65.0) << "the first part";
    // Samples 53,000 to 77,000 lie well inside the second part. Converted at the first part's
    // rate, the 660 Hz tone would come out at about 718 Hz.
    EXPECT_GT (productsUnderSine (out, 48000 + 5000, 24000, 660.0, 48000.0), 65.0) << "the second part, at its own pitch";
}

TEST_F (VlcPlayer, DawRateChangeDropsTheOldAudioGoesBackToLibVlcsTimeAndConvertsTheNextDelivery)
{
    // The fake logs certain calls as one letter each, and setting numCalls to 0 starts a new log.
    // A "t" goes with a new lastSetTime.
    auto calls = [this] { return juce::String (fake->calls, (size_t) fake->numCalls); };
    const auto media = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("rate.wav");
    // Four bytes are enough because the fake decodes nothing, but the file must not be empty: the
    // player refuses an empty one.
    ASSERT_TRUE (media.replaceWithText ("RIFF"));
    ASSERT_TRUE (player->loadFile (media.getFullPathName()));
    player->play();
    setUpSource (48000);
    deliverConstant (*fake, 700, 5);
    fake->numCalls = 0;

    fake->time = 5000;
    player->prepareToPlay (512, 96000.0);
    EXPECT_EQ (calls(), "t") << "libVLC goes on from its own time, its output as it was";
    EXPECT_EQ (fake->lastSetTime, 5000);
    EXPECT_EQ (player->getAvailableFrames(), 0) << "audio made for the old rate is dropped";
    EXPECT_EQ (fake->state, libvlc_Playing);

    fake->numCalls = 0;
    player->prepareToPlay (512, 96000.0);
    EXPECT_EQ (calls(), "") << "the same rate again changes nothing";

    // No new setup is sent. The player has to remember the source's 48 kHz and convert it to the
    // new rate, so 4,800 frames become 9,600.
    deliver (*fake, 0, 4800, sine (1000.0, 48000.0));
    fake->drain (fake->opaque);
    EXPECT_NEAR (player->getAvailableFrames(), 9600, 2) << "0.1 s at 96 kHz";
}

TEST_F (VlcPlayer, EachFrameCarriesTheTimeLibVlcWantsItHeard)
{
    EXPECT_EQ (player->microsUntilNextFrameIsDue(), 0) << "nothing queued";

    fake->clock = 1000000;
    deliverConstant (*fake, 480, 100);
    // The temporary vector lives only until the callback returns, so the player has to copy the
    // samples during the call. 960 values are 480 stereo frames.
    fake->play (fake->opaque, std::vector<juce::int16> (960, 7).data(), 480, 1500000);

    // The first callback said 0 (long past); the second 1.5 s on libVLC's clock.
    EXPECT_EQ (player->microsUntilNextFrameIsDue(), -1000000);
    renderBlock (*player, 480);
    EXPECT_EQ (player->microsUntilNextFrameIsDue(), 500000);
    renderBlock (*player, 240);
    EXPECT_EQ (player->microsUntilNextFrameIsDue(), 505000) << "240 frames at 48 kHz later";

    // libVLC's pause stops its clock: after 2 s of pause the rest is due 2 s later.
    fake->pause (fake->opaque, 1200000);
    fake->resume (fake->opaque, 3200000);
    // The fake's clock still stands at 1,000,000. The 2,000,000 added come from the pause, taken
    // as the resume time less the pause time.
    EXPECT_EQ (player->microsUntilNextFrameIsDue(), 2505000);
}

TEST_F (VlcPlayer, FramesRenderedButNotHeardAreGivenAgain)
{
    auto value = [] (int i) { return i + 1; };
    deliver (*fake, 0, 2048, value);
    renderBlock (*player);
    renderBlock (*player);
    renderBlock (*player);

    // Three blocks took 1,536 of 2,048 frames and left 512. Giving 1,024 back makes 1,536, and the
    // next frame out is number 512, the first of the second block.
    player->unrender (1024);
    EXPECT_EQ (player->getAvailableFrames(), 2048 - 512);
    EXPECT_EQ (renderBlock (*player).getSample (0, 0), (float) value (512) / 32768.0f);

    // Never back past a flush.
    player->flushAudio();
    deliver (*fake, 5000, 100, value);
    renderBlock (*player);
    // Far more is asked for than was rendered since the flush. Only those 100 frames may return;
    // older ones belong to audio that was dropped.
    player->unrender (4096);
    EXPECT_EQ (player->getAvailableFrames(), 100);
    EXPECT_EQ (renderBlock (*player).getSample (0, 0), (float) value (5000) / 32768.0f);
}

TEST_F (VlcPlayer, PauseHoldsTheQueueAndAPauseOnAPausedPlayerResumesIt)
{
    const auto media = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("pause.wav");
    ASSERT_TRUE (media.replaceWithText ("RIFF"));
    ASSERT_TRUE (player->loadFile (media.getFullPathName()));
    player->play();
    deliverConstant (*fake, 2000, 16384);
    EXPECT_FALSE (player->isHeld());

    player->pause();
    EXPECT_EQ (fake->state, libvlc_Paused);
    EXPECT_TRUE (player->isHeld());
    // Reading the request also clears it, so one pause gives one request and the second call finds
    // none.
    EXPECT_TRUE (player->takeUnrenderRequest()) << "pause asks for the unheard audio back";
    EXPECT_FALSE (player->takeUnrenderRequest());
    EXPECT_EQ (player->getAvailableFrames(), 2000) << "nothing libVLC delivered is thrown away";

    // The same call works as a toggle. On the way back no unrender request is made, since a second
    // one would repeat audio already given back.
    player->pause();
    EXPECT_EQ (fake->state, libvlc_Playing);
    EXPECT_FALSE (player->isHeld());
    EXPECT_FALSE (player->takeUnrenderRequest());
    EXPECT_EQ (player->getAvailableFrames(), 2000);

    // libVLC pausing by itself holds the player too.
    fake->state = libvlc_Paused;
    EXPECT_TRUE (player->isHeld());
}

TEST_F (VlcPlayer, RenderFillsOnlyItsRegion)
{
    deliverConstant (*fake, 100, 16384);
    juce::AudioBuffer<float> block (2, 300);
    // A new AudioBuffer holds undefined samples, so it is cleared for the zero checks on both
    // sides of the region to mean anything.
    block.clear();
    player->render (juce::AudioSourceChannelInfo (&block, 100, 100));
    EXPECT_EQ (block.getMagnitude (0, 0, 100), 0.0f);
    EXPECT_EQ (block.getSample (0, 100), 0.5f);
    EXPECT_EQ (block.getSample (0, 199), 0.5f);
    EXPECT_EQ (block.getMagnitude (0, 200, 100), 0.0f);
}

TEST_F (VlcPlayer, OperationsFlushOrKeepTheQueueAndCallLibVlcAsTheyShould)
{
    const auto media = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("a b#.wav");
    ASSERT_TRUE (media.replaceWithText ("RIFF"));

    // A rate left over from an earlier track, planted to show that the load puts it back to 1.0.
    fake->lastRate = 3.0f;
    ASSERT_TRUE (player->loadFile (media.getFullPathName()));
    EXPECT_EQ (fake->lastRate, 1.0f) << "the rate is reset on load";
    // The space and the # in the file name need escaping: in a URL a bare # would start a fragment
    // and cut the name short.
    EXPECT_EQ (juce::String (fake->lastLocation), juce::URL (media).toString (true));
    EXPECT_TRUE (juce::String (fake->lastLocation).startsWith ("file:///"));
    EXPECT_TRUE (fake->hasMedia);
    // This length does not fit in 32 bits, so an int anywhere on the way would change it.
    EXPECT_EQ (player->getLengthMs(), 123456789012LL) << "the length passes as it is";
    EXPECT_STREQ (fake->lastMediaOption, "");

    // Ogg, Opus and MP4 files go through FFmpeg's reader inside libVLC.
    for (auto name : { "a.ogg", "b.opus", "c.oga", "d.mp4", "e.m4a", "f.m4v", "g.mov" })
    {
        // Cleared before each load, so the option from the previous file cannot pass for this
        // one's.
        fake->lastMediaOption[0] = 0;
        const auto ogg = media.getSiblingFile (name);
        ASSERT_TRUE (ogg.replaceWithText ("OggS"));
        ASSERT_TRUE (player->loadFile (ogg.getFullPathName()));
        EXPECT_STREQ (fake->lastMediaOption, ":demux=avformat,any") << name;
    }

    fake->lastMediaOption[0] = 0;
    ASSERT_TRUE (player->loadFile (media.getFullPathName()));
    EXPECT_STREQ (fake->lastMediaOption, "");

    // Each of these empties the queue; so does libVLC's flush after a seek, which drops
    // what was decoded before the new position.
    const std::vector<std::pair<const char*, std::function<void()>>> flushing {
        { "stop", [&] { player->stop(); } }, { "setPosition", [&] { player->setPosition (0.5f); } },
        { "libVLC's flush after a seek", [&] { fake->flush (fake->opaque, 0); } }, { "unload", [&] { player->unload(); } } };

    for (auto& [name, operation] : flushing)
    {
        deliverConstant (*fake, 700, 5);
        ASSERT_EQ (player->getAvailableFrames(), 700);
        operation();
        EXPECT_EQ (player->getAvailableFrames(), 0) << name;
    }

    EXPECT_EQ (fake->lastPosition, 0.5f);
    EXPECT_FALSE (fake->hasMedia) << "unload clears the media";

    // A rate change keeps what libVLC delivered until the rate has stood (see below).
    deliverConstant (*fake, 700, 5);
    player->setRate (2.0f);
    EXPECT_EQ (fake->lastRate, 2.0f);
    EXPECT_EQ (player->getAvailableFrames(), 700);

    // libVLC's own flushes (its output set up again for a new source format, a drained
    // track's end) keep what it delivered, to be heard.
    fake->flush (fake->opaque, 0);
    EXPECT_EQ (player->getAvailableFrames(), 700);
    fake->drain (fake->opaque);
    EXPECT_TRUE (player->inputFinished());
    fake->flush (fake->opaque, 0);
    EXPECT_EQ (player->getAvailableFrames(), 700);

    // The window handle reaches libVLC as the X window id.
    player->setWindowHandle (reinterpret_cast<void*> ((uintptr_t) 0x2a00007));
    EXPECT_EQ (fake->lastXWindow, 0x2a00007u);
    player->setWindowHandle (nullptr);
    // The count is still 1 from the real handle, so the null one caused no call at all.
    EXPECT_EQ (fake->xwindowCalls, 1) << "a null handle is not passed on";
}

TEST_F (VlcPlayer, EndedOnlyOnceEveryFrameIsHeard)
{
    const auto media = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("end.wav");
    ASSERT_TRUE (media.replaceWithText ("RIFF"));
    ASSERT_TRUE (player->loadFile (media.getFullPathName()));
    player->play();
    deliverConstant (*fake, 1000, 5);
    // libVLC reports the end once it has handed over its last audio, which is earlier than the end
    // the listener hears.
    fake->state = libvlc_Ended;
    EXPECT_FALSE (player->hasEnded()) << "1,000 frames still queued";

    renderBlock (*player);
    renderBlock (*player);
    // The two blocks emptied the player's own queue, but rendered frames may still wait in the
    // ring. The player knows of them only through this count, so it has to be kept up to date for
    // hasEnded() to be right.
    player->setFramesQueuedDownstream (1000);
    EXPECT_FALSE (player->hasEnded()) << "1,000 frames still in the ring";

    player->setFramesQueuedDownstream (0);
    EXPECT_TRUE (player->hasEnded());
}

TEST_F (VlcPlayer, ARefusedLoadLeavesNoMediaToPlay)
{
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto good = temp.getChildFile ("good.wav");
    const auto empty = temp.getChildFile ("empty.mp3");
    const auto folder = temp.getChildFile ("x.mp4");
    ASSERT_TRUE (good.replaceWithText ("RIFF"));
    ASSERT_TRUE (empty.replaceWithText (""));
    ASSERT_TRUE (folder.createDirectory());

    for (auto path : { empty.getFullPathName(), folder.getFullPathName(), temp.getChildFile ("missing.wav").getFullPathName(),
                       juce::String ("relative.wav"), juce::String() })
    {
        // Each refused path starts with a good track playing, so the checks show that the refusal
        // itself removed it and that play cannot bring the old track back.
        ASSERT_TRUE (player->loadFile (good.getFullPathName()));
        player->play();
        ASSERT_TRUE (fake->hasMedia);

        EXPECT_FALSE (player->loadFile (path)) << path;
        EXPECT_FALSE (fake->hasMedia) << path << ": the previous track is gone";
        EXPECT_NE (fake->state, libvlc_Playing) << path;
    }
}

TEST_F (VlcPlayer, AFailureLibVlcReportsIsTakenOncePerLoad)
{
    const auto media = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("bad.mkv");
    ASSERT_TRUE (media.replaceWithText ("not a file libVLC can play"));
    ASSERT_TRUE (player->loadFile (media.getFullPathName()));
    player->play();
    EXPECT_FALSE (player->takeFailedPlayback());

    fake->state = libvlc_Error;
    EXPECT_TRUE (player->takeFailedPlayback());
    // The fake still reports the error state, so it is the player that remembers having handed
    // this failure over. The next load makes it ready to report again.
    EXPECT_FALSE (player->takeFailedPlayback());

    ASSERT_TRUE (player->loadFile (media.getFullPathName()));
    fake->state = libvlc_Error;
    EXPECT_TRUE (player->takeFailedPlayback());
}

TEST_F (VlcPlayer, PlayKeepsATrackOnItsWayAndStartsAnEndedOneAfresh)
{
    const auto media = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("again.wav");
    ASSERT_TRUE (media.replaceWithText ("RIFF"));
    ASSERT_TRUE (player->loadFile (media.getFullPathName()));
    player->play();

    for (auto state : { libvlc_Opening, libvlc_Buffering, libvlc_Playing })
    {
        fake->state = state;
        deliverConstant (*fake, 100, 5);
        // The count is read on each pass because nothing renders here and the queue keeps growing.
        const int queued = player->getAvailableFrames();
        player->play();
        EXPECT_EQ (player->getAvailableFrames(), queued) << "state " << (int) state;
    }

    // In these states play() starts the track over, and audio left from the last run would be
    // heard ahead of the new start, so the queue must be emptied.
    for (auto state : { libvlc_Ended, libvlc_Stopped, libvlc_Error })
    {
        fake->state = state;
        deliverConstant (*fake, 100, 5);
        player->play();
        EXPECT_EQ (player->getAvailableFrames(), 0) << "state " << (int) state;
    }
}

TEST_F (VlcPlayer, ARateThatHasStoodTakesLibVlcBackToItsOwnTimeOnce)
{
    auto calls = [this] { return juce::String (fake->calls, (size_t) fake->numCalls); };
    const auto media = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("speed.wav");
    ASSERT_TRUE (media.replaceWithText ("RIFF"));
    ASSERT_TRUE (player->loadFile (media.getFullPathName()));
    player->play();
    deliverConstant (*fake, 4000, 5);
    fake->time = 7000;
    fake->numCalls = 0;

    // A slider dragged: three rates in quick succession, each at once for the picture.
    for (float rate : { 1.5f, 1.8f, 2.0f })
    {
        player->setRate (rate);
        EXPECT_EQ (fake->lastRate, rate);
        // Called straight after each change, as a polling loop might. The seek has to wait for the
        // rate to settle, or a dragged slider would drop the queue at every step.
        player->followRateChange();
    }

    player->followRateChange();
    EXPECT_EQ (calls(), "") << "the rate has not stood yet";
    EXPECT_EQ (player->getAvailableFrames(), 4000);
    EXPECT_FALSE (player->takeTrimRequest());

    // Long enough for the rate to count as settled. The wait runs from the last change, so the
    // three quick ones lead to a single seek.
    juce::Thread::sleep (200);
    player->followRateChange();
    EXPECT_EQ (calls(), "t") << "once, to libVLC's own time";
    EXPECT_EQ (fake->lastSetTime, 7000);
    EXPECT_EQ (player->getAvailableFrames(), 0) << "audio at the old speed is not heard";
    EXPECT_TRUE (player->takeTrimRequest()) << "nor what waits downstream";

    player->followRateChange();
    // Setting the rate already in use must not start a new wait, or the queue would be emptied for
    // nothing.
    player->setRate (2.0f);
    juce::Thread::sleep (200);
    player->followRateChange();
    EXPECT_EQ (calls(), "t") << "the same rate again changes nothing";

    // A rate changed while paused is followed on resume.
    player->setRate (1.0f);
    player->pause();
    juce::Thread::sleep (200);
    player->followRateChange();
    // The pause adds "z" and no "t" follows although the rate has stood long enough: while the
    // player is held, the change stays pending.
    EXPECT_EQ (calls(), "tz");
    // The second pause resumes the player and adds another "z". The pending change is then
    // followed at once, which gives the final "t".
    player->pause();
    player->followRateChange();
    EXPECT_EQ (calls(), "tzzt");
}

TEST_F (VlcPlayer, PrepareWithNoRateUses44100)
{
    struct Case { double given, used; };

    // A rate of 0 and one as low as 1,000 are replaced by 44,100, while 22,050 is accepted as
    // given.
    for (auto c : { Case { 0.0, 44100.0 }, Case { 1000.0, 44100.0 }, Case { 96000.0, 96000.0 }, Case { 22050.0, 22050.0 } })
    {
        player->prepareToPlay (512, c.given);
        EXPECT_EQ (player->sampleRate, c.used) << c.given;

        // A 48 kHz source comes out at the rate in use.
        setUpSource (48000);
        deliver (*fake, 0, 4800, sine (1000.0, 48000.0));
        fake->drain (fake->opaque);
        // 4,800 frames at 48 kHz are a tenth of a second, so a tenth of the rate is due: 4,410
        // frames at 44,100.
        EXPECT_NEAR (player->getAvailableFrames(), c.used / 10.0, 2.0) << c.given;
    }
}
