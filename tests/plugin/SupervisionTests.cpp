// Engine supervision against real stand-in engine processes: launch series, relaunch
// rules, death detection, the count reset, shutdown, and the detached third launch.

#include "StandInSupport.h"

using namespace PluginTest;

namespace
{
    using Supervision = StandInFixture;

    // The log line goes on with the attempt number, "): " and the command line. Below, the first
    // piece added to this is always a juce::String, because two char pointers cannot be added.
    constexpr const char* launchPrefix = "AudioEngine: launching (attempt ";
}

TEST_F (Supervision, TwoEditorsLaunchOneEngine)
{
    // The tests call timerCallback() themselves, so a supervision step happens exactly where a
    // test asks for it, at the time the manual clock shows.
    engine->ensureEngineRunning();
    engine->ensureEngineRunning();   // a second editor while the first engine starts
    EXPECT_EQ (launchLines().size(), 1);
    EXPECT_EQ (engine->getTimerPeriodMs(), 40);

    ASSERT_TRUE (waitForReady());
    // Being ready is not yet being connected: the connection is made by the tick that sees the
    // ready engine.
    engine->timerCallback();
    ASSERT_TRUE (engine->connected);
    EXPECT_EQ (countNewLogLines ("[INFO] AudioEngine: engine connected"), 1);

    engine->ensureEngineRunning();   // and one while it is connected
    // 5000 ms is well past the 2000 ms after which an ended engine would be launched again, yet a
    // running one must cause no launch.
    clock.advance (5000);
    engine->timerCallback();

    EXPECT_EQ (launchLines(), strings ({ launchPrefix + juce::String ("1): ") + directArgs() }));
    ASSERT_TRUE (waitForStarts (1));
    // launchLines() shows what the plug-in logged, starts() what the processes recorded
    // themselves. Both must agree on one engine.
    EXPECT_EQ (starts().size(), 1);
    EXPECT_EQ (engine->launchAttempts, 1);
}

TEST_F (Supervision, EngineThatExitsAtOnceGetsThreeLaunchesThenGivesUp)
{
    setMode ("exit-at-once");
    engine->ensureEngineRunning();
    // Taken right after the first launch; the spacing of the whole series is measured from here.
    const auto first = engine->lastLaunchMs;

    for (int attempt = 2; attempt <= 3; ++attempt)
    {
        // The process ends in real time while the launch rules follow the manual clock. Without
        // this wait, a tick could still find the old process running and not relaunch.
        ASSERT_TRUE (waitForProcessEnd());
        clock.advance (1999);
        engine->timerCallback();
        EXPECT_EQ (engine->launchAttempts, attempt - 1) << "not before 2000 ms";
        clock.advance (1);
        engine->timerCallback();
        EXPECT_EQ (engine->launchAttempts, attempt);
    }

    // With the first launch at T, the second comes at T + 2000 and the third at T + 4000. Each was
    // refused 1 ms earlier.
    EXPECT_EQ (engine->lastLaunchMs - first, 4000u);
    EXPECT_TRUE (engine->launchedViaOpener);

    const auto direct = directArgs();
    // The first two launches start the engine directly. The third runs the same command through
    // setsid --fork, which is what launchedViaOpener reports.
    EXPECT_EQ (launchLines(), strings ({ launchPrefix + juce::String ("1): ") + direct,
                                                   launchPrefix + juce::String ("2): ") + direct,
                                                   launchPrefix + juce::String ("3): /usr/bin/setsid --fork ") + direct }));
    ASSERT_TRUE (waitForStarts (3));

    // No fourth launch, however long it waits; the problem shows after 20000 ms.
    for (int i = 0; i < 10; ++i)
    {
        // Ten steps of 2000 ms reach exactly 20000 ms after the third launch, where the
        // description must still be empty. The single millisecond after the loop makes it 20001
        // and brings the message.
        clock.advance (2000);
        engine->timerCallback();
        EXPECT_EQ (engine->getProblemDescription(), "");
    }

    clock.advance (1);
    engine->timerCallback();
    EXPECT_EQ (engine->getProblemDescription(), "The media engine could not be started - please reinstall Marovane2");
    EXPECT_EQ (launchLines().size(), 3);

    // Loading a track starts a new series at once.
    PlaylistItem item;
    item.path = "/media/a.wav";
    // Loading a track is enough to leave the given-up state: the count restarts at 1, the problem
    // text is cleared, and the launch is a direct one again.
    engine->loadTrack (item);
    EXPECT_EQ (engine->launchAttempts, 1);
    EXPECT_EQ (engine->getProblemDescription(), "");
    ASSERT_EQ (launchLines().size(), 4);
    EXPECT_EQ (launchLines()[3], launchPrefix + juce::String ("1): ") + direct);
    ASSERT_TRUE (waitForStarts (4));
}

