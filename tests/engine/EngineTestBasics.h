#pragma once

// What the engine tests of both forms share: a session file made as the plug-in makes
// it, a folder for generated media, a tool run to its end, a sine made with sox, the
// command text the plug-in queues, a wait for a condition, and the engine log.

#include "SharedMemoryManager.h"
#include "EngineLog.h"
#include "MediaTools.h"
#include "Polling.h"

#include <gtest/gtest.h>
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
        return MediaTools::runToEnd (command, 60000);
    }

    // A command text as the plug-in queues it.
    inline juce::String makeCommand (const juce::String& type, const juce::NamedValueSet& keys = {})
    {
        auto* object = new juce::DynamicObject();
        juce::var holder (object);
        object->setProperty ("type", type);

        for (const auto& key : keys)
            object->setProperty (key.name, key.value);

        return juce::JSON::toString (holder, true, 15);
    }

    // A sine made with sox, without dither: "sox -R -D -n -r rate -b 16 -c channels file synth s sine f gain g".
    inline juce::File makeSine (const juce::String& fileName, int rate, int channels, double seconds,
                                double frequency = 440.0, double gainDb = -6.0)
    {
        auto file = mediaFolder().getChildFile (fileName);

        if (! file.existsAsFile())
        {
            juce::StringArray command { "sox", "-R", "-D", "-n", "-r", juce::String (rate), "-c", juce::String (channels) };

            if (! file.hasFileExtension ("ogg;mp3"))
                command.addArray ({ "-b", "16" });

            command.addArray ({ file.getFullPathName(), "synth", juce::String (seconds), "sine",
                                juce::String (frequency), "gain", juce::String (gainDb) });
            EXPECT_TRUE (run (command)) << command.joinIntoString (" ");
        }

        return file;
    }

    // Polls every 5 ms until the condition holds or the time is up.
    inline bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 15000,
                           const std::function<void()>& eachTurn = {})
    {
        return Polling::waitUntil (condition, timeoutMs, eachTurn);
    }

    inline juce::String logText()
    {
        return getEngineLogFile().loadFileAsString();
    }
}
