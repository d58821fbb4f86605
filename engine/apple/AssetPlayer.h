#pragma once

#include "HostClock.h"

#include <juce_core/juce_core.h>

#include <memory>

// The video player the frame follower drives: a muted player whose clock runs at the rate
// it is given, with an output that hands out BGRA pictures for item times.

enum class PlayerItemStatus { unknown = 0, readyToPlay = 1, failed = 2 };

struct ItemTime
{
    double seconds = 0.0;
    bool valid = false;
};

// A decoded picture, 8-bit B, G, R, A per pixel, rows from the top.
class PixelBuffer
{
public:
    virtual ~PixelBuffer() = default;
    virtual int getWidth() const noexcept = 0;
    virtual int getHeight() const noexcept = 0;
    virtual int getBytesPerRow() const noexcept = 0;
    virtual const juce::uint8* getBaseAddress() const noexcept = 0;
};

using PixelBufferRef = std::shared_ptr<const PixelBuffer>;

class VideoPlayerOutput
{
public:
    virtual ~VideoPlayerOutput() = default;

    // The item time on screen at a host time, from the player's clock.
    virtual ItemTime itemTimeForHostTime (double hostTime) = 0;

    // True when the picture for that item time differs from the last one handed out.
    virtual bool hasNewPixelBufferForItemTime (ItemTime time) = 0;

    // The picture for that item time, null when there is none yet; itemTimeForDisplay,
    // when given, receives the picture's own presentation time.
    virtual PixelBufferRef copyPixelBufferForItemTime (ItemTime time, ItemTime* itemTimeForDisplay = nullptr) = 0;

    // How long after it is asked for a picture reaches the screen (host seconds); while
    // the clock runs, the two calls above choose the picture due by then.
    virtual void setPresentationDelay (double /*seconds*/) {}
};

class VideoPlayer
{
public:
    virtual ~VideoPlayer() = default;

    virtual PlayerItemStatus getItemStatus() const = 0;
    virtual ItemTime getCurrentTime() const = 0;
    virtual float getRate() const = 0;

    // Runs the clock at that rate (0 pauses); the first non-zero rate starts playback.
    virtual void setRate (float rate) = 0;
    virtual void pause() = 0;

    // Moves to exactly that time: the picture shown is the one for that time.
    virtual void seekToTimeExactly (double seconds) = 0;

    virtual VideoPlayerOutput& getVideoOutput() = 0;
};

// The FFmpeg player: opens the file on its own thread, decodes ahead of its clock and
// pauses at the end of the item. Never null; a file it cannot play reports failed.
std::unique_ptr<VideoPlayer> createAssetPlayer (const juce::String& path, const HostClock& clock = HostClock::system());