TEST_F (Supervision, EngineThatNeverGetsReadyIsKilledAndRelaunchedAfter20000ms)
{
    setMode ("never-ready");
    engine->ensureEngineRunning();
    // The pid is only known once the process has written its start line, so this wait must come
    // before starts()[0].
    ASSERT_TRUE (waitForStarts (1));
    const int firstPid = starts()[0].pid;

    // This engine is still running, so the limit is 20000 ms from its launch, not the 2000 ms that
    // apply after an exit. At 19999 it must be left alone.
    clock.advance (19999);
    engine->timerCallback();
    EXPECT_EQ (engine->launchAttempts, 1);
    EXPECT_TRUE (isAlive (firstPid));

    clock.advance (1);
    engine->timerCallback();
    EXPECT_EQ (engine->launchAttempts, 2);
    // Checked without waiting, because the kill and the reaping must both be finished when
    // timerCallback() returns.
    EXPECT_TRUE (isReaped (firstPid)) << "killed and reaped before the relaunch";
    ASSERT_TRUE (waitForStarts (2));
    EXPECT_NE (starts()[1].pid, firstPid);
    EXPECT_EQ (launchLines()[1], launchPrefix + juce::String ("2): ") + directArgs());
}

TEST_F (Supervision, ConnectStepSendsLoadPlayAndShowWindowInOrder)
{
    // The engine starts with the load; it must not get ready before these requests are made.
    const auto hold = record.getSiblingFile ("hold-ready");
    ASSERT_TRUE (hold.create());
    setenv ("MAROVANE_STANDIN_HOLD_READY", hold.getFullPathName().toRawUTF8(), 1);

    PlaylistItem item;
    item.path = "/media/song one.wav";
    item.volume = 0.9f;
    item.speed = 1.25f;
    engine->loadTrack (item);
    engine->play();
    engine->setTrackVolume (0.3f);   // carried by the connect-time load
    ASSERT_TRUE (waitForStarts (1));
    EXPECT_FALSE (engine->sharedMemory.isEngineReady());
    ASSERT_TRUE (hold.deleteFile());

    ASSERT_TRUE (waitForReady());
    engine->timerCallback();
    ASSERT_TRUE (waitForCommands (3));

    // Three requests were made before the connection, but no separate volume command appears: 0.3
    // has replaced the item's 0.9 inside the load. The long decimal is 0.3f widened to double. The
    // load must precede the play, and show_window comes last.
    EXPECT_EQ (commandsReceived(), strings ({
        "{\"type\": \"load\", \"path\": \"/media/song one.wav\", \"vol\": 0.300000011920929, \"speed\": 1.25, \"id\": 1}",
        "{\"type\": \"play\"}",
        "{\"type\": \"show_window\"}" }));
    // A flag left set would let the play be sent a second time.
    EXPECT_FALSE (engine->playPending);

    // Connected: requests go out at once.
    engine->loadTrack (item);
    engine->play();
    ASSERT_TRUE (waitForCommands (5));
    // Indexes 0 to 2 are the connect-time commands. The new load takes the item's own volume again
    // (0.9f, not the earlier 0.3f) and the next id.
    EXPECT_EQ (commandsReceived()[3], juce::String ("{\"type\": \"load\", \"path\": \"/media/song one.wav\", \"vol\": 0.899999976158142, \"speed\": 1.25, \"id\": 2}"));
    EXPECT_EQ (commandsReceived()[4], juce::String ("{\"type\": \"play\"}"));
}

