#pragma once

#include "PictureConverter.h"

#include <deque>

// The pictures decoded ahead of the clock, in time order, and which of them was handed
// out last. Not locked itself: the player guards it with its own lock. "drained" says
// that the decoder has nothing more to come after the last queued picture.
class PictureQueue
{
public:
    struct Entry
    {
        std::shared_ptr<OwnedPixelBuffer> picture;
        double time = 0.0;
        juce::uint64 serial = 0;
    };

    static constexpr size_t capacity = 4;

    size_t size() const noexcept           { return frames.size(); }
    bool isFull() const noexcept           { return frames.size() >= capacity; }
    void clear()                           { frames.clear(); }
    void push (std::shared_ptr<OwnedPixelBuffer> picture, double time);

    // The time of the picture after the first, which decides how long the decoder may rest.
    bool hasSecond() const noexcept        { return frames.size() >= 2; }
    double timeOfSecond() const noexcept   { return frames[1].time; }

    // True when the picture for a time is queued: one at or before it and a later one
    // (or none to come). Queued pictures all come from the decoder's current place.
    bool reaches (double t, bool drained) const;

    // True when the picture for a time is queued and already on screen.
    bool showsAlready (double t, bool drained) const;

    // Drops the pictures before the one for a time the queue reaches.
    void dropBefore (double t);

    // Drops pictures whose successor is already due, then returns the one due now.
    const Entry* pictureFor (double t, bool drained);

    bool isHandedOut (const Entry& e) const noexcept { return e.serial == handedOutSerial; }
    PixelBufferRef handOut (const Entry& e);

    // The next picture chosen counts as new; after a seek the first queued is shown
    // whatever its time.
    void forgetHandedOut() noexcept        { handedOutSerial = 0; }
    void showFirstQueued() noexcept        { firstQueuedShown = true; }

private:
    std::deque<Entry> frames;
    juce::uint64 nextSerial = 0;
    juce::uint64 handedOutSerial = 0;
    bool firstQueuedShown = true;
};
