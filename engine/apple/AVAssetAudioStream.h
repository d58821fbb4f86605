#pragma once

#include "MediaAudioStream.h"

#include <juce_core/juce_core.h>

// PLACEHOLDER (being replaced): audio of a media asset decoded to interleaved stereo
// float at the requested rate.
class AVAssetAudioStream : public MediaAudioStream
{
public:
    AVAssetAudioStream();
    ~AVAssetAudioStream() override;

    bool open (const juce::String& path, double sampleRate);

    double getSampleRate() const override { return sampleRate; }
    double getLengthSeconds() const override { return lengthSeconds; }
    int read (float* left, float* right, int numFrames) override;
    bool seek (double seconds) override;

    double sampleRate = 44100.0;
    double lengthSeconds = 0.0;
    bool hasVideo = false;
};