TEST_F (Supervision, DeathIsDetectedOnTheNextTickAndRelaunchedAtOnce)
{
    connectEngine();
    ASSERT_TRUE (waitForStarts (1));
    const int pid = starts()[0].pid;

    // A living engine must pass this tick without being reported. The step also takes the clock
    // past the 2000 ms spacing between launches, so the relaunch below needs no further wait.
    clock.advance (2500);
    engine->timerCallback();
    EXPECT_EQ (countNewLogLines ("the engine process died"), 0);

    ::kill (pid, SIGKILL);
    // isAlive() counts a zombie as exited, so this wait ends even though the plug-in, as the
    // parent, has not reaped the process yet.
    ASSERT_TRUE (waitForDeath (pid));

    // The clock has not moved since the last tick: the death of a child process is noticed from
    // the process itself and not by a timeout.
    engine->timerCallback();
    const auto lines = newLogLines();
    ASSERT_GE (lines.size(), 2);
    // Looking at the last two lines also checks their order, the death first and then the
    // relaunch, with nothing logged in between.
    EXPECT_TRUE (lines[lines.size() - 2].endsWith ("[ERROR] AudioEngine: the engine process died")) << lines[lines.size() - 2];
    EXPECT_TRUE (lines[lines.size() - 1].endsWith (launchPrefix + juce::String ("2): ") + directArgs())) << lines[lines.size() - 1];
    // 2500 ms of connection is too short to restart the count, so this is attempt 2 of the same
    // series.
    EXPECT_EQ (engine->launchAttempts, 2);
    EXPECT_FALSE (engine->connected);

    // The new engine connects as the first did.
    ASSERT_TRUE (waitForReady());
    engine->timerCallback();
    EXPECT_TRUE (engine->connected);
    EXPECT_EQ (countNewLogLines ("[INFO] AudioEngine: engine connected"), 2);
}

TEST_F (Supervision, LaunchCountStartsOverAfterMoreThan30000msConnected)
{
    struct Case { juce::uint32 connectedMs; int nextAttempt; };
    // The limit itself does not count: 30000 ms connected continues with attempt 2, and 30001 ms
    // starts again at attempt 1.
    const Case cases[] = { { 30000, 2 }, { 30001, 1 } };

    for (const auto& c : cases)
    {
        // A record file per case, so the first case's engines never write into the second's.
        engine.reset();
        record = record.getSiblingFile ("record-" + juce::String (c.connectedMs) + ".txt");
        // Set before the engine is launched, since a process already running would keep the old
        // path. The record member is changed with it because starts() reads from there.
        setenv ("MAROVANE_STANDIN_RECORD", record.getFullPathName().toRawUTF8(), 1);
        engine = std::make_unique<AudioEngine>();
        // launchLines() covers the whole test, so the second case begins with the two launches of
        // the first already counted.
        const int launchesBefore = launchLines().size();

        connectEngine();
        ASSERT_TRUE (waitForStarts (1));
        const int pid = starts()[0].pid;

        // connectEngine() does not move the clock, so this is exactly the time spent connected.
        clock.advance (c.connectedMs);
        engine->timerCallback();

        ::kill (pid, SIGKILL);
        ASSERT_TRUE (waitForDeath (pid));
        engine->timerCallback();

        const auto launches = launchLines();
        ASSERT_EQ (launches.size(), launchesBefore + 2) << c.connectedMs;
        EXPECT_TRUE (launches[launches.size() - 1].startsWith (launchPrefix + juce::String (c.nextAttempt) + "): ")) << c.connectedMs;
    }
}

TEST_F (Supervision, DestructionWithACooperativeEngineReturnsWhenItHasQuit)
{
    connectEngine();
    // Waiting for this command fixes what is recorded before shutdown, so the full list can be
    // compared below.
    ASSERT_TRUE (waitForCommands (1));   // show_window

    // Measured with the real counter, because the destructor really waits for the process and
    // nothing moves the manual clock meanwhile.
    const auto start = juce::Time::getMillisecondCounter();
    engine.reset();
    const auto took = juce::Time::getMillisecondCounter() - start;

    EXPECT_EQ (countNewLogLines ("AudioEngine: the engine did not quit by itself"), 0);
    EXPECT_LT (took, 2000u);
    // The destructor sends stop and then quit. The record is a file, so it can still be read after
    // the engine object is gone.
    EXPECT_EQ (commandsReceived(), strings ({ "{\"type\": \"show_window\"}", "{\"type\": \"stop\"}", "{\"type\": \"quit\"}" }));
    EXPECT_EQ (recordLines()[recordLines().size() - 1], "exit");
}

