// Cost of processPluginBlock for a 512-frame stereo block at 48 kHz, with pitch 0 and
// with +7 semitones, beside a plain copy of the same frames out of the ring.
// Prints ns per frame and the share of the block's real-time budget on one core.

#include "AudioEngine.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
    constexpr int blockSize = 512;
    constexpr double sampleRate = 48000.0;
    constexpr int blocksPerRun = 2000;
    // Odd, so the median is one measured run: index 7 of 15.
    constexpr int runs = 15;

    using Clock = std::chrono::steady_clock;

    // Keeps one block waiting in the ring, as the engine would.
    void fillRing (SharedMemoryManager& memory, float& phase)
    {
        auto* h = memory.header;
        int w = h->audioWriteIndex.load();

        for (int i = 0; i < blockSize; ++i)
        {
            const float s = 0.5f * std::sin (phase);
            phase += 0.0575f;
            memory.ring()[w] = s;
            memory.ring()[w + 1] = -s;
            w = (w + 2) % Session::ringFloats;
        }

        // Published after the samples are in place; the release order makes them visible to a
        // reader that acquires this index.
        h->audioWriteIndex.store (w, std::memory_order_release);
    }

    // The baseline: the same frames copied out of the ring, nothing else.
    void plainCopy (SharedMemoryManager& memory, juce::AudioBuffer<float>& dest)
    {
        auto* h = memory.header;
        int r = h->audioReadIndex.load (std::memory_order_acquire);
        const float* ring = memory.ring();
        float* left = dest.getWritePointer (0);
        float* right = dest.getWritePointer (1);

        for (int i = 0; i < blockSize; ++i)
        {
            left[i] = ring[r];
            right[i] = ring[r + 1];
            // Wraps from the last frame's slot back to 0 and stays on even positions, so left and
            // right never swap.
            r = (r >= Session::ringFloats - 2) ? 0 : r + 2;
        }

        h->audioReadIndex.store (r, std::memory_order_release);
    }

    template <typename BlockFunction>
    double medianNsPerBlock (AudioEngine& engine, BlockFunction&& block)
    {
        std::vector<double> results;
        float phase = 0.0f;

        for (int run = 0; run < runs + 1; ++run)
        {
            double total = 0.0;

            for (int b = 0; b < blocksPerRun; ++b)
            {
                // Outside the timed part, so generating the sine does not count.
                fillRing (engine.sharedMemory, phase);
                const auto start = Clock::now();
                block();
                total += (double) std::chrono::duration_cast<std::chrono::nanoseconds> (Clock::now() - start).count();
            }

            if (run > 0)   // the first run warms caches up
                results.push_back (total / blocksPerRun);
        }

        std::sort (results.begin(), results.end());
        return results[results.size() / 2];
    }
}

int main()
{
    // Declared before the engine so that it is destroyed after it, which keeps JUCE's message
    // system up for the engine's whole life.
    juce::ScopedJuceInitialiser_GUI juce;

    AudioEngine engine;

    // Everything below goes through the header pointer, so a missing session has to end the run
    // here.
    if (engine.sharedMemory.header == nullptr)
    {
        std::printf ("no session file could be created\n");
        return 1;
    }

    engine.prepareToPlay (sampleRate, blockSize);
    // No engine process is started here, so the bench raises the ready flag itself, and lowers it
    // again at the end.
    engine.sharedMemory.header->engineReady.exchange (1);

    juce::AudioBuffer<float> output (2, blockSize);
    juce::AudioBuffer<float> copyDest (2, blockSize);
    juce::MidiBuffer midi;

    // 512 / 48000 s is about 10,666,667 ns, the time in which a block has to be ready.
    const double budgetNs = blockSize / sampleRate * 1.0e9;

    // Measured first, as print() and the first goal divide by it.
    const double copyNs = medianNsPerBlock (engine, [&] { plainCopy (engine.sharedMemory, copyDest); });

    engine.setPitchSemitones (0);
    const double pitch0Ns = medianNsPerBlock (engine, [&] { engine.processPluginBlock (output, midi); });

    engine.setPitchSemitones (7);
    const double pitch7Ns = medianNsPerBlock (engine, [&] { engine.processPluginBlock (output, midi); });

    auto print = [&] (const char* name, double ns)
    {
        // Example: 10,667 ns for a block is about 20.8 ns a frame and 0.1 % of the budget.
        std::printf ("%-34s %9.1f ns/block %7.2f ns/frame %8.4f %% of budget %6.2fx copy\n",
                     name, ns, ns / blockSize, 100.0 * ns / budgetNs, ns / copyNs);
    };

    std::printf ("processPluginBlock, %d-frame stereo blocks at %.0f Hz (budget %.0f ns per block), median of %d runs x %d blocks\n",
                 blockSize, sampleRate, budgetNs, runs, blocksPerRun);
    print ("plain copy out of the ring", copyNs);
    print ("processPluginBlock, pitch 0", pitch0Ns);
    print ("processPluginBlock, +7 semitones", pitch7Ns);

    const bool pitch0Ok = pitch0Ns < 1.5 * copyNs;
    // One hundredth of the budget is about 106,667 ns per block. This goal is tied to real time,
    // while the one for pitch 0 is tied to the copy measured on the same machine.
    const bool pitch7Ok = pitch7Ns < 0.01 * budgetNs;
    std::printf ("goal: pitch 0 under 1.5x the plain copy: %.2fx  %s\n", pitch0Ns / copyNs, pitch0Ok ? "met" : "MISSED");
    std::printf ("goal: +7 semitones below 1%% of the budget: %.4f %%  %s\n", 100.0 * pitch7Ns / budgetNs, pitch7Ok ? "met" : "MISSED");

    engine.sharedMemory.header->engineReady.exchange (0);
    return 0;
}
