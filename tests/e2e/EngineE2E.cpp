// The whole chain as a user meets it: MarovaneHost loads the bundle, the plug-in starts
// the real MarovaneEngine from inside it, and the engine plays a restored track into
// the host's output.

#include "E2EHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace e2e;

namespace
{
// Both values go to the host as arguments and also turn block numbers into sample positions here,
// so they must stay in step with what playArgs passes. One block is 512 / 48000 s, about 10.7 ms.
constexpr double hostRate = 48000.0;
constexpr int hostBlock = 512;

// Shared ground for the tests: playArgs builds a host command line that records to a file, and
// statusAt picks one status line out of the printed output afterwards. Most tests then judge the
// recording by level and frequency, and the host's printed fields by value.
class EngineE2E : public ::testing::Test
{
protected:
    // A skip raised in SetUp keeps the test body from running, so the tests may take the engine
    // and sox for granted. A test that needs another tool has to check for it itself, as the
    // ffmpeg one does.
    void SetUp() override
    {
        if (const auto why = whyEngineTestCannotRun ({ "sox" }); why.isNotEmpty())
            GTEST_SKIP() << why;
    }

    // The MIDI string is a comma-separated list of note@block, so "15@0,16@260" sends note 15 at
    // block 0 and note 16 at block 260. Status is asked for every 10 blocks, which is why the
    // callers of statusAt use multiples of 10.
    static juce::StringArray playArgs (const juce::File& state, double seconds, const juce::String& midi, const juce::File& out)
    {
        return { "--state-xml", state.getFullPathName(), "--wait-ready", "30", "--rate", juce::String (hostRate),
                 "--block", juce::String (hostBlock), "--seconds", juce::String (seconds), "--midi", midi,
                 "--out", out.getFullPathName(), "--print-session", "--status-every", "10" };
    }

    // Returns the first counted status line for exactly this block, or an empty string when there
    // is none. The field readers are then left with their fallback of -1, so a missing line fails
    // checks for 0 or 1 instead of passing as a real value.
    static juce::String statusAt (const juce::String& output, int block)
    {
        for (const auto& l : statusLines (output))
            if (intField (l, "block") == block)
                return l;

        return {};
    }
};

// The steepest step a sine of this frequency and peak can make between two samples.
double sineSlope (double frequency, double peakLevel, double rate)
{
    // The derivative of A·sin(2πft) peaks at 2πfA per second; dividing by the rate gives the step
    // per sample. For 440 Hz, peak 0.5 and 48000 Hz that is about 0.0288.
    return juce::MathConstants<double>::twoPi * frequency * peakLevel / rate;
}
} // namespace

