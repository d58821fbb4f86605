#include "AVAssetAudioStream.h"
#include "AssetReader.h"
#include "MediaAsset.h"

#include <cmath>
#include <cstring>

AVAssetAudioStream::AVAssetAudioStream() = default;

AVAssetAudioStream::~AVAssetAudioStream()
{
    dropReader();
}

bool AVAssetAudioStream::open (const juce::String& path, double rate)
{
    sampleRate = rate;

    asset = MediaAsset::open (path);

    if (asset == nullptr)
        return false;

    hasVideo = asset->getNumVideoTracks() != 0;

    const auto duration = asset->getDurationSeconds();
    lengthSeconds = std::isfinite (duration) ? duration : 0.0;
    lengthIsExact = asset->hasExactDuration();

    audioTrack = asset->getFirstAudioTrack();

    if (audioTrack >= 0 && lengthSeconds > 0.0)
        return startReader (0.0);

    return false;
}

void AVAssetAudioStream::dropReader()
{
    if (reader != nullptr && reader->getStatus() == AssetReader::Status::reading)
        reader->cancelReading();

    trackOutput.reset();
    reader.reset();
    chunkPos = 0;
    chunkFrames = 0;
}

bool AVAssetAudioStream::startReader (double seconds)
{
    dropReader();

    if (asset == nullptr)
        return false;

    readerStartSeconds = seconds;
    framesSinceStart = 0;
    reader = std::make_unique<AssetReader> (*asset);
    trackOutput = std::make_unique<AssetReaderTrackOutput> (audioTrack, sampleRate);

    if (reader->canAddOutput (*trackOutput))
    {
        reader->addOutput (*trackOutput);
        reader->setTimeRangeStart (seconds);

        if (reader->startReading())
            return true;
    }

    dropReader();
    return false;
}

int AVAssetAudioStream::copySampleBuffer (const SampleBuffer& buffer, std::vector<float>& target)
{
    const auto n = buffer.numBytes / sizeof (float);
    target.resize (n);

    if (n == 0 || buffer.data == nullptr)
        return 0;

    std::memcpy (target.data(), buffer.data, n * sizeof (float));
    return (int) (n / 2);
}

bool AVAssetAudioStream::loadNextChunk()
{
    chunkPos = 0;
    chunkFrames = 0;

    for (;;)
    {
        if (reader == nullptr || reader->getStatus() != AssetReader::Status::reading)
            return false;

        const auto* sample = trackOutput->copyNextSampleBuffer();

        if (sample == nullptr)
            return false;

        chunkFrames = copySampleBuffer (*sample, chunk);

        if (chunkFrames > 0)
            return true;
    }
}

int AVAssetAudioStream::read (float* left, float* right, int numFrames)
{
    if (numFrames < 1)
        return 0;

    int got = 0;

    while (got < numFrames)
    {
        if (chunkPos >= chunkFrames && ! loadNextChunk())
            break;

        const auto k = juce::jmin (chunkFrames - chunkPos, numFrames - got);
        const auto* src = chunk.data() + 2 * chunkPos;

        for (int i = 0; i < k; ++i)
        {
            left[got + i] = src[2 * i];
            right[got + i] = src[2 * i + 1];
        }

        chunkPos += k;
        got += k;
    }

    framesSinceStart += got;

    if (! lengthIsExact && framesSinceStart > 0)
    {
        const auto reached = readerStartSeconds + (double) framesSinceStart / sampleRate;

        if (reached > lengthSeconds || got < numFrames)
            lengthSeconds = reached;
    }

    return got;
}

bool AVAssetAudioStream::seek (double seconds)
{
    return startReader (seconds);
}