TEST_F (Supervision, DestructionKillsADeafEngineAfterAbout2000ms)
{
    setMode ("deaf");
    connectEngine();
    ASSERT_TRUE (waitForStarts (1));
    const int pid = starts()[0].pid;

    const auto start = juce::Time::getMillisecondCounter();
    engine.reset();
    const auto took = juce::Time::getMillisecondCounter() - start;

    // A deaf engine uses up the whole waiting time, so the destructor takes at least 2000 ms
    // before it kills.
    EXPECT_GE (took, 2000u);
    EXPECT_EQ (countNewLogLines ("[WARN] AudioEngine: the engine did not quit by itself"), 1);
    EXPECT_TRUE (isReaped (pid)) << "killed and reaped";
    // The quit command did arrive and was recorded. The missing "exit" line below shows that the
    // process did not act on it.
    EXPECT_TRUE (commandsReceived().contains ("{\"type\": \"quit\"}"));
    EXPECT_FALSE (recordLines().contains ("exit"));
}

TEST_F (Supervision, ThirdLaunchIsDetachedAndJudgedByHeartbeatAlone)
{
    setMode ("exit-at-once");
    engine->ensureEngineRunning();

    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE (waitForProcessEnd());
        // The mode changes after the second process has ended and before the tick that makes the
        // third launch, so only the detached engine gets it.
        if (i == 1)
            setMode ("die-on-request");
        clock.advance (2000);
        engine->timerCallback();
    }

    ASSERT_EQ (engine->launchAttempts, 3);
    ASSERT_TRUE (engine->launchedViaOpener);

    // The launcher ends at once; the engine lives on in a session of its own, not our child.
    ASSERT_TRUE (waitForStarts (3));
    const auto detached = starts()[2];
    EXPECT_EQ (detached.mode, "die-on-request");
    EXPECT_NE (detached.parentPid, (int) getpid());
    // A process whose session id equals its own pid leads that session, which is what setsid gives
    // it.
    EXPECT_EQ (detached.sessionId, detached.pid);
    // engineProcess stands for the launcher here, so it stops running while the detached engine
    // goes on. Supervision therefore cannot use it to judge this engine.
    ASSERT_TRUE (waitForProcessEnd());
    ASSERT_TRUE (waitForReady());
    EXPECT_TRUE (isAlive (detached.pid));

    engine->timerCallback();
    ASSERT_TRUE (engine->connected) << "alive by its heartbeat, though the launcher has ended";
    ASSERT_TRUE (waitForCommands (1));

    // Still beating after a long silence of the clock: alive.
    const auto beats = engine->sharedMemory.header->engineHeartbeat.load();
    ASSERT_TRUE (waitUntil ([&] { return engine->sharedMemory.header->engineHeartbeat.load() != beats; }, 20000));
    clock.advance (16000);
    engine->timerCallback();
    EXPECT_TRUE (engine->connected);

    // The engine dies with engineReady still set: gone only after 15000 ms without a beat.
    engine->pause();
    ASSERT_TRUE (waitForDeath (detached.pid));
    // The engine may or may not have beaten once more before it died. Adding a beat by hand makes
    // sure the next tick sees a change, so the silence is counted from a known moment.
    engine->sharedMemory.header->engineHeartbeat.fetch_add (1);
    engine->timerCallback();   // sees the last change now
    // Exactly 15000 ms of silence still counts as alive; 15001 does not. Unlike a direct child, a
    // dead detached engine stays connected until then.
    clock.advance (15000);
    engine->timerCallback();
    EXPECT_TRUE (engine->connected);
    EXPECT_EQ (countNewLogLines ("the engine process died"), 0);

    clock.advance (1);
    engine->timerCallback();
    EXPECT_FALSE (engine->connected);
    EXPECT_EQ (countNewLogLines ("[ERROR] AudioEngine: the engine process died"), 1);

    // It stayed connected for more than 30000 ms in all, so a new series starts at once.
    ASSERT_EQ (launchLines().size(), 4);
    EXPECT_EQ (launchLines()[3], launchPrefix + juce::String ("1): ") + directArgs());
}