// The source lasts 8 s and only 5 s are recorded, so the track's end can never be mistaken for a
// gap.
TEST_F (EngineE2E, RestoredSineTrackPlaysAtTheHostRateWithoutGapsAcrossRingWraps)
{
    // 44.1 kHz file into a 48 kHz host; 5 s of output wrap the 65536-frame ring three times.
    const auto media = makeSine ("sine440.wav", 440.0, 8.0, 44100, -6.0);
    ASSERT_TRUE (media.existsAsFile());
    const auto source = readWav (media);
    ASSERT_TRUE (source.ok);

    const auto out = workFolder().getChildFile ("played.wav");
    const auto r = runHost (playArgs (stateFor (media.getFullPathName()), 5.0, "15@0", out), 90000);
    ASSERT_EQ (r.exitCode, 0) << describeWithLogs (r);

    const auto info = r.line ("SESSIONINFO ");
    EXPECT_EQ (intField (info, "isPlaying"), 1) << info;
    EXPECT_EQ (intField (info, "lastLoadOk"), 1) << info;
    EXPECT_EQ (intField (info, "durationMs"), 8000) << info;

    const auto wav = readWav (out);
    ASSERT_TRUE (wav.ok);
    EXPECT_EQ (wav.sampleRate, hostRate);

    const int first = firstSampleAbove (wav.buffer, 0, 0.01f);
    ASSERT_GE (first, 0) << "the output stayed silent";
    // 40 blocks are 20480 samples, about 0.43 s, which bounds the time from the note to the first
    // audible sample.
    EXPECT_LT (first, 40 * hostBlock) << "note 15 did not start the track";

    // Skip the fade-in, compare the rest with the file.
    const int start = first + (int) hostRate / 10;
    const int length = wav.buffer.getNumSamples() - start;
    // Guards the measurements below: the range must hold more than 4 s, or it might not reach
    // across the ring wraps.
    ASSERT_GT (length, (int) hostRate * 4);

    for (int channel = 0; channel < 2; ++channel)
    {
        SCOPED_TRACE (channel);
        EXPECT_NEAR (dominantFrequency (wav.buffer, channel, hostRate, start, length), 440.0, 1.0);
        // The source is measured from 0.1 s on, over 4 s, in its own 44.1 kHz samples. Only levels
        // are compared, so the two ranges need not line up in time.
        EXPECT_NEAR (toDb (rms (wav.buffer, channel, start, length)),
                     toDb (rms (source.buffer, channel, (int) 44100 / 10, (int) 44100 * 4)), 0.3);
        EXPECT_NEAR (toDb (peak (wav.buffer, channel, start, length)), toDb (peak (source.buffer, channel)), 0.3);
        // This starts at the first audible sample, not after the fade-in, so a dropout during the
        // fade counts too. Up to two zeros are allowed because a sine may touch zero at a
        // crossing; a lost block would give a run of 512.
        EXPECT_LE (longestZeroRun (wav.buffer, channel, first, wav.buffer.getNumSamples() - first), 2) << "a gap in the output";
        // The source peaks at -6 dB, about 0.5, so the limit is 1.5 × 0.0288, or 0.043 per sample.
        // A break in the wave near its peak would jump by up to 0.5.
        EXPECT_LT (maxJump (wav.buffer, channel, start, length), 1.5 * sineSlope (440.0, 0.5, hostRate)) << "a click in the output";
    }
}

// Uses --wait-engine instead of the --wait-ready of the other tests, so that the note can arrive
// before the track has loaded. Waiting for the track here would remove the race that the test is
// about.
TEST_F (EngineE2E, NoteFifteenRightAfterTheEngineIsReadyPlaysEveryTime)
{
    // Block 0 comes as soon as engineReady is set, while the restored track may still
    // be on its way to the engine: the play request must not be lost on any run.
    const auto media = makeSine ("sine330.wav", 330.0, 3.0, 48000, -6.0);
    ASSERT_TRUE (media.existsAsFile());
    const auto state = stateFor (media.getFullPathName());
    const auto out = workFolder().getChildFile ("early-note.wav");
    // Silent runs are counted rather than asserted one by one, so a failure shows how many of the
    // 20 lost the request.
    int silentRuns = 0;

    for (int run = 0; run < 20; ++run)
    {
        SCOPED_TRACE ("run " + juce::String (run));
        // Without this, a run that wrote no file could be judged by the recording of the run
        // before.
        out.deleteFile();
        const auto r = runHost ({ "--state-xml", state.getFullPathName(), "--wait-engine", "30", "--rate", juce::String (hostRate),
                                  "--block", juce::String (hostBlock), "--seconds", "0.5", "--midi", "15@0",
                                  "--out", out.getFullPathName() }, 60000);
        ASSERT_EQ (r.exitCode, 0) << describeWithLogs (r);

        const auto wav = readWav (out);
        ASSERT_TRUE (wav.ok);

        if (firstSampleAbove (wav.buffer, 0, 0.01f) < 0)
            ++silentRuns;
    }

    EXPECT_EQ (silentRuns, 0) << "runs whose play request was lost";
}

