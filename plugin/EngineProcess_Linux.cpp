// Starting the engine with posix_spawn: stdin, stdout and stderr on /dev/null and
// every other descriptor closed in the child, whatever the host left open.

#include "EngineProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

// Builds the child's arguments and environment, spawns it, and from then on tracks it by pid
// alone. A positive pid means a child not yet reaped; zero means there is none. The wait loop, the
// destructor and a new start go through isRunning, the one place that calls waitpid and clears the
// pid. A kill therefore needs a later isRunning or wait to collect the child.
extern char** environ;

EngineProcess::~EngineProcess()
{
    // A single non-blocking look: an exited child is reaped, one still running is left to run.
    isRunning();
}

bool EngineProcess::start (const juce::StringArray& args, const juce::StringArray& environment)
{
    if (args.isEmpty() || args[0].isEmpty())
        return false;

    // Never lose track of an earlier child: it would stay a zombie.
    if (isRunning())
    {
        kill();
        waitForProcessToFinish (1000);
    }

    std::vector<std::string> argText, envText;

    for (auto& a : args)
        argText.push_back (a.toStdString());

    for (char** e = environ; e != nullptr && *e != nullptr; ++e)
    {
        const auto entry = juce::String::fromUTF8 (*e);
        bool replaced = false;

        // Names are compared with their "=", so adding PATH=/x drops the host's PATH=/usr/bin but
        // keeps PATHS=1.
        for (auto& add : environment)
            replaced = replaced || entry.upToFirstOccurrenceOf ("=", true, false) == add.upToFirstOccurrenceOf ("=", true, false);

        if (! replaced)
            envText.push_back (*e);
    }

    for (auto& add : environment)
        envText.push_back (add.toStdString());

    // Pointers are taken only once the string vectors are complete, as further growth could move
    // the strings and leave them dangling.
    std::vector<char*> argv, envp;

    for (auto& a : argText)
        argv.push_back (a.data());

    for (auto& e : envText)
        envp.push_back (e.data());

    argv.push_back (nullptr);
    envp.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

    if (posix_spawn_file_actions_init (&actions) != 0)
        return false;

    if (posix_spawnattr_init (&attributes) != 0)
    {
        posix_spawn_file_actions_destroy (&actions);
        return false;
    }

    // Blocked and ignored signals survive an exec, so the host's settings would otherwise reach
    // the child.
    sigset_t none, all;
    sigemptyset (&none);
    sigfillset (&all);

    bool ok = posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0
           && posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0) == 0
           && posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0
           && posix_spawn_file_actions_addclosefrom_np (&actions, STDERR_FILENO + 1) == 0
           && posix_spawnattr_setsigmask (&attributes, &none) == 0
           && posix_spawnattr_setsigdefault (&attributes, &all) == 0
           && posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;

    pid_t child = 0;

    if (ok)
        ok = posix_spawnp (&child, argv[0], &actions, &attributes, argv.data(), envp.data()) == 0;

    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);

    pid = ok ? (int) child : 0;
    return ok;
}

bool EngineProcess::isRunning()
{
    if (pid <= 0)
        return false;

    int status = 0;
    auto result = waitpid ((pid_t) pid, &status, WNOHANG);

    while (result < 0 && errno == EINTR)
        result = waitpid ((pid_t) pid, &status, WNOHANG);

    if (result == 0)
        return true;

    // Clearing it keeps a later kill from hitting an unrelated process that was given the same
    // number.
    pid = 0;   // reaped, or not ours any more
    return false;
}

bool EngineProcess::kill()
{
    // Without the check, a pid of 0 would signal the host's own process group.
    return pid > 0 && ::kill ((pid_t) pid, SIGKILL) == 0;
}

bool EngineProcess::waitForProcessToFinish (int timeoutMs)
{
    // A zero or negative timeout still checks once.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);

    while (isRunning())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        juce::Thread::sleep (2);
    }

    return true;
}
