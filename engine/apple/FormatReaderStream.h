#pragma once

#include "MediaAudioStream.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// A JUCE audio-format reader at the file's own sample rate; mono files fill both channels.
class FormatReaderStream : public MediaAudioStream
{
public:
    explicit FormatReaderStream (std::unique_ptr<juce::AudioFormatReader> readerToOwn) noexcept
        : reader (std::move (readerToOwn)) {}

    double getSampleRate() const override;
    double getLengthSeconds() const override;
    int read (float* left, float* right, int numFrames) override;
    bool seek (double seconds) override;

    const std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 position = 0;
};
