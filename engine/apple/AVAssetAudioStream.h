#pragma once

#include "MediaAudioStream.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

class MediaAsset;
class AssetReader;
class AssetReaderTrackOutput;
class AudioFrameIndex;
struct SampleBuffer;

// Audio of a media asset's first audio track, decoded and converted to interleaved
// stereo float at the requested rate by an asset reader, delivered as two channels.
class AVAssetAudioStream : public MediaAudioStream
{
public:
    AVAssetAudioStream();
    ~AVAssetAudioStream() override;

    bool open (const juce::String& path, double sampleRate);

    double getSampleRate() const override { return sampleRate; }

    // The asset's length; one that was only estimated follows the data: it grows while
    // reading goes past it and becomes the real end once the data runs out. The frames of
    // an MP3 or ADTS AAC stream are indexed on a thread of their own: once that is done,
    // the length is the indexed one and seeks go by the index.
    double getLengthSeconds() const override;
    int read (float* left, float* right, int numFrames) override;
    bool seek (double seconds) override;

    // Copies a sample buffer's bytes into chunk; returns its whole stereo frames.
    static int copySampleBuffer (const SampleBuffer& buffer, std::vector<float>& chunk);

    std::unique_ptr<MediaAsset> asset;
    int audioTrack = -1;
    std::unique_ptr<AssetReader> reader;
    std::unique_ptr<AssetReaderTrackOutput> trackOutput;
    std::vector<float> chunk;
    int chunkPos = 0;
    int chunkFrames = 0;
    double sampleRate = 44100.0;
    double lengthSeconds = 0.0;
    bool hasVideo = false;
    bool lengthIsExact = true;
    double readerStartSeconds = 0.0;    // media time the current reader started from
    juce::int64 framesSinceStart = 0;   // frames delivered since then

    class FrameIndexer;
    std::unique_ptr<FrameIndexer> indexer;
    std::shared_ptr<const AudioFrameIndex> frameIndex;   // taken from the indexer once it is done

private:
    bool startReader (double seconds);
    bool loadNextChunk();
    void dropReader();
    void takeFrameIndex();

    JUCE_DECLARE_NON_COPYABLE (AVAssetAudioStream)
};
