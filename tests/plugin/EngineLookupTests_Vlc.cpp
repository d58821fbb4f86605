// The vlc form's engine lookup and launch: the engine beside the plug-in's module file
// (here the test program, which holds the plug-in code), every launch direct, and a
// killed engine found through the ended child process.

#include "StandInSupport.h"

using namespace PluginTest;

namespace
{
    using EngineLookup = StandInFixture;

    // Left open after the bracket: each use adds the attempt number, "): " and the command line.
    constexpr const char* launchPrefix = "AudioEngine: launching (attempt ";
}

TEST_F (EngineLookup, EngineBesideTheModuleIsFoundAndLaunchedWithoutWarnings)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    EXPECT_EQ (engine->findEngineExecutable(), self.getSiblingFile ("MarovaneEngine"));
    EXPECT_EQ (engine->findEngineExecutable(), standInPath());

    engine->ensureEngineRunning();
    // Comparing the whole list also proves that there was exactly one launch, with the session
    // file passed after --ipc.
    EXPECT_EQ (launchLines(), strings ({ launchPrefix + juce::String ("1): ") + standInPath().getFullPathName()
                                             + " --ipc " + engine->sharedMemory.sessionFile.getFullPathName() }));
    EXPECT_EQ (countNewLogLines ("AudioEngine: no engine at "), 0);
    EXPECT_FALSE (engine->launchedViaOpener);
    ASSERT_TRUE (waitForStarts (1));
    EXPECT_EQ (starts()[0].parentPid, (int) getpid()) << "started as our child";
}

TEST_F (EngineLookup, ThreeLaunchesOfARowAreAllDirect)
{
    setMode ("exit-at-once");
    engine->ensureEngineRunning();

    // ensureEngineRunning made attempt 1. Each round waits until that process has ended, moves the
    // clock on by 2000 ms and lets one tick make the next attempt, so the loop covers attempts 2
    // and 3.
    for (int attempt = 2; attempt <= 3; ++attempt)
    {
        ASSERT_TRUE (waitForProcessEnd());
        clock.advance (2000);
        engine->timerCallback();
        ASSERT_EQ (engine->launchAttempts, attempt);
        EXPECT_FALSE (engine->launchedViaOpener) << attempt;
    }

    const auto direct = directArgs();
    EXPECT_EQ (launchLines(), strings ({ launchPrefix + juce::String ("1): ") + direct,
                                         launchPrefix + juce::String ("2): ") + direct,
                                         launchPrefix + juce::String ("3): ") + direct }));
    // The launch lines are logged by this process, but the starts come from the launched ones and
    // may lag behind, so they are waited for.
    ASSERT_TRUE (waitForStarts (3));

    for (auto& s : starts())
        EXPECT_EQ (s.parentPid, (int) getpid()) << "launch of pid " << s.pid << " is our child";
}

TEST_F (EngineLookup, KilledThirdEngineIsFoundThroughTheEndedChildNotTheHeartbeat)
{
    setMode ("exit-at-once");
    engine->ensureEngineRunning();

    for (int i = 0; i < 2; ++i)
    {
        // Round 0 leads to the second launch and round 1 to the third. The mode changes only after
        // the second process has ended and before the tick that launches the third, so just the
        // third engine stays alive.
        ASSERT_TRUE (waitForProcessEnd());
        if (i == 1)
            setMode ("cooperative");
        clock.advance (2000);
        engine->timerCallback();
    }

    ASSERT_EQ (engine->launchAttempts, 3);
    ASSERT_TRUE (waitForReady());
    // Readiness alone does not connect; it takes a tick to notice it.
    engine->timerCallback();
    ASSERT_TRUE (engine->connected);
    ASSERT_TRUE (waitForStarts (3));
    const int pid = starts()[2].pid;

    // Killed with engineReady still set and the clock standing still: the next tick sees it.
    ::kill (pid, SIGKILL);
    // The signal takes effect asynchronously. Without this wait the tick could still find the
    // process alive, and with the clock standing still no timeout would reveal the death.
    ASSERT_TRUE (waitForProcessEnd());
    engine->timerCallback();
    EXPECT_FALSE (engine->connected);
    EXPECT_EQ (countNewLogLines ("[ERROR] AudioEngine: the engine process died"), 1);
}
