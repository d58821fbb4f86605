#pragma once

#include "MediaAudioStream.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>

// The playback chain: one decoded stream behind a resampler that brings the stream's
// rate, scaled by the playback rate, to the DAW rate, with a per-block gain ramp.
class StreamingAudioPlayer
{
public:
    StreamingAudioPlayer();
    ~StreamingAudioPlayer();

    // The current stream as an audio source; silence once the stream has run out.
    class StreamSource : public juce::AudioSource
    {
    public:
        ~StreamSource() override = default;
        void prepareToPlay (int, double) override {}
        void releaseResources() override {}
        void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

        std::unique_ptr<MediaAudioStream> stream;
        double startOffsetSeconds = 0.0;
        juce::int64 framesRead = 0;
        bool exhausted = false;
    };

    void prepareToPlay (int samplesPerBlock, double dawSampleRate);
    void setStream (std::unique_ptr<MediaAudioStream> newStream);
    void seekSeconds (double seconds);
    void render (const juce::AudioSourceChannelInfo& info);
    void setRate (float newRate);

    bool hasStream() const noexcept { return source.stream != nullptr; }

    // Takes the stream's length again (one that was estimated may have been learnt meanwhile).
    void refreshLength();

    // Stream rate x playback rate / DAW rate.
    void applyRatio();

    StreamSource source;
    juce::ResamplingAudioSource resampler { &source, false, 2 };
    int blockSize = 512;
    double dawRate = 44100.0;
    float volume = 1.0f;
    float lastGain = 1.0f;
    bool startAtOwnGain = true;   // the next rendered block starts at `volume`, not at lastGain
    std::atomic<float> rate { 1.0f };
    std::atomic<bool> playing { false };
    std::atomic<bool> ended { false };
    std::atomic<double> positionSeconds { 0.0 };
    std::atomic<double> durationSeconds { 0.0 };

    JUCE_DECLARE_NON_COPYABLE (StreamingAudioPlayer)
};
