#pragma once

#include <juce_core/juce_core.h>

// Converts interleaved stereo float audio from a source rate to an output rate. Equal
// rates pass through untouched. Not thread-safe: one thread feeds it at a time.
class StereoResampler
{
public:
    StereoResampler();
    ~StereoResampler();

    // Makes it convert from one rate to another, dropping what it held; false (and it
    // passes audio through) when the converter cannot be made.
    bool configure (double inputRate, double outputRate);
    double getInputRate() const noexcept { return inRate; }
    double getOutputRate() const noexcept { return outRate; }

    // Takes up to inFrames frames, writes at most outCapacity frames; returns the frames
    // written and sets consumed to the frames taken.
    int process (const float* in, int inFrames, float* out, int outCapacity, int& consumed);

    // After the last input: writes what the converter still holds (at most outCapacity).
    int drain (float* out, int outCapacity);

    // Frames of output the converter holds back.
    double pendingFrames() const;

    // Forgets what it holds, keeping its rates.
    void reset();

private:
    void release();

    void* converter = nullptr;
    double inRate = 0.0, outRate = 0.0;

    JUCE_DECLARE_NON_COPYABLE (StereoResampler)
};
