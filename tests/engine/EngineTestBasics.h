#pragma once

// What the engine tests of both forms share: a session file made as the plug-in makes
// it, a folder for generated media, a tool run to its end, and the engine log.

#include "SharedMemoryManager.h"
#include "EngineLog.h"

#include <juce_core/juce_core.h>

namespace EngineTest
{
    // The plug-in's side of a fresh session file in the test's temporary folder.
    struct TestSession
    {
        TestSession()
        {
            ok = shm.createSessionIn (juce::File::getSpecialLocation (juce::File::tempDirectory));
        }

        SessionHeader& header() { return *shm.header; }

        // Queues a command as the plug-in does (the ready flag is needed for that).
        bool send (const juce::String& text)
        {
            shm.header->engineReady.exchange (1);
            return shm.sendCommand (text);
        }

        SharedMemoryManager shm { SessionRole::creator };
        bool ok = false;
    };

    inline juce::File mediaFolder()
    {
        auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("media");
        folder.createDirectory();
        return folder;
    }

    // Runs a command to its end; true when it exits with 0.
    inline bool run (const juce::StringArray& command)
    {
        juce::ChildProcess process;

        if (! process.start (command, juce::ChildProcess::wantStdErr))
            return false;

        process.readAllProcessOutput();
        return process.waitForProcessToFinish (60000) && process.getExitCode() == 0;
    }

    inline juce::String logText()
    {
        return getEngineLogFile().loadFileAsString();
    }
}
