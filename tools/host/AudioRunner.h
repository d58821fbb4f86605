#pragma once

#include "HostOptions.h"
#include "HostedInstance.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>

// The DAW's audio thread: blocks for every instance in turn, paced at real time.
class AudioRunner : public juce::Thread
{
public:
    AudioRunner (const HostOptions& o, juce::OwnedArray<HostedInstance>& list)
        : juce::Thread ("MarovaneHost audio"), options (o), instances (list) {}

    std::atomic<bool> notReady { false };
    std::atomic<int> blocksDone { 0 };
    std::atomic<int> pendingClose { -1 };   // index into --close-window, for the message thread
    std::atomic<int> pendingRateChange { -1 };   // index into --change-rate, for the message thread
    juce::WaitableEvent rateChanged;

    // Message thread: the prepare call of a pending rate change, while the audio waits.
    void applyPendingRateChange();

    void run() override;

private:
    bool allReady() const;
    bool waitForEngines (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void pace (int frames);

    const HostOptions& options;
    juce::OwnedArray<HostedInstance>& instances;
    double startMs = 0.0, msPaced = 0.0, currentRate = 48000.0;
};