// A plain TEST does not run the fixture's SetUp, so the record path, the mode and the log count
// are prepared here by hand.
TEST (SupervisionRealTime, ExitingEngineIsLaunchedThreeTimesAbout2000msApart)
{
    // No controlled clock here: the real millisecond counter and a 40 ms tick.
    const auto record = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("realtime-record.txt");
    setenv ("MAROVANE_STANDIN_RECORD", record.getFullPathName().toRawUTF8(), 1);
    setenv ("MAROVANE_STANDIN_MODE", "exit-at-once", 1);

    AppLogger::getInstance().log (AppLogger::Level::info, "test start");
    const int launchesBefore = countLogLines ("AudioEngine: launching (attempt ");
    record.deleteFile();

    AudioEngine engine;
    engine.ensureEngineRunning();

    juce::Array<juce::uint32> launchTimes { engine.lastLaunchMs };
    // An upper bound that ends the loop if the third launch never comes. Normally the launches
    // fall near 0, 2000 and 4000 ms and the loop ends near 6500 ms.
    const auto end = juce::Time::getMillisecondCounter() + 30000;
    juce::uint32 thirdSeenAt = 0;

    while (juce::Time::getMillisecondCounter() < end)
    {
        juce::Thread::sleep (40);
        engine.timerCallback();

        // A changed lastLaunchMs marks a new launch. Ticks in between leave it alone, so each
        // launch is added once.
        if (engine.lastLaunchMs != launchTimes.getLast())
            launchTimes.add (engine.lastLaunchMs);

        // Zero means the third launch has not been seen yet, so the time is taken once and later
        // rounds do not move it.
        if (launchTimes.size() == 3 && thirdSeenAt == 0)
            thirdSeenAt = juce::Time::getMillisecondCounter();

        // Watch well past the point where a fourth launch would have come.
        if (thirdSeenAt != 0 && juce::Time::getMillisecondCounter() - thirdSeenAt > 2500)
            break;
    }

    ASSERT_EQ (launchTimes.size(), 3);
    // Only the lower bound is checked, since a busy machine may delay a tick but must not shorten
    // the gap.
    EXPECT_GE (launchTimes[1] - launchTimes[0], 2000u);
    EXPECT_GE (launchTimes[2] - launchTimes[1], 2000u);
    EXPECT_EQ (engine.launchAttempts, 3);

    auto startsRecorded = [&]
    {
        int n = 0;
        for (auto& line : juce::StringArray::fromLines (record.loadFileAsString()))
            n += line.startsWith ("start ") ? 1 : 0;
        return n;
    };

    // The detached third process may write its start line late, so the test first waits for at
    // least three and then requires exactly three.
    EXPECT_TRUE (waitUntil ([&] { return startsRecorded() >= 3; }, 20000));
    EXPECT_EQ (startsRecorded(), 3);
    EXPECT_EQ (countLogLines ("AudioEngine: launching (attempt ") - launchesBefore, 3);
}

TEST_F (Supervision, AudioLeftByAKilledEngineIsNeverPlayedAfterTheRelaunch)
{
    setMode ("fill-ring");
    engine->prepareToPlay (48000.0, 512);
    connectEngine();
    ASSERT_TRUE (waitUntil ([&] { return recordLines().contains ("filled"); }, 20000));
    const int pid = starts()[0].pid;
    auto* h = engine->sharedMemory.header;
    ASSERT_EQ (Session::framesWaiting (h->audioWriteIndex.load(), h->audioReadIndex.load()), 4096);

    // Killed before the plug-in has read its audio; the next engine writes nothing.
    ::kill (pid, SIGKILL);
    ASSERT_TRUE (waitForDeath (pid));
    // Must come before the tick that relaunches, or the second engine would fill the ring again
    // and hide what the first one left.
    setMode ("cooperative");
    clock.advance (2500);
    engine->timerCallback();
    ASSERT_EQ (engine->launchAttempts, 2);
    ASSERT_TRUE (waitForReady());
    engine->timerCallback();
    ASSERT_TRUE (engine->connected);

    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;

    // The leftover 4096 frames would last for 8 blocks of 512, so ten blocks go past all of it.
    for (int b = 0; b < 10; ++b)
    {
        engine->processPluginBlock (block, midi);
        // AudioBuffer does not clear its samples when constructed, so the silence has to be
        // written by processPluginBlock().
        EXPECT_EQ (block.getMagnitude (0, 0, 512), 0.0f) << "block " << b;
        EXPECT_EQ (block.getMagnitude (1, 0, 512), 0.0f) << "block " << b;
    }

    // What the new engine writes is played.
    std::vector<float> tone (512, 0.25f);
    writeRing (engine->sharedMemory, tone.data(), tone.data(), 512);
    engine->processPluginBlock (block, midi);
    // The first sample of one channel and the last of the other show that the tone fills the whole
    // block, with no silence or old audio ahead of it. 0.25 is exact as a float, so equality is a
    // fair check.
    EXPECT_EQ (block.getSample (0, 0), 0.25f);
    EXPECT_EQ (block.getSample (1, 511), 0.25f);
}
