#pragma once

// Runs the real AudioEngine against the stand-in engine that sits in this test's fake
// bundle (where the form's plug-in looks for its engine), with a clock the test moves.

#include "PluginTestSupport.h"

#include <csignal>
#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

namespace PluginTest
{
    // A process counts as alive until it has exited (a zombie has exited).
    inline bool isAlive (int pid)
    {
        const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();

        if (stat.isEmpty())
            return false;

        return stat.fromLastOccurrenceOf (")", false, false).trimStart().substring (0, 1) != "Z";
    }

    // Gone from the process table: exited and reaped, no zombie left.
    inline bool isReaped (int pid)
    {
        return ! juce::File ("/proc/" + juce::String (pid)).exists();
    }

    // Children of this process that have exited and were never reaped.
    inline int zombieChildren()
    {
        int n = 0;
        DIR* proc = opendir ("/proc");

        if (proc == nullptr)
            return -1;

        while (auto* entry = readdir (proc))
        {
            if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
                continue;

            const auto stat = juce::File ("/proc/" + juce::String (entry->d_name) + "/stat").loadFileAsString();
            const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");

            if (fields.size() > 1 && fields[0] == "Z" && fields[1].getIntValue() == (int) getpid())
                ++n;
        }

        closedir (proc);
        return n;
    }

    struct StandInStart
    {
        int pid = 0, parentPid = 0, sessionId = 0;
        juce::String mode;
    };

    class StandInFixture : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The log line from which this test's lines start (all tests may share one process).
            AppLogger::getInstance().log (AppLogger::Level::info, "test start");
            logStart = logLines().size();

            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            record = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("standin-" + juce::String (info->test_suite_name()) + "-" + info->name() + ".txt");
            record.deleteFile();
            setenv ("MAROVANE_STANDIN_RECORD", record.getFullPathName().toRawUTF8(), 1);
            setMode ("cooperative");
            unsetenv ("MAROVANE_STANDIN_HOLD_READY");
            engine = std::make_unique<AudioEngine>();
            ASSERT_NE (engine->sharedMemory.header, nullptr);
        }

        void TearDown() override
        {
            engine.reset();

            // Detached stand-ins are not our children: end any that is still running.
            for (auto& s : starts())
                if (isAlive (s.pid) && juce::File ("/proc/" + juce::String (s.pid) + "/exe").getLinkedTarget().getFileName() == "MarovaneEngine")
                    ::kill (s.pid, SIGKILL);
        }

        static void setMode (const char* mode) { setenv ("MAROVANE_STANDIN_MODE", mode, 1); }

        juce::StringArray recordLines() const
        {
            juce::StringArray lines;
            lines.addLines (record.loadFileAsString());
            lines.removeEmptyStrings();
            return lines;
        }

        juce::Array<StandInStart> starts() const
        {
            juce::Array<StandInStart> result;

            for (auto& line : recordLines())
            {
                if (! line.startsWith ("start "))
                    continue;

                auto tokens = juce::StringArray::fromTokens (line, " ", "");
                StandInStart s;
                s.pid = tokens[1].getIntValue();
                s.parentPid = tokens[2].getIntValue();
                s.sessionId = tokens[3].getIntValue();
                s.mode = tokens[4];
                result.add (s);
            }

            return result;
        }

        int countFdLines() const
        {
            int n = 0;

            for (auto& line : recordLines())
                n += line.startsWith ("fds ") ? 1 : 0;

            return n;
        }

        juce::StringArray commandsReceived() const
        {
            juce::StringArray result;

            for (auto& line : recordLines())
                if (line.startsWith ("cmd "))
                    result.add (line.substring (4));

            return result;
        }

        bool waitForStarts (int n)         { return waitUntil ([&] { return starts().size() >= n; }, 20000); }
        bool waitForCommands (int n)       { return waitUntil ([&] { return commandsReceived().size() >= n; }, 20000); }
        bool waitForReady()                { return waitUntil ([&] { return engine->sharedMemory.isEngineReady(); }, 20000); }
        bool waitForProcessEnd()           { return waitUntil ([&] { return ! engine->engineProcess.isRunning(); }, 20000); }
        bool waitForDeath (int pid)        { return waitUntil ([&] { return ! isAlive (pid); }, 20000); }

        juce::StringArray newLogLines() const
        {
            auto lines = logLines();
            lines.removeRange (0, logStart);
            return lines;
        }

        int countNewLogLines (const juce::String& fragment) const
        {
            int n = 0;

            for (auto& line : newLogLines())
                n += line.contains (fragment) ? 1 : 0;

            return n;
        }

        // The launch lines this test has logged so far.
        juce::StringArray launchLines() const
        {
            juce::StringArray result;

            for (auto& line : newLogLines())
                if (line.contains ("] [INFO] AudioEngine: launching (attempt "))
                    result.add (line.fromFirstOccurrenceOf ("] [INFO] ", false, false));

            return result;
        }

        // Where the build put the stand-in: where this form's plug-in looks for its engine.
        static juce::File standInPath() { return juce::File (MAROVANE_STANDIN_ENGINE); }

        juce::String directArgs() const
        {
            return standInPath().getFullPathName() + " --ipc " + engine->sharedMemory.sessionFile.getFullPathName();
        }

        // Starts the engine and waits until it is connected.
        void connectEngine()
        {
            engine->ensureEngineRunning();
            ASSERT_TRUE (waitForReady());
            engine->timerCallback();
            ASSERT_TRUE (engine->connected);
        }

        ManualClock clock;
        int logStart = 0;
        juce::File record;
        std::unique_ptr<AudioEngine> engine;
    };
}
