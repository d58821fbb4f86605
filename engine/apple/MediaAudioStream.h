#pragma once

// The engine's decoded-audio reader: stereo 32-bit float frames delivered as two
// channel arrays, with its own sample rate, a length, sequential reads and seeks.
class MediaAudioStream
{
public:
    virtual ~MediaAudioStream() = default;

    virtual double getSampleRate() const = 0;
    virtual double getLengthSeconds() const = 0;

    // Writes up to numFrames frames; fewer means the end of the stream or a failure.
    virtual int read (float* left, float* right, int numFrames) = 0;

    // The next read starts at that media time.
    virtual bool seek (double seconds) = 0;
};
