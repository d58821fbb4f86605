// A stand-in for MarovaneEngine, started by the plug-in's supervision under test.
// MAROVANE_STANDIN_MODE picks its behaviour:
//   exit-at-once    records its start and exits
//   never-ready     runs without ever setting engineReady
//   cooperative     maps the session file from "--ipc PATH", sets engineReady, beats,
//                   records every command and quits on "quit"
//   deaf            like cooperative, but ignores "quit"
//   die-on-request  like cooperative, but dies on "pause" without clearing engineReady
//   fill-ring       like cooperative, but first writes 4096 frames of 0.5 into the ring
// MAROVANE_STANDIN_HOLD_READY names a file: while it exists, engineReady stays unset.
// MAROVANE_STANDIN_RECORD names a file that gets one line per event:
//   "start <pid> <parent pid> <session id> <mode>", "fds <open descriptors at start>",
//   "launch <the launch number it was given>", "cmd <text>", "exit".
// Every stand-in ends by itself once the session file is gone or after
// MAROVANE_STANDIN_LIFETIME_MS (default 60000), so none outlives its test.

#include "SharedMemoryManager.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    juce::String envOr (const char* name, const char* fallback)
    {
        const char* v = std::getenv (name);
        return juce::String::fromUTF8 (v != nullptr ? v : fallback);
    }

    // One write per line with O_APPEND, so lines of several stand-ins never mix.
    void record (const juce::String& line)
    {
        const auto path = envOr ("MAROVANE_STANDIN_RECORD", "");

        if (path.isEmpty())
            return;

        const int fd = open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_APPEND, 0644);

        if (fd < 0)
            return;

        const auto text = line + "\n";
        const auto* bytes = text.toRawUTF8();
        [[maybe_unused]] auto written = write (fd, bytes, std::strlen (bytes));
        close (fd);
    }

    // The descriptors open in this process, in ascending order.
    juce::String openDescriptors()
    {
        juce::Array<int> fds;
        DIR* dir = opendir ("/proc/self/fd");

        if (dir == nullptr)
            return "unknown";

        while (auto* entry = readdir (dir))
            if (entry->d_name[0] != '.' && std::atoi (entry->d_name) != dirfd (dir))
                fds.addUsingDefaultSort (std::atoi (entry->d_name));

        closedir (dir);

        juce::StringArray names;

        for (int fd : fds)
            names.add (juce::String (fd));

        return names.joinIntoString (" ");
    }

    bool takeCommand (SharedMemoryManager& m, juce::String& text)
    {
        const int r = m.commandReadIndex().load();

        if (r == m.commandWriteIndex().load() || (m.slotFlag (r).load() & 1) == 0)
            return false;

        text = juce::String::fromUTF8 (m.slotText (r));
        m.slotFlag (r).exchange (0);
        m.commandReadIndex().exchange ((r + 1) % Session::numSlots);
        return true;
    }
}

int main (int argc, char** argv)
{
    const auto descriptors = openDescriptors();   // before this program opens any itself
    const auto mode = envOr ("MAROVANE_STANDIN_MODE", "cooperative");
    const auto lifetimeMs = (juce::uint32) envOr ("MAROVANE_STANDIN_LIFETIME_MS", "60000").getIntValue();
    const auto startMs = juce::Time::getMillisecondCounter();

    record ("start " + juce::String ((int) getpid()) + " " + juce::String ((int) getppid()) + " "
            + juce::String ((int) getsid (0)) + " " + mode);
    record ("fds " + descriptors);
    record ("launch " + envOr (Session::launchNumberVariable, "none"));

    if (mode == "exit-at-once")
        return 0;

    juce::File sessionFile;

    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp (argv[i], "--ipc") == 0)
            sessionFile = juce::File (juce::String::fromUTF8 (argv[i + 1]));

    if (! sessionFile.existsAsFile() || sessionFile.getSize() != (juce::int64) Session::fileSize)
    {
        record ("no session");
        return 2;
    }

    auto timeToGo = [&]
    {
        return ! sessionFile.existsAsFile() || juce::Time::getMillisecondCounter() - startMs > lifetimeMs;
    };

    if (mode == "never-ready")
    {
        while (! timeToGo())
            juce::Thread::sleep (20);

        return 0;
    }

    SharedMemoryManager memory (SessionRole::attached);
    memory.sessionFile = sessionFile;

    if (! memory.mapFile())
    {
        record ("no mapping");
        return 2;
    }

    const auto hold = envOr ("MAROVANE_STANDIN_HOLD_READY", "");

    while (hold.isNotEmpty() && juce::File (hold).exists() && ! timeToGo())
        juce::Thread::sleep (2);

    memory.header->engineReady.exchange (1);

    if (mode == "fill-ring")
    {
        // As the engine writes: the samples, then the write index.
        int w = memory.header->audioWriteIndex.load();

        for (int i = 0; i < 2 * 4096; ++i)
        {
            memory.ring()[w] = 0.5f;
            w = (w + 1) % Session::ringFloats;
        }

        memory.header->audioWriteIndex.store (w, std::memory_order_release);
        record ("filled");
    }

    for (int pass = 0;; ++pass)
    {
        memory.header->engineHeartbeat.fetch_add (1);

        juce::String text;

        while (takeCommand (memory, text))
        {
            record ("cmd " + text);
            const auto type = juce::JSON::parse (text).getProperty ("type", {}).toString();

            if (type == "quit" && mode != "deaf")
            {
                memory.header->engineReady.exchange (0);
                record ("exit");
                return 0;
            }

            if (type == "pause" && mode == "die-on-request")
                std::_Exit (3);
        }

        if (pass % 50 == 0 && timeToGo())
            return 0;

        juce::Thread::sleep (2);
    }
}
