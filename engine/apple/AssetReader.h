#pragma once

#include "MediaAsset.h"

#include <memory>
#include <vector>

class AssetReader;

// Decoded samples handed out by a track output: interleaved stereo 32-bit float.
// Valid until the output's next copyNextSampleBuffer call.
struct SampleBuffer
{
    const void* data = nullptr;
    size_t numBytes = 0;
};

// Decodes one audio track of an asset and converts it to interleaved stereo float at a
// fixed rate (FFmpeg's decoder and libswresample).
class AssetReaderTrackOutput
{
public:
    AssetReaderTrackOutput (int audioTrack, double sampleRate);
    ~AssetReaderTrackOutput();

    // The next buffer of samples, or null at the end of the time range or on failure.
    const SampleBuffer* copyNextSampleBuffer();

    struct Decoder;

private:
    friend class AssetReader;

    int track;
    double outputRate;
    AssetReader* reader = nullptr;
    std::unique_ptr<Decoder> decoder;
    std::vector<float> samples;
    SampleBuffer current;

    JUCE_DECLARE_NON_COPYABLE (AssetReaderTrackOutput)
};

// Reads an asset from a start time to its end through one track output.
class AssetReader
{
public:
    enum class Status { unknown = 0, reading = 1, completed = 2, failed = 3, cancelled = 4 };

    explicit AssetReader (MediaAsset& asset);
    ~AssetReader();

    bool canAddOutput (const AssetReaderTrackOutput& output) const;
    void addOutput (AssetReaderTrackOutput& output);
    void setTimeRangeStart (double startSeconds) noexcept { startTime = startSeconds; }

    bool startReading();
    void cancelReading();
    Status getStatus() const noexcept { return status; }

private:
    friend class AssetReaderTrackOutput;

    MediaAsset& asset;
    AssetReaderTrackOutput* output = nullptr;
    double startTime = 0.0;
    Status status = Status::unknown;

    JUCE_DECLARE_NON_COPYABLE (AssetReader)
};
