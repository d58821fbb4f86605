#pragma once

#include "MediaAsset.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;

// Decodes the first video track of a file, one picture at a time, on the thread that
// owns it. An exact seek hands on the last picture at or before its target first.
class VideoDecoder
{
public:
    // shouldStop ends an open or a decode that is under way.
    explicit VideoDecoder (std::function<bool()> shouldStop);
    ~VideoDecoder();

    // False when the file has no video track that can be decoded.
    bool open (const juce::String& path);

    // Lets go of the file and the codec.
    void close();

    // The track's length in seconds; not finite or 0 when it is not known.
    double getLength() const noexcept      { return length; }
    int getRotation() const noexcept       { return rotation; }

    // Receives each picture decoded, with its time; takes ownership of the frame.
    using Delivery = std::function<void (AVFrame* picture, double time)>;

    // Decodes until one picture has been delivered; false when nothing more comes.
    bool decodeNext (const Delivery& deliver);

    // Moves to a target: decoding on when it lies ahead in the group being decoded,
    // otherwise from the keyframe before it.
    void seekTo (double target);

    // True once the decoder has nothing more to give; readable from any thread.
    bool isDrained() const noexcept        { return drained.load(); }

private:
    bool decodesOnTo (juce::int64 ts, double target) const;
    bool skipsOnTheWay (const AVPacket& p) const;

    const std::function<bool()> shouldStop;

    std::unique_ptr<MediaAsset> asset;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* decoded = nullptr;
    AVFrame* candidate = nullptr;
    double candidateTime = 0.0;
    int videoTrack = -1;
    double timeBase = 1.0;
    juce::int64 streamStart = 0;
    double length = 0.0;
    int rotation = 0;
    double lastTime = 0.0;
    bool lastTimeDecoded = false;   // lastTime is where the decoder stands now
    double exactTarget = 0.0;
    bool seekingExactly = false;
    bool inputEnded = false;
    std::atomic<bool> drained { false };

    JUCE_DECLARE_NON_COPYABLE (VideoDecoder)
};
