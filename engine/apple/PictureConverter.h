#pragma once

#include "AssetPlayer.h"

#include <memory>
#include <vector>

struct AVFrame;
struct SwsContext;

// A picture in memory of its own; reused for the next picture of the same size once
// the follower has let go of it.
class OwnedPixelBuffer final : public PixelBuffer
{
public:
    OwnedPixelBuffer (int w, int h);

    int getWidth() const noexcept override { return width; }
    int getHeight() const noexcept override { return height; }
    int getBytesPerRow() const noexcept override { return stride; }
    const juce::uint8* getBaseAddress() const noexcept override { return bytes.data(); }
    juce::uint8* getWritableAddress() noexcept { return bytes.data(); }

private:
    int width, height, stride;
    std::vector<juce::uint8> bytes;
};

// Turns decoded pictures into upright BGRA buffers from a pool it reuses. Used by the
// decode thread only, so the output hands out pictures without converting anything on
// the caller's thread.
class PictureConverter
{
public:
    PictureConverter() = default;
    ~PictureConverter();

    // Null when the picture has no size or cannot be converted.
    std::shared_ptr<OwnedPixelBuffer> convert (const AVFrame& picture, int rotation);

private:
    std::shared_ptr<OwnedPixelBuffer> takeBuffer (int w, int h);

    SwsContext* converter = nullptr;
    std::vector<juce::uint32> scratch;
    std::vector<std::shared_ptr<OwnedPixelBuffer>> pool;

    JUCE_DECLARE_NON_COPYABLE (PictureConverter)
};
