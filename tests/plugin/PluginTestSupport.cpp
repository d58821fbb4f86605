/*
 * Gives the plug-in tests their common tools: a JUCE message manager held for the whole run, a
 * reader for the plug-in's log, two ways to wait for a condition, a ring writer in the engine's
 * place, a tone detector and a clock moved by hand. The log helpers build on one another and
 * reread the file at every call. dispatchUntil belongs on the message thread because it runs that
 * thread's loop, while waitUntil only sleeps, so posted calls stay pending meanwhile.
 */
#include "PluginTestSupport.h"
#include "MillisecondClock.h"

#include <cmath>
#include <thread>

namespace
{
    // Every plug-in test runs with a message manager on the main thread, as in a host.
    struct MessageThreadEnvironment : public ::testing::Environment
    {
        void SetUp() override    { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
        void TearDown() override { initialiser.reset(); }

        std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
    };

    // The pointer exists only so that the registration runs during static initialisation, ahead of
    // the tests. GoogleTest takes ownership of the environment, so nothing here deletes it.
    [[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new MessageThreadEnvironment());
}

namespace PluginTest
{
    juce::File logFile()
    {
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                   .getChildFile ("Marovane/Logs/Marovane_VST_Log.txt");
    }

    juce::StringArray logLines()
    {
        juce::StringArray lines;
        lines.addLines (logFile().loadFileAsString());

        if (lines.size() > 0 && lines[lines.size() - 1].isEmpty())
            lines.remove (lines.size() - 1);   // after the last line end

        return lines;
    }

    int countLogLines (const juce::String& fragment)
    {
        int n = 0;

        for (auto& line : logLines())
            if (line.contains (fragment))
                ++n;

        return n;
    }

    bool dispatchUntil (const std::function<bool()>& condition, int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! condition())
        {
            // After the deadline the condition is asked once more, so one that came true during
            // the last slice still counts.
            if (juce::Time::getMillisecondCounter() > end)
                return condition();

            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }

        return true;
    }

    bool waitUntil (const std::function<bool()>& condition, int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return condition();

            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        return true;
    }

    void writeRing (SharedMemoryManager& memory, const float* left, const float* right, int numFrames)
    {
        int w = memory.header->audioWriteIndex.load();

        for (int i = 0; i < numFrames; ++i)
        {
            memory.ring()[w] = left[i];
            memory.ring()[w + 1] = right[i];
            // The index counts floats, not frames, so a stereo frame moves it by two before it
            // wraps.
            w = (w + 2) % Session::ringFloats;
        }

        memory.header->audioWriteIndex.store (w, std::memory_order_release);
    }

    double tonePower (const float* samples, int numSamples, double frequency, double sampleRate)
    {
        const double coefficient = 2.0 * std::cos (2.0 * juce::MathConstants<double>::pi * frequency / sampleRate);
        double s1 = 0.0, s2 = 0.0;

        for (int i = 0; i < numSamples; ++i)
        {
            const double s = samples[i] + coefficient * s1 - s2;
            s2 = s1;
            s1 = s;
        }

        // Dividing by the squared length makes the result independent of it: a sine of amplitude
        // 0.5 at the probed frequency gives about 0.0625, a quarter of the amplitude squared.
        return (s1 * s1 + s2 * s2 - coefficient * s1 * s2) / ((double) numSamples * numSamples);
    }

    ManualClock::ManualClock()
    {
        // The source captures this object, so the destructor has to take it out again before the
        // counter is gone.
        MillisecondClock::setSourceForTesting ([this] { return now.load(); });
    }

    ManualClock::~ManualClock()
    {
        MillisecondClock::setSourceForTesting ({});
    }
}
