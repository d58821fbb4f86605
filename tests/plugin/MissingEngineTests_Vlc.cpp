// The vlc form with no engine beside the module (this test program sits alone in its
// bundle folder): both candidates are reported, then the launch gives up at once.

#include "StandInSupport.h"

using namespace PluginTest;

using MissingEngine = StandInFixture;

TEST_F (MissingEngine, BothCandidatesAreLoggedThenTheCriticalLineAndNoProcess)
{
    ASSERT_FALSE (standInPath().exists());
    EXPECT_EQ (engine->findEngineExecutable(), juce::File());
    EXPECT_EQ (countNewLogLines ("[WARN] AudioEngine: no engine at " + standInPath().getFullPathName()), 2)
        << "the module's sibling, then the one of the current application file: the same path";

    const int before = logLines().size();
    engine->ensureEngineRunning();

    auto lines = logLines();
    lines.removeRange (0, before);
    ASSERT_EQ (lines.size(), 3) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines[0].endsWith ("[WARN] AudioEngine: no engine at " + standInPath().getFullPathName())) << lines[0];
    EXPECT_TRUE (lines[1].endsWith ("[WARN] AudioEngine: no engine at " + standInPath().getFullPathName())) << lines[1];
    EXPECT_TRUE (lines[2].endsWith ("[ERROR] AudioEngine: CRITICAL - MarovaneEngine was not found")) << lines[2];
    EXPECT_EQ (engine->launchAttempts, AudioEngine::maxLaunchesInARow);
    EXPECT_FALSE (engine->engineProcess.isRunning());
    EXPECT_EQ (countNewLogLines ("AudioEngine: launching (attempt "), 0);
    EXPECT_TRUE (starts().isEmpty());
}
