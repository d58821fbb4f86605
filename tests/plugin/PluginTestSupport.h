#pragma once

#include "AudioEngine.h"
#include "AppLogger.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace PluginTest
{
    inline juce::StringArray strings (std::initializer_list<juce::String> items)
    {
        juce::StringArray a;
        for (auto& s : items)
            a.add (s);
        return a;
    }

    // The plug-in log of this test run (HOME is fresh for every run).
    juce::File logFile();
    juce::StringArray logLines();
    int countLogLines (const juce::String& fragment);

    // Where the form's engine lookup looks for the engine of this test program, in order.
    juce::StringArray engineCandidates();

    // Runs the message loop in short slices until the condition holds or the time is up.
    bool dispatchUntil (const std::function<bool()>& condition, int timeoutMs);

    // Polls without running the message loop.
    bool waitUntil (const std::function<bool()>& condition, int timeoutMs);

    // Writes stereo frames into the ring as the engine does: samples, then the write index.
    void writeRing (SharedMemoryManager& memory, const float* left, const float* right, int numFrames);

    // Power of one frequency in a signal (Goertzel).
    double tonePower (const float* samples, int numSamples, double frequency, double sampleRate);

    // A millisecond counter that only moves when a test moves it.
    struct ManualClock
    {
        ManualClock();
        ~ManualClock();

        void set (juce::uint32 ms) { now = ms; }
        void advance (juce::uint32 ms) { now += ms; }
        juce::uint32 get() const { return now.load(); }

        std::atomic<juce::uint32> now { 100000 };
    };
}
