#pragma once

// Starting the built MarovaneEngine program from a test.

#include "EngineTestBasics.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

namespace EngineTest
{
    inline juce::File engineExecutable()
    {
        return juce::File (MAROVANE_ENGINE_PATH);
    }

    // Child processes of a sanitizer build report leaks of the libraries they load
    // (X11, fontconfig); their exit code must stay theirs.
    inline void quietChildLeakChecks()
    {
        std::string options = std::getenv ("ASAN_OPTIONS") != nullptr ? std::getenv ("ASAN_OPTIONS") : "";
        options += (options.empty() ? "" : ":") + std::string ("detect_leaks=0");
        setenv ("ASAN_OPTIONS", options.c_str(), 1);
    }

    inline bool startEngine (juce::ChildProcess& process, const juce::StringArray& arguments)
    {
        quietChildLeakChecks();
        juce::StringArray command { engineExecutable().getFullPathName() };
        command.addArray (arguments);
        return process.start (command, 0);
    }
}
