// What every engine launch of either form gets: only the standard streams, a reaped
// child, and the session's next launch number.

#include "StandInSupport.h"

#include <fcntl.h>
#include <sys/wait.h>

using namespace PluginTest;

namespace
{
    using EngineLaunch = StandInFixture;
}

TEST_F (EngineLaunch, EnginesGetOnlyTheStandardStreamsAndNoChildStaysAZombie)
{
    // Descriptors the host holds without close-on-exec, as hosts and their libraries do.
    const int leaked[] = { ::open ("/dev/null", O_RDONLY), ::dup (STDERR_FILENO) };
    ASSERT_GE (leaked[0], 0);
    ASSERT_GE (leaked[1], 0);

    // Three launches of a row, each ending at once (the apple form detaches the third).
    setMode ("exit-at-once");
    engine->ensureEngineRunning();

    for (int launched = 1; launched < 3; ++launched)
    {
        ASSERT_TRUE (waitForStarts (launched));
        ASSERT_TRUE (waitForDeath (starts()[launched - 1].pid));
        clock.advance (2000);
        engine->timerCallback();
    }

    ASSERT_EQ (engine->launchAttempts, 3);
    ASSERT_TRUE (waitForStarts (3));
    ASSERT_TRUE (waitUntil ([&] { return countFdLines() == 3; }, 20000));

    for (auto& line : recordLines())
    {
        if (line.startsWith ("fds "))
        {
            EXPECT_EQ (line, "fds 0 1 2");
        }
    }

    // The detector sees a zombie of this process.
    const int zombiesBefore = zombieChildren();
    const auto probe = ::fork();
    if (probe == 0)
        ::_exit (0);
    ASSERT_TRUE (waitUntil ([&] { return zombieChildren() == zombiesBefore + 1; }, 5000)) << zombieChildren();
    ::waitpid (probe, nullptr, 0);

    // The supervision's ticks reap every child, a detached engine's launcher included.
    EXPECT_TRUE (waitUntil ([&] { engine->timerCallback(); return zombieChildren() == 0; }, 5000))
        << zombieChildren() << " zombie children";

    for (int fd : leaked)
        ::close (fd);
}

TEST_F (EngineLaunch, EveryLaunchGivesTheEngineTheSessionsNextLaunchNumber)
{
    const juce::uint16 first = 65534;   // the count wraps
    engine->sharedMemory.header->launchNumber.exchange (first);
    setMode ("exit-at-once");
    engine->ensureEngineRunning();

    for (int launched = 1; launched < 3; ++launched)
    {
        ASSERT_TRUE (waitForStarts (launched));
        ASSERT_TRUE (waitForProcessEnd());
        clock.advance (2000);
        engine->timerCallback();
    }

    auto launches = [&]
    {
        juce::StringArray result;

        for (auto& line : recordLines())
            if (line.startsWith ("launch "))
                result.add (line);

        return result;
    };

    ASSERT_TRUE (waitUntil ([&] { return launches().size() == 3; }, 20000));
    EXPECT_EQ (launches(), strings ({ "launch 65535", "launch 0", "launch 1" }));
    EXPECT_EQ (engine->sharedMemory.header->launchNumber.load(), 1);
}
