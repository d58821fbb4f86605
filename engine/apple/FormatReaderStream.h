#pragma once

#include "MediaAudioStream.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

// A JUCE audio-format reader at the file's own sample rate; mono files fill both channels
// and files of more than two channels are downmixed to stereo the way the asset reader
// downmixes them.
class FormatReaderStream : public MediaAudioStream
{
public:
    explicit FormatReaderStream (std::unique_ptr<juce::AudioFormatReader> readerToOwn);

    double getSampleRate() const override;
    double getLengthSeconds() const override;
    int read (float* left, float* right, int numFrames) override;
    bool seek (double seconds) override;

    // A WAV reader takes its length from the data chunk's header; where the file ends
    // before that, the length is cut to the whole frames that are there.
    static void limitToWavData (juce::AudioFormatReader& reader, const juce::File& file);

    const std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 position = 0;

private:
    int readDownmixed (float* left, float* right, int numFrames);

    std::vector<float> downmixGains;        // left row, then right row; empty for up to two channels
    juce::AudioBuffer<float> allChannels;   // a stretch of every channel, for the downmix
};
