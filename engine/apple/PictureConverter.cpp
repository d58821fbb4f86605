/*
 * Converts one decoded picture at a time to BGRA at its own size with swscale, turns it if a
 * rotation is given, and returns it in a shared buffer. The swscale context, the scratch memory
 * and the buffer pool live on between calls, so a run of pictures of one size soon needs no new
 * allocations. None of that state is locked, so calls to convert must not overlap.
 */
#include "PictureConverter.h"
#include "FFmpegHandles.h"

#include <algorithm>
#include <atomic>

OwnedPixelBuffer::OwnedPixelBuffer (int w, int h)
    : width (w), height (h), stride (w * 4), bytes ((size_t) (w * 4) * (size_t) h)
{
}

PictureConverter::~PictureConverter()
{
    sws_freeContext (converter);
}

std::shared_ptr<OwnedPixelBuffer> PictureConverter::convert (const AVFrame& picture, int rotation)
{
    const auto w = picture.width, h = picture.height;

    if (w <= 0 || h <= 0)
        return {};

    // Returns the same context while size and format stay the same; otherwise it frees the old one
    // and makes another, so the result must replace the member even when it is null.
    converter = sws_getCachedContext (converter, w, h, (AVPixelFormat) picture.format,
                                      w, h, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);

    if (converter == nullptr)
        return {};

    // A quarter turn swaps the sides: a 1920x1080 picture needs a 1080x1920 buffer.
    const auto quarterTurn = (rotation == 90 || rotation == 270);
    auto buffer = takeBuffer (quarterTurn ? h : w, quarterTurn ? w : h);

    if (rotation == 0)
    {
        uint8_t* dst[4] = { buffer->getWritableAddress(), nullptr, nullptr, nullptr };
        int dstStride[4] = { buffer->getBytesPerRow(), 0, 0, 0 };
        sws_scale (converter, picture.data, picture.linesize, 0, h, dst, dstStride);
        return buffer;
    }

    // Turned pictures are converted into scratch memory and turned while placed.
    scratch.resize ((size_t) w * (size_t) h);
    uint8_t* dst[4] = { reinterpret_cast<uint8_t*> (scratch.data()), nullptr, nullptr, nullptr };
    int dstStride[4] = { w * 4, 0, 0, 0 };
    sws_scale (converter, picture.data, picture.linesize, 0, h, dst, dstStride);

    auto* out = reinterpret_cast<juce::uint32*> (buffer->getWritableAddress());
    const auto outW = buffer->getWidth();

    for (int y = 0; y < h; ++y)
    {
        const auto* row = scratch.data() + (size_t) y * (size_t) w;

        for (int x = 0; x < w; ++x)
        {
            int ox = x, oy = y;

            // With w = 4 and h = 2, a rotation of 90 sends pixel (0, 0) to (1, 0), the top right
            // of the 2-wide result, and (3, 1) to (0, 3), its bottom left.
            if (rotation == 90)       { ox = h - 1 - y; oy = x; }
            else if (rotation == 180) { ox = w - 1 - x; oy = h - 1 - y; }
            else if (rotation == 270) { ox = y;         oy = w - 1 - x; }

            out[(size_t) oy * (size_t) outW + (size_t) ox] = row[x];
        }
    }

    return buffer;
}

// A buffer nobody else holds any more (not queued, not handed out) is filled again.
std::shared_ptr<OwnedPixelBuffer> PictureConverter::takeBuffer (int w, int h)
{
    for (auto& b : pool)
    {
        // A count of 1 is the pool's own reference. It cannot rise behind this check, as new
        // references to a pooled buffer start here.
        if (b.use_count() == 1 && b->getWidth() == w && b->getHeight() == h)
        {
            std::atomic_thread_fence (std::memory_order_acquire);   // the last reader's release
            return b;
        }
    }

    // Free buffers of another size would only hold memory, so they go; those still held elsewhere
    // stay in the pool for later.
    pool.erase (std::remove_if (pool.begin(), pool.end(), [] (auto& b) { return b.use_count() == 1; }), pool.end());
    pool.push_back (std::make_shared<OwnedPixelBuffer> (w, h));
    return pool.back();
}