TEST_F (EngineE2E, TrackGainSpeedAndPitchFromTheStateChangeTheOutput)
{
    const auto media = makeSine ("sine500.wav", 500.0, 6.0, 44100, -6.0);
    ASSERT_TRUE (media.existsAsFile());
    // Level of the untouched source; the cases below state their expected level relative to it.
    const double sourceDb = toDb (rms (readWav (media).buffer, 0));

    // levelDb is the change against the source, and a levelTolerance of zero or less turns the
    // level check off. A gain of 0.5 is 20·log10(0.5) = -6.02 dB, speed 1.5 moves 500 Hz to 750
    // Hz, and 12 semitones double it to 1000 Hz. At speed 1.5 the 6 s file still lasts 4 s, longer
    // than the 2 s recorded.
    struct Case { double vol, speed; int pitch; double frequency, levelDb, levelTolerance; };
    const Case cases[] = {
        { 0.5, 1.0, 0,  500.0,  -6.02, 0.3 },   // gain in the engine
        { 1.0, 1.5, 0,  750.0,   0.0,  0.5 },   // speed in the engine: faster and higher
        { 1.0, 1.0, 12, 1000.0,  0.0,  -1.0 },  // pitch in the plug-in: an octave up (its cross-fades change the level)
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("vol " + juce::String (c.vol) + " speed " + juce::String (c.speed) + " pitch " + juce::String (c.pitch));
        const auto out = workFolder().getChildFile ("settings.wav");
        // stateFor takes volume, speed, pitch, in that order, while TrackSpec lists pitch before
        // speed. Both are numbers, so a swap would compile without an error.
        const auto r = runHost (playArgs (stateFor (media.getFullPathName(), c.vol, c.speed, c.pitch), 2.0, "15@0", out), 90000);
        ASSERT_EQ (r.exitCode, 0) << describeWithLogs (r);

        const auto wav = readWav (out);
        ASSERT_TRUE (wav.ok);
        const int first = firstSampleAbove (wav.buffer, 0, 0.01f);
        ASSERT_GE (first, 0) << "the output stayed silent";

        // Measuring starts a quarter of a second after the first sound, which keeps the start-up
        // out of the frequency and the level.
        const int start = first + (int) hostRate / 4;
        const int length = wav.buffer.getNumSamples() - start;
        ASSERT_GT (length, (int) hostRate);

        EXPECT_NEAR (dominantFrequency (wav.buffer, 0, hostRate, start, length), c.frequency, c.frequency * 0.01);
        if (c.levelTolerance > 0.0)
        {
            EXPECT_NEAR (toDb (rms (wav.buffer, 0, start, length)) - sourceDb, c.levelDb, c.levelTolerance);
        }
    }
}

