#pragma once

#include "MediaAudioStream.h"

#include <juce_core/juce_core.h>

// Zeros for a given length at a given rate: the audio of a video without readable sound.
class SilentStream : public MediaAudioStream
{
public:
    SilentStream (double sampleRateToUse, double lengthInSeconds) noexcept
        : sampleRate (sampleRateToUse), lengthSeconds (lengthInSeconds) {}

    double getSampleRate() const override    { return sampleRate; }
    double getLengthSeconds() const override { return lengthSeconds; }
    int read (float* left, float* right, int numFrames) override;
    bool seek (double seconds) override;

    const double sampleRate;
    const double lengthSeconds;
    juce::int64 position = 0;
};
