/*
 * Delivers the first audio track of a media file as separate left and right floats at the rate
 * given to open(). open() starts a reader at 0 s, read() empties the current chunk and loads the
 * next when it runs out, and seek() replaces the reader with one that starts at the new time. For
 * a bare MPEG audio or ADTS stream without an exact duration, a background thread meanwhile
 * indexes the frames; read() and seek() take the index over once it is done, which also replaces
 * the length.
 */
#include "AVAssetAudioStream.h"
#include "AssetReader.h"
#include "MediaAsset.h"
#include "AudioFrameIndex.h"

#include <atomic>

#include <cmath>
#include <cstring>

// Reads a bare stream's frame headers through the file, away from the pump thread.
class AVAssetAudioStream::FrameIndexer : private juce::Thread
{
public:
    FrameIndexer (const juce::File& f, AudioFrameIndex::Kind k, double offset)
        : juce::Thread ("MediaIndex"), file (f), kind (k), rawOffset (offset)
    {
        startThread (juce::Thread::Priority::low);
    }

    // stopThread() sets the exit flag that the callback passed to build() reports, so a build that
    // polls it can end early.
    ~FrameIndexer() override { stopThread (4000); }

    // The index and its length, once done; null before, or when the file had none.
    const AudioFrameIndex* result() const noexcept { return done.load (std::memory_order_acquire) ? index.get() : nullptr; }
    std::shared_ptr<const AudioFrameIndex> share() const { return done.load (std::memory_order_acquire) ? index : nullptr; }
    // Valid only after result() has returned an index: the acquire there is what makes the length
    // written by the thread visible.
    double resultLength() const noexcept { return length; }

private:
    void run() override
    {
        auto built = AudioFrameIndex::build (file, kind, [this] { return threadShouldExit(); });

        if (built != nullptr)
        {
            // FFmpeg drops the decoder's delay at the start (rawOffset) and, where a Xing
            // frame's count is borne out by the frames and its LAME tag tells the padding,
            // that padding less the decoder's delay at the end.
            constexpr int decoderDelay = 529;
            // With an end padding of 1105 at 44100 Hz, 576 frames or about 13 ms come off the
            // length. A padding of 529 or less takes nothing off.
            const auto padding = built->getDeclaredFrames() == (juce::int64) built->getNumFrames() && built->getEndPadding() > decoderDelay
                                     ? (double) (built->getEndPadding() - decoderDelay) / (double) built->getFirstSampleRate()
                                     : 0.0;
            length = built->getTotalSeconds() + rawOffset - padding;
            index = std::move (built);
        }

        // Must come last: the release publishes index and length together. It is set after a
        // failed build too, where index stays null.
        done.store (true, std::memory_order_release);
    }

    const juce::File file;
    const AudioFrameIndex::Kind kind;
    const double rawOffset;
    std::shared_ptr<const AudioFrameIndex> index;
    double length = 0.0;
    std::atomic<bool> done { false };
};

AVAssetAudioStream::AVAssetAudioStream() = default;

AVAssetAudioStream::~AVAssetAudioStream()
{
    dropReader();
    indexer.reset();
}

double AVAssetAudioStream::getLengthSeconds() const
{
    // The indexed length is reported even before read() or seek() has taken the index over.
    // Afterwards lengthSeconds counts, which read() may still correct.
    if (frameIndex == nullptr && indexer != nullptr && indexer->result() != nullptr)
        return indexer->resultLength();

    return lengthSeconds;
}

void AVAssetAudioStream::takeFrameIndex()
{
    if (frameIndex != nullptr || indexer == nullptr || indexer->result() == nullptr)
        return;

    // The reader now running goes on without the index; startReader() gives it to the next one.
    frameIndex = indexer->share();
    lengthSeconds = indexer->resultLength();
}

bool AVAssetAudioStream::open (const juce::String& path, double rate)
{
    sampleRate = rate;

    asset = MediaAsset::open (path);

    if (asset == nullptr)
        return false;

    hasVideo = asset->getNumVideoTracks() != 0;

    const auto duration = asset->getDurationSeconds();
    // An unknown duration may be NaN or infinite; as 0 it makes open() fail below.
    lengthSeconds = std::isfinite (duration) ? duration : 0.0;
    lengthIsExact = asset->hasExactDuration();

    audioTrack = asset->getFirstAudioTrack();

    if (audioTrack >= 0 && ! lengthIsExact && (asset->isMpegAudioStream() || asset->isAdtsStream()))
        indexer = std::make_unique<FrameIndexer> (juce::File (path),
                                                  asset->isAdtsStream() ? AudioFrameIndex::Kind::adts : AudioFrameIndex::Kind::mpegAudio,
                                                  asset->getRawAudioOffsetSeconds());

    // A file without audio fails here, yet asset and hasVideo stay set for it.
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
    // Samples left from the old position must not be played after a seek.
    chunkPos = 0;
    chunkFrames = 0;
}

bool AVAssetAudioStream::startReader (double seconds)
{
    dropReader();

    if (asset == nullptr)
        return false;

    // Together with framesSinceStart this gives the position read() has reached, so both are reset
    // with the reader.
    readerStartSeconds = seconds;
    framesSinceStart = 0;
    reader = std::make_unique<AssetReader> (*asset);
    trackOutput = std::make_unique<AssetReaderTrackOutput> (audioTrack, sampleRate);

    if (reader->canAddOutput (*trackOutput))
    {
        reader->addOutput (*trackOutput);
        reader->setTimeRangeStart (seconds);

        if (frameIndex != nullptr)
            reader->setFrameIndex (frameIndex, asset->getRawAudioOffsetSeconds());

        if (reader->startReading())
            return true;
    }

    dropReader();
    return false;
}

// Expects interleaved stereo floats: 4096 bytes are 1024 floats, or 512 frames.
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

    // An empty buffer is skipped, not taken for the end; only a missing buffer or a reader that is
    // no longer reading ends the loop.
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

    takeFrameIndex();
    int got = 0;

    while (got < numFrames)
    {
        if (chunkPos >= chunkFrames && ! loadNextChunk())
            break;

        // With 300 frames left in the chunk and 512 wanted, this pass copies 300 and the next
        // takes 212 from a new chunk.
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

    // Started at 10 s, 22050 frames at 44100 Hz reach 10.5 s. A short read makes that the length,
    // even if it was longer before; without an index, running past the old length extends it. With
    // no frames since the start nothing changes, so a seek beyond the end does not move the length
    // there.
    if (! lengthIsExact && framesSinceStart > 0)
    {
        const auto reached = readerStartSeconds + (double) framesSinceStart / sampleRate;

        // Where the data ends is the length, indexed or not.
        if (got < numFrames || (frameIndex == nullptr && reached > lengthSeconds))
            lengthSeconds = reached;
    }

    return got;
}

bool AVAssetAudioStream::seek (double seconds)
{
    // Taken first, so that the new reader already gets a finished index. If the start fails no
    // reader is left, and read() returns 0 until a later seek succeeds.
    takeFrameIndex();
    return startReader (seconds);
}