TEST_F (EngineE2E, FloatSourcesFarBeyondFullScaleLeaveThePlugInWithinItsCeiling)
{
    if (! toolAvailable ("ffmpeg"))
        GTEST_SKIP() << "needs ffmpeg";

    // The highest level a legitimate setting reaches: full scale at the track's +22 dB.
    const float ceiling = 12.589254f;

    // A 32-bit float sine at 100 times full scale, and one at 1e30 played at the top gain.
    struct Case { const char* name; const char* volume; double vol; };
    // ffmpeg's sine source has an amplitude of 1/8, so volume 800 gives a peak of 100 and 8e30
    // gives 1e30. Even 1e30 times the top gain, about 1.26e31, still fits in a float, so the share
    // computed below does not run into infinity.
    const Case cases[] = { { "loud100.wav", "800", 1.0 }, { "loud1e30.wav", "8e30", 12.589254 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto media = workFolder().getChildFile (c.name);
        media.deleteFile();
        // The float format is essential: an integer format would clip the samples at full scale.
        // Two channels are written because both are checked in the output.
        ASSERT_TRUE (runCommand ({ "ffmpeg", "-y", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=500:sample_rate=48000:duration=4",
                                   "-af", juce::String ("volume=") + c.volume, "-ac", "2", "-c:a", "pcm_f32le", media.getFullPathName() }));

        // The source as ffmpeg wrote it: the share of its samples beyond the ceiling.
        const auto source = readWav (media);
        ASSERT_TRUE (source.ok);
        // If the source stayed under the ceiling, both shares below would be 0 and the comparison
        // would prove nothing.
        ASSERT_GT (peak (source.buffer, 0), 50.0f) << "the test file is not as loud as meant";
        int beyond = 0;

        // Applies the track gain before comparing, as the cut is expected after it. With a peak of
        // 100 and gain 1, a sample stays below the ceiling only where |sin| is under 0.126, so
        // more than nine in ten count as beyond.
        for (int i = 0; i < source.buffer.getNumSamples(); ++i)
            beyond += std::abs (source.buffer.getSample (0, i) * (float) c.vol) >= ceiling ? 1 : 0;

        const double beyondShare = (double) beyond / source.buffer.getNumSamples();

        const auto out = workFolder().getChildFile ("loud-out.wav");
        const auto r = runHost (playArgs (stateFor (media.getFullPathName(), c.vol), 2.0, "15@0", out), 90000);
        ASSERT_EQ (r.exitCode, 0) << describeWithLogs (r);

        const auto wav = readWav (out);
        ASSERT_TRUE (wav.ok);
        const int first = firstSampleAbove (wav.buffer, 0, 0.01f);
        ASSERT_GE (first, 0) << "the output stayed silent";

        for (int ch = 0; ch < 2; ++ch)
        {
            // Checked over the whole recording with no tolerance, so even one sample over the
            // ceiling during the start fails.
            EXPECT_LE (peak (wav.buffer, ch), ceiling) << "channel " << ch;

            // Past the start, the output is the source cut at the ceiling.
            const int start = first + (int) hostRate / 4;
            const int length = wav.buffer.getNumSamples() - start;
            ASSERT_GT (length, (int) hostRate / 2);
            int atCeiling = 0;

            // The comparison is exact: it needs the output to hold this very float and the
            // recording to keep it unrounded. Should the plug-in's ceiling change, the constant
            // above has to change with it, or this count drops to 0.
            for (int i = start; i < start + length; ++i)
                atCeiling += std::abs (wav.buffer.getSample (ch, i)) == ceiling ? 1 : 0;

            // Shares are compared instead of samples, so the unknown delay between source and
            // output does not matter.
            EXPECT_NEAR ((double) atCeiling / length, beyondShare, 0.02) << "channel " << ch;
        }
    }
}

// Note 15 toggles between play and pause, 16 stops and rewinds, and 17 shows the video window. One
// run covers them all, so every check below depends on the block numbers in the MIDI string.
TEST_F (EngineE2E, MidiNotesPauseResumeStopAndRewindAndShowTheWindow)
{
    const auto media = makeSine ("sine300.wav", 300.0, 20.0, 44100, -6.0);
    ASSERT_TRUE (media.existsAsFile());

    // play, pause at 100, resume at 160, close the video window at 200 (as its close
    // button does), stop at 260, show the window at 280, play again at 320
    const auto out = workFolder().getChildFile ("transport.wav");
    // The length is given as 400 blocks turned into seconds, about 4.27 s, so that the last event
    // at 320 and the range up to 400 fall inside the recording.
    auto args = playArgs (stateFor (media.getFullPathName()), 400 * hostBlock / hostRate,
                          "15@0,15@100,15@160,16@260,17@280,15@320", out);
    args.addArray ({ "--close-window", "Marovane2 Video Output@200" });
    const auto r = runHost (args, 90000);
    ASSERT_EQ (r.exitCode, 0) << describeWithLogs (r);
    EXPECT_TRUE (r.output.contains ("CLOSED found=1")) << r.output;

    const auto wav = readWav (out);
    ASSERT_TRUE (wav.ok);
    const auto& b = wav.buffer;
    // Converts a block range to a start and a length in samples: (115, 155) starts at sample 58880
    // and covers 20480 samples.
    auto blockRms = [&b] (int fromBlock, int toBlock) { return rms (b, 0, fromBlock * hostBlock, (toBlock - fromBlock) * hostBlock); };

    // Up to 15 blocks after each change are left out: a pause lets the audio already in
    // the ring (at least 4096 frames ahead) play out.
    EXPECT_GT (blockRms (15, 95), 0.2f) << "not playing after the first 15";
    EXPECT_EQ (blockRms (115, 155), 0.0f) << "still sounding while paused";
    EXPECT_GT (blockRms (175, 255), 0.2f) << "not resumed by the second 15";
    EXPECT_EQ (blockRms (275, 315), 0.0f) << "still sounding after 16";
    EXPECT_GT (blockRms (335, 400), 0.2f) << "not playing again after 16 and 15";

    // Both blocks lie inside the pause from 100 to 160, past the time the ring needs to drain.
    const auto paused1 = statusAt (r.output, 120), paused2 = statusAt (r.output, 150);
    EXPECT_EQ (intField (paused1, "playing"), 0) << paused1;
    EXPECT_EQ (doubleField (paused1, "pos"), doubleField (paused2, "pos")) << "the position moved while paused";
    // Also catches missing status lines: two of them would both read -1 and pass as equal above.
    EXPECT_GT (doubleField (paused1, "pos"), 0.0) << paused1;

    const auto stopped = statusAt (r.output, 300);
    EXPECT_EQ (intField (stopped, "playing"), 0) << stopped;
    EXPECT_EQ (doubleField (stopped, "pos"), 0.0) << "16 did not rewind: " << stopped;

    const auto again = statusAt (r.output, 340);
    EXPECT_EQ (intField (again, "playing"), 1) << again;
    // Block 340 is only 20 blocks after the restart, while the pause came after about 100 blocks
    // of playing. A position below the paused one therefore means that play began again from the
    // start.
    EXPECT_LT (doubleField (again, "pos"), doubleField (paused1, "pos")) << "playing on from the old place after a stop";

    // The window is closed at block 200 and shown at 280, so 250 falls between the two and 300
    // after both. The reading at 190 proves that it was visible to begin with.
    const auto hidden = statusAt (r.output, 250), shown = statusAt (r.output, 300);
    EXPECT_EQ (intField (statusAt (r.output, 190), "visible"), 1);
    EXPECT_EQ (intField (hidden, "visible"), 0) << "the close button did not hide the window: " << hidden;
    EXPECT_EQ (intField (shown, "visible"), 1) << "17 did not show the hidden window: " << shown;

    const auto info = r.line ("SESSIONINFO ");
    // Four notes 15 were sent, at 0, 100, 160 and 320, so a note handled twice or dropped shows up
    // here even if the sound happens to be right.
    EXPECT_EQ (intField (info, "midiPlayPauseCount"), 4) << info;
    EXPECT_EQ (intField (info, "midiStopCount"), 1) << info;
    EXPECT_EQ (intField (info, "midiShowVideoCount"), 1) << info;
    EXPECT_EQ (intField (info, "videoWindowVisible"), 1) << info;
}

// A failed load must not keep the host from finishing: the run still ends with exit code 0, the
// engine counts as ready, and the play note leaves plain silence.
TEST_F (EngineE2E, AMissingFileIsReportedAsAFailedLoad)
{
    const auto missing = workFolder().getChildFile ("no such track.wav").getFullPathName();
    const auto out = workFolder().getChildFile ("failed.wav");
    const auto r = runHost (playArgs (stateFor (missing), 0.5, "15@0", out), 90000);
    ASSERT_EQ (r.exitCode, 0) << describeWithLogs (r);

    const auto info = r.line ("SESSIONINFO ");
    EXPECT_EQ (intField (info, "engineReady"), 1) << info;
    // Together with lastLoadOk = 0 this tells a load that was tried and failed from one that never
    // took place.
    EXPECT_EQ (intField (info, "lastLoadId"), 1) << info;
    EXPECT_EQ (intField (info, "lastLoadOk"), 0) << info;
    EXPECT_EQ (intField (info, "isPlaying"), 0) << info;
    EXPECT_TRUE (engineLog().contains ("SingleDeckPlayer: FAILED to load file!")) << engineLog();

    const auto wav = readWav (out);
    ASSERT_TRUE (wav.ok);
    EXPECT_EQ (peak (wav.buffer, 0), 0.0f);
}

// HostProcess is used instead of runHost because the engine has to be killed while the host is
// still running.
TEST_F (EngineE2E, AnEngineKilledFromOutsideIsRelaunchedAndReloadsTheTrack)
{
    const auto media = makeSine ("sine-relaunch.wav", 440.0, 30.0, 44100, -6.0);
    ASSERT_TRUE (media.existsAsFile());

    HostProcess host;
    ASSERT_TRUE (host.start ({ "--state-xml", stateFor (media.getFullPathName()).getFullPathName(), "--wait-ready", "30",
                               "--seconds", "25", "--status-every", "20", "--midi", "15@0" }));

    // The space in the prefix matters: without it, SESSIONINFO lines would match as well. What
    // remains after the prefix is the session path, by which the engine process is found.
    const auto session = host.waitForLine ("SESSION ", 30000).fromFirstOccurrenceOf ("SESSION ", false, false);
    ASSERT_TRUE (session.isNotEmpty()) << host.output();
    ASSERT_TRUE (host.waitForLine ("READY", 40000).isNotEmpty()) << host.output() << engineLog();

    const auto engines = findEngineProcesses (session);
    ASSERT_EQ (engines.size(), 1);
    const int firstEngine = engines[0];
    ASSERT_TRUE (killProcess (firstEngine));

    // The plug-in notices, waits its minimum relaunch interval and starts a new engine.
    int secondEngine = 0;
    // The killed process may still be listed for a moment, so an empty list or the old PID keeps
    // the wait going. Only a different PID ends it.
    EXPECT_TRUE (waitUntil ([&]
    {
        const auto now = findEngineProcesses (session);
        secondEngine = now.isEmpty() || now[0] == firstEngine ? 0 : now[0];
        return secondEngine != 0;
    }, 20000)) << host.output() << pluginLog();

    // The new engine gets the current track again.
    EXPECT_TRUE (waitUntil ([] { return engineLog().indexOf ("File loaded successfully")
                                        != engineLog().lastIndexOf ("File loaded successfully"); }, 20000)) << engineLog();
    // The plug-in must have noted the death itself. The engine log check after it compares the
    // first and the last position of a text: they differ only when the text occurs at least twice,
    // and with no match both are -1 and count as equal.
    EXPECT_TRUE (pluginLog().contains ("AudioEngine: the engine process died")) << pluginLog();
    EXPECT_TRUE (engineLog().indexOf ("=== Engine Process Started ===") != engineLog().lastIndexOf ("=== Engine Process Started ==="));

    // Status read after the relaunch shows the new engine ready with the track loaded.
    int lastBlockBefore = 0;

    // Finds the highest block reported so far. Lines from before the kill can also say ready=1 and
    // loadOk=1, so only a later block proves anything about the new engine.
    for (const auto& l : statusLines (host.output()))
        lastBlockBefore = juce::jmax (lastBlockBefore, intField (l, "block", 0));

    const auto afterRelaunch = host.waitForLineWhere ("STATUS ", [lastBlockBefore] (const juce::String& l)
    {
        return ! l.contains ("waiting") && intField (l, "block") > lastBlockBefore
                && intField (l, "ready") == 1 && intField (l, "loadOk") == 1;
    }, 20000);
    EXPECT_TRUE (afterRelaunch.isNotEmpty()) << host.output();

    // The host is killed before its 25 s are over, so its plug-in cannot stop the second engine;
    // the test does that below. The check for 0 there matters, since to kill(2) a PID of 0 means
    // the caller's whole process group.
    host.kill();
    host.waitForExit (10000);

    if (secondEngine != 0)
        killProcess (secondEngine);
}

// Both sides of the watchdog are tested: the engine must quit without its host, but not so early
// that a short stall would end it.
TEST_F (EngineE2E, AnEngineWhoseHostWasKilledQuitsByItsWatchdog)
{
    const auto media = makeSine ("sine-watchdog.wav", 440.0, 60.0, 44100, -6.0);
    ASSERT_TRUE (media.existsAsFile());

    HostProcess host;
    ASSERT_TRUE (host.start ({ "--state-xml", stateFor (media.getFullPathName()).getFullPathName(), "--wait-ready", "30",
                               "--seconds", "120", "--midi", "15@0" }));

    const auto session = host.waitForLine ("SESSION ", 30000).fromFirstOccurrenceOf ("SESSION ", false, false);
    ASSERT_TRUE (host.waitForLine ("READY", 40000).isNotEmpty()) << host.output() << engineLog();

    const auto engines = findEngineProcesses (session);
    ASSERT_EQ (engines.size(), 1);
    const int engine = engines[0];

    host.kill();   // SIGKILL: the plug-in gets no chance to stop its engine
    // The clock starts only once the host is really gone, so the elapsed time does not include its
    // shutdown.
    ASSERT_TRUE (host.waitForExit (10000));
    const auto killedAt = juce::Time::getMillisecondCounter();

    const bool quit = waitUntil ([engine] { return ! processAlive (engine); }, 45000);
    // Unsigned subtraction gives the right span even if the millisecond counter wraps around in
    // between.
    const auto elapsed = juce::Time::getMillisecondCounter() - killedAt;

    // Must come before the assertion, which leaves the test on failure and would let the engine
    // run on.
    if (! quit)
        killProcess (engine);

    ASSERT_TRUE (quit) << "the engine outlived its host by 45 s";
    EXPECT_GT (elapsed, 12000u) << "the engine quit before its watchdog time";
    EXPECT_TRUE (engineLog().contains ("WATCHDOG: the plugin stopped responding. Quitting engine.")) << engineLog();

    // Nobody is left to delete the session file but the engine.
    EXPECT_FALSE (juce::File (session.trim()).exists()) << session;
}

// Each instance needs its own session file, engine process and output file; sharing any of them
// would mix up the two.
TEST_F (EngineE2E, TwoInstancesRunTwoEnginesSideBySide)
{
    const auto media = makeSine ("sine-two.wav", 440.0, 10.0, 44100, -6.0);
    ASSERT_TRUE (media.existsAsFile());
    const auto out = workFolder().getChildFile ("two.wav");

    HostProcess host;
    auto args = playArgs (stateFor (media.getFullPathName()), 2.0, "15@0", out);
    args.addArray ({ "--instances", "2" });
    ASSERT_TRUE (host.start (args));

    ASSERT_TRUE (host.waitForLine ("READY", 60000).isNotEmpty()) << host.output() << engineLog();
    // The snapshot is taken after READY, by which time both SESSION lines are expected to be
    // printed.
    const auto output = host.output();
    juce::StringArray sessions;

    for (const auto& l : juce::StringArray::fromLines (output))
        if (l.startsWith ("SESSION "))
            sessions.add (l.fromFirstOccurrenceOf ("SESSION ", false, false));

    ASSERT_EQ (sessions.size(), 2) << output;
    EXPECT_NE (sessions[0], sessions[1]);

    // The processes have to be looked up while the host is running, because the engines end with
    // their instances. The PIDs are kept for the last check.
    const auto a = findEngineProcesses (sessions[0]), b = findEngineProcesses (sessions[1]);
    ASSERT_EQ (a.size(), 1);
    ASSERT_EQ (b.size(), 1);
    EXPECT_NE (a[0], b[0]);

    // The recordings are read only after the host has exited, when they are complete.
    ASSERT_TRUE (host.waitForExit (60000)) << host.output();
    EXPECT_EQ (host.exitCode(), 0) << host.output();

    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (i);
        // With several instances the host adds the index to the output name: two.wav becomes
        // two-0.wav and two-1.wav.
        const auto wav = readWav (out.getSiblingFile ("two-" + juce::String (i) + ".wav"));
        ASSERT_TRUE (wav.ok);
        const int first = firstSampleAbove (wav.buffer, 0, 0.01f);
        ASSERT_GE (first, 0) << "instance " << i << " stayed silent";
        const int start = first + (int) hostRate / 10;
        EXPECT_NEAR (dominantFrequency (wav.buffer, 0, hostRate, start, -1), 440.0, 1.0);
        // A sine's RMS lies 3.01 dB below its peak, so a peak of 0.5 (-6.02 dB) gives -9.03 dB.
        // The length of -1 measures to the end of the buffer.
        EXPECT_NEAR (toDb (rms (wav.buffer, 0, start, -1)), -9.03, 0.3);
    }

    // Both engines quit with their instances.
    EXPECT_TRUE (waitUntil ([&] { return ! processAlive (a[0]) && ! processAlive (b[0]); }, 10000));
}
