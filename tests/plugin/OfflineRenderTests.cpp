// Blocks the host renders offline: they wait for the audio the engine is expected to
// deliver, within bounds, while real-time blocks never wait. An engine of the test's own
// plays the other side of the session file from a thread.

#include "PluginTestSupport.h"
#include "FakeEngineSide.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

using namespace PluginTest;

namespace
{
    constexpr int blockSize = 1024;

    std::vector<float> ramp (int numFrames, float from)
    {
        std::vector<float> v ((size_t) numFrames);

        for (int i = 0; i < numFrames; ++i)
            v[(size_t) i] = from + 0.0001f * (float) i;

        return v;
    }

    // An engine on a thread: beats every few milliseconds (when told to) and runs the
    // test's step once, when the plug-in's play/pause count moves or right away.
    class ThreadedEngine
    {
    public:
        ThreadedEngine (SharedMemoryManager& memory, bool beating)
            : side (memory), beat (beating)
        {
        }

        ~ThreadedEngine() { stop(); }

        void start (std::function<void (FakeEngineSide&)> step, bool onPlayPause)
        {
            const auto count = side.memory.header->midiPlayPauseCount.load();
            worker = std::thread ([this, step, onPlayPause, count]
            {
                bool stepped = false;

                while (! quit)
                {
                    if (! stepped && (! onPlayPause || side.memory.header->midiPlayPauseCount.load() != count))
                    {
                        step (side);
                        stepped = true;
                    }

                    if (beat)
                        side.beat();

                    std::this_thread::sleep_for (std::chrono::milliseconds (4));
                }
            });
        }

        void stop()
        {
            quit = true;

            if (worker.joinable())
                worker.join();
        }

        FakeEngineSide side;
        std::atomic<bool> beat;

    private:
        std::atomic<bool> quit { false };
        std::thread worker;
    };

    struct Block
    {
        juce::AudioBuffer<float> out { 2, blockSize };
        double ms = 0.0;
    };

    Block runBlock (AudioEngine& engine, bool offline, bool noteFifteen = false)
    {
        Block b;
        juce::MidiBuffer midi;

        if (noteFifteen)
            midi.addEvent (juce::MidiMessage::noteOn (1, 15, (juce::uint8) 100), 0);

        const auto start = juce::Time::getMillisecondCounterHiRes();
        engine.processPluginBlock (b.out, midi, offline);
        b.ms = juce::Time::getMillisecondCounterHiRes() - start;
        return b;
    }

    bool holds (const juce::AudioBuffer<float>& out, const std::vector<float>& expected)
    {
        for (int i = 0; i < blockSize; ++i)
            if (out.getSample (0, i) != expected[(size_t) i] || out.getSample (1, i) != expected[(size_t) i])
                return false;

        return true;
    }
}

TEST (OfflineRender, ABlockWaitsForAudioTheEngineOwesOnlyWhenOffline)
{
    struct Case
    {
        const char* name;
        bool offline;
        bool expectAudio;
    };

    const Case cases[] = {
        { "offline", true, true },
        { "real time", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AudioEngine engine;
        engine.prepareToPlay (48000.0, blockSize);
        // The audio comes 150 ms after the block has begun (the engine thread ends first).
        const auto audio = ramp (blockSize, 0.1f);
        ThreadedEngine fake (engine.sharedMemory, true);
        fake.side.setReady (true);
        fake.side.setPlaying (true);
        fake.start ([&audio] (FakeEngineSide& side)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (150));
            writeRing (side.memory, audio.data(), audio.data(), blockSize);
        }, false);

        const auto b = runBlock (engine, c.offline);
        EXPECT_EQ (holds (b.out, audio), c.expectAudio);

        if (! c.expectAudio)
        {
            EXPECT_EQ (b.out.getMagnitude (0, blockSize), 0.0f);
        }
    }
}

