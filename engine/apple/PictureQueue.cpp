/*
 * Finds in a time-ordered queue the picture due at a given time: the last one whose time is not
 * later, with timeEpsilon of tolerance. Serials start at 1, so a handedOutSerial of 0 matches no
 * queued picture.
 */
#include "PictureQueue.h"

namespace
{
    constexpr double timeEpsilon = 1.0e-4;

    // A picture older than this is no longer the one for a time, unless nothing follows it.
    constexpr double maxPictureAge = 0.25;
}

void PictureQueue::push (std::shared_ptr<OwnedPixelBuffer> picture, double time)
{
    frames.push_back ({ std::move (picture), time, ++nextSerial });
}

bool PictureQueue::reaches (double t, bool drained) const
{
    return ! frames.empty() && frames.front().time <= t + timeEpsilon
        && (frames.back().time > t + timeEpsilon || drained);
}

bool PictureQueue::showsAlready (double t, bool drained) const
{
    return reaches (t, drained) && isHandedOut (frames.front())
        && (frames.size() < 2 || frames[1].time > t + timeEpsilon);
}

void PictureQueue::dropBefore (double t)
{
    // With times 0.00, 0.04 and 0.08 and t = 0.05, only 0.00 is dropped. The last picture is kept
    // however old it is.
    while (frames.size() >= 2 && frames[1].time <= t + timeEpsilon)
        frames.pop_front();
}

// The pointer leads into the queue, so it must be used before that entry is dropped or the queue
// cleared.
const PictureQueue::Entry* PictureQueue::pictureFor (double t, bool drained)
{
    while (frames.size() >= 2 && frames[1].time <= t + timeEpsilon)
    {
        frames.pop_front();
        firstQueuedShown = false;
    }

    if (frames.empty())
        return nullptr;

    if (firstQueuedShown)
        return &frames.front();

    const auto& front = frames.front();

    // A lone picture with more to come may be stale: for t = 1.0 one at 0.8 is still returned, one
    // at 0.7 is not.
    if (front.time <= t + timeEpsilon
         && (frames.size() >= 2 || drained || t - front.time <= maxPictureAge))
        return &front;

    return nullptr;
}

PixelBufferRef PictureQueue::handOut (const Entry& e)
{
    handedOutSerial = e.serial;
    firstQueuedShown = false;
    return e.picture;
}
