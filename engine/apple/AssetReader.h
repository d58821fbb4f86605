#pragma once

#include "MediaAsset.h"
#include "AudioFrameIndex.h"

#include <memory>
#include <vector>

class AssetReader;

// FFmpeg's standard downmix to stereo, the one the asset reader applies, for channels
// whose speakers are given in the order they come, as bits of a WAV channel mask (FL 0,
// FR 1, FC 2, LFE 3, BL 4, BR 5, ...). Where one is not known (-1) the channels are taken
// as FFmpeg's usual layout for their count. The left row's gains, then the right row's;
// empty when there is none.
std::vector<float> stereoDownmixGains (const std::vector<int>& speakerBits);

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

    int drainResampler (Decoder&);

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

    // An index of the track's frames: a start time is then found by the byte where its
    // frame lies, and timed by that frame, instead of by the container's estimate.
    // rawOffsetSeconds is the media time of the index's time 0.
    void setFrameIndex (std::shared_ptr<const AudioFrameIndex> index, double rawOffsetSeconds) noexcept
    {
        frameIndex = std::move (index);
        frameIndexOffset = rawOffsetSeconds;
    }

    bool startReading();
    void cancelReading();
    Status getStatus() const noexcept { return status; }

private:
    friend class AssetReaderTrackOutput;

    MediaAsset& asset;
    AssetReaderTrackOutput* output = nullptr;
    double startTime = 0.0;
    std::shared_ptr<const AudioFrameIndex> frameIndex;
    double frameIndexOffset = 0.0;
    bool timedByIndex = false;   // the reader started at a byte the index gave
    double indexedStartTime = 0.0;   // media time of the frame at that byte
    Status status = Status::unknown;

    JUCE_DECLARE_NON_COPYABLE (AssetReader)
};