TEST (OfflineRender, NoteFifteenWaitsUntilTheEngineHasAnsweredIt)
{
    // The engine's status lags: it still says "not playing" when the block that asks for
    // play begins, and a player may still be opening its track once it has seen the
    // request. The block must wait for the answer, whatever it is.
    struct Case
    {
        const char* name;
        bool loaded;
        bool beatsWhileBusy;
        int busyMs;
        bool plays;
    };

    const Case cases[] = {
        { "busy 100 ms without a beat, then plays", true, false, 100, true },
        { "opens its track for 300 ms, beating, then plays", true, true, 300, true },
        { "busy 100 ms, then has nothing to play", false, false, 100, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AudioEngine engine;
        engine.prepareToPlay (48000.0, blockSize);
        const auto audio = ramp (blockSize, -0.3f);
        const auto test = c;
        ThreadedEngine fake (engine.sharedMemory, false);
        fake.side.setReady (true);
        fake.side.setPlaying (false);
        fake.side.reportLoad (1, c.loaded);

        // As the engine's pass does: counters, then the pump, then heartbeat and status.
        fake.start ([&audio, test, &fake] (FakeEngineSide& side)
        {
            fake.beat = test.beatsWhileBusy;
            std::this_thread::sleep_for (std::chrono::milliseconds (test.busyMs));

            if (test.plays)
                writeRing (side.memory, audio.data(), audio.data(), blockSize);

            side.setPlaying (test.plays);
            fake.beat = true;
        }, true);

        const auto b = runBlock (engine, true, true);
        EXPECT_EQ (holds (b.out, audio), c.plays);
        EXPECT_LT (b.ms, 2000.0) << "an answered request ends the wait";

        if (! c.plays)
        {
            EXPECT_EQ (b.out.getMagnitude (0, blockSize), 0.0f);
            EXPECT_GE (b.ms, 90.0) << "the block gave up before the engine answered";
        }
    }
}

TEST (OfflineRender, AnEngineThatOwesNothingIsNotWaitedFor)
{
    struct Case
    {
        const char* name;
        bool ready, playing, ended;
    };

    const Case cases[] = {
        { "stopped", true, false, false },
        { "ended", true, true, true },
        { "ended, not playing", true, false, true },
        { "not ready", false, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AudioEngine engine;
        engine.prepareToPlay (48000.0, blockSize);
        ThreadedEngine fake (engine.sharedMemory, true);
        fake.side.setReady (c.ready);
        fake.side.setPlaying (c.playing);
        fake.side.setEnded (c.ended);
        fake.start ([] (FakeEngineSide&) {}, false);

        double total = 0.0;

        for (int i = 0; i < 10; ++i)
            total += runBlock (engine, true).ms;

        // A wait would take at least the half second a silent engine is given.
        EXPECT_LT (total, 400.0);
    }
}

TEST (OfflineRender, AnEngineThatFallsSilentCostsOneBoundedWait)
{
    struct Case
    {
        const char* name;
        bool beating;          // false: dead or hung; true: alive but delivering nothing
        double minMs, maxMs;   // the first block's wait
    };

    const Case cases[] = {
        { "heartbeat stopped", false, 400.0, 2500.0 },
        { "alive, no audio", true, 2500.0, 6000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AudioEngine engine;
        engine.prepareToPlay (48000.0, blockSize);
        ThreadedEngine fake (engine.sharedMemory, c.beating);
        fake.side.setReady (true);
        fake.side.setPlaying (true);
        fake.start ([] (FakeEngineSide&) {}, false);

        const auto first = runBlock (engine, true);
        EXPECT_GE (first.ms, c.minMs);
        EXPECT_LE (first.ms, c.maxMs);
        EXPECT_EQ (first.out.getMagnitude (0, blockSize), 0.0f);

        double later = 0.0;

        for (int i = 0; i < 20; ++i)
            later += runBlock (engine, true).ms;

        EXPECT_LT (later, 400.0) << "later blocks waited for the same engine again";

        // Signs of life end the pause: a beat, or audio written.
        const auto audio = ramp (blockSize / 2, 0.2f);

        if (c.beating)
            writeRing (engine.sharedMemory, audio.data(), audio.data(), blockSize / 2);
        else
            fake.side.beat();

        EXPECT_GE (runBlock (engine, true).ms, c.minMs) << "an engine that shows life again is waited for again";
    }
}
