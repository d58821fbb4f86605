/*
 * Plays a video file's pictures against a clock worked out from the host clock, with FFmpeg
 * decoding on a thread of its own. The running item time is not stored: a base pair of item and
 * host time plus the rate give it on demand, and setRate and seekToTimeExactly rebase that pair.
 * The thread opens the file, queues a first picture, then loops between carrying out a seek,
 * sleeping and decoding one more step. Callers and thread share the clock and the queue under one
 * lock.
 */
#include "AssetPlayer.h"
#include "FFmpegHandles.h"
#include "PictureConverter.h"
#include "PictureQueue.h"
#include "VideoDecoder.h"

#include <cmath>
#include <limits>

namespace
{
    constexpr double timeEpsilon = 1.0e-4;

    // The player: a clock, the queue its output hands pictures out of, and the decode
    // thread that keeps the queue ahead of the clock and carries out seeks.
    class FFmpegAssetPlayer final : public VideoPlayer,
                                    public VideoPlayerOutput,
                                    private juce::Thread
    {
    public:
        FFmpegAssetPlayer (const juce::String& p, const HostClock& c)
            : juce::Thread ("VideoDecode"), path (p), clock (c)
        {
            // Members are initialised before this body runs, so the thread may use them at once.
            // The file is opened there, and the status stays unknown until a first picture is
            // queued or that fails.
            startThread();
        }

        ~FFmpegAssetPlayer() override
        {
            // The exit flag is set before the signal, so that a loop woken from its wait sees it.
            // The thread has to be gone before the members it uses are destroyed.
            signalThreadShouldExit();
            wake.signal();
            stopThread (10000);
        }

        //==============================================================================
        PlayerItemStatus getItemStatus() const override
        {
            const juce::ScopedLock sl (lock);
            return status;
        }

        ItemTime getCurrentTime() const override
        {
            const juce::ScopedLock sl (lock);
            return { clockTimeAt (clock.now()), true };
        }

        float getRate() const override
        {
            const juce::ScopedLock sl (lock);
            // At the end the stored rate stays and only the reported one is 0: with duration 10,
            // base 9 and rate 1, two host seconds later the clock stands at 10 and this returns 0.
            return clockTimeAt (clock.now()) >= duration && rate != 0.0f ? 0.0f : rate;
        }

        void setRate (float newRate) override
        {
            {
                const juce::ScopedLock sl (lock);
                const auto now = clock.now();
                // The time reached is fixed before the rate changes. From base 2.0 at rate 1, a
                // change to 0.5 after 3 host seconds makes the base 5.0; without it those 3
                // seconds would count at 0.5 and the clock would jump back to 3.5.
                baseItemTime = clockTimeAt (now);
                baseHostTime = now;
                // A positive rate given at the end of the item is stored as 0, so a later seek
                // back does not start playback by itself.
                rate = (baseItemTime >= duration && newRate > 0.0f) ? 0.0f : newRate;
            }

            wake.signal();
        }

        void pause() override { setRate (0.0f); }

        void seekToTimeExactly (double seconds) override
        {
            {
                const juce::ScopedLock sl (lock);
                const auto target = juce::jlimit (0.0, std::isfinite (duration) ? duration : std::numeric_limits<double>::max(),
                                                  std::isfinite (seconds) ? seconds : 0.0);
                const auto now = clock.now();
                const auto drained = decoder.isDrained();

                // A still clock already at the target (the end of the item, say) whose
                // picture is the one handed out stays as it is.
                if (! seekPending && (rate == 0.0f || clockTimeAt (now) >= duration)
                     && std::abs (clockTimeAt (now) - target) <= timeEpsilon
                     && pictures.showsAlready (target, drained))
                    return;

                baseItemTime = target;
                baseHostTime = now;
                pictures.forgetHandedOut();   // the picture after a seek counts as new

                // A target whose picture is queued needs no decoder seek: the pictures
                // before it go and decoding carries on behind the last one.
                if (! seekPending && pictures.reaches (target, drained))
                {
                    pictures.dropBefore (target);
                }
                else
                {
                    // The decode thread picks the target up later; another seek before that
                    // overwrites it. The raised generation makes queue() drop a picture still
                    // being decoded for the old position.
                    seekTarget = target;
                    seekPending = true;
                    ++generation;
                    pictures.clear();
                    pictures.showFirstQueued();
                }
            }

            wake.signal();
        }

        VideoPlayerOutput& getVideoOutput() override { return *this; }

        //==============================================================================
        ItemTime itemTimeForHostTime (double hostTime) override
        {
            const juce::ScopedLock sl (lock);

            if (status != PlayerItemStatus::readyToPlay)
                return {};

            return { clockTimeAt (hostTime), true };
        }

        bool hasNewPixelBufferForItemTime (ItemTime time) override
        {
            if (! time.valid)
                return false;

            const juce::ScopedLock sl (lock);
            // With time 5.0, a delay of 0.05 and rate 2 the lead is 0.1, so the picture for 5.1 is
            // chosen.
            const auto* f = pictures.pictureFor (time.seconds + presentationLead(), decoder.isDrained());
            return f != nullptr && ! pictures.isHandedOut (*f);
        }

        PixelBufferRef copyPixelBufferForItemTime (ItemTime time, ItemTime* itemTimeForDisplay) override
        {
            if (! time.valid)
                return {};

            const juce::ScopedLock sl (lock);
            const auto* f = pictures.pictureFor (time.seconds + presentationLead(), decoder.isDrained());

            if (f == nullptr)
                return {};

            if (itemTimeForDisplay != nullptr)
                *itemTimeForDisplay = { f->time, true };

            return pictures.handOut (*f);
        }

        void setPresentationDelay (double seconds) override
        {
            const juce::ScopedLock sl (lock);
            presentationDelay = std::isfinite (seconds) ? juce::jlimit (0.0, 0.5, seconds) : 0.0;
        }

    private:
        //==============================================================================
        // Item time at a host time; at the end of the item the clock stands still.
        double clockTimeAt (double hostTime) const
        {
            auto t = baseItemTime;

            if (rate != 0.0f)
                t += (hostTime - baseHostTime) * (double) rate;

            return juce::jlimit (0.0, duration, t);
        }

        // While the clock runs, a picture asked for now is seen presentationDelay later: the
        // one due then is chosen. A still clock shows the picture of its own time.
        double presentationLead() const
        {
            return rate > 0.0f ? presentationDelay * (double) rate : 0.0;
        }

        //==============================================================================
        void run() override
        {
            runDecoder();
            decoder.close();
        }

        void runDecoder()
        {
            if (! openAndDecodeFirst())
            {
                const juce::ScopedLock sl (lock);
                status = PlayerItemStatus::failed;
                return;
            }

            while (! threadShouldExit())
            {
                double target = 0.0;
                bool seekNow = false;
                double waitSeconds = 0.0;

                {
                    const juce::ScopedLock sl (lock);

                    if (seekPending)
                    {
                        seekNow = true;
                        target = seekTarget;
                        // Taking the request and its generation under one lock means that a seek
                        // arriving later sets both anew and is seen on the next pass.
                        seekPending = false;
                        decodeGeneration = generation;
                    }
                    else
                    {
                        const auto drained = decoder.isDrained();
                        pictures.pictureFor (clockTimeAt (clock.now()), drained);

                        // The thread sleeps only when the queue is full or the decoder drained.
                        // With the second picture at 5.04, the clock at 5.00 and rate 2 it sleeps
                        // 0.02 s; a still clock or a lone picture gives 0.05 s.
                        if (pictures.isFull() || drained)
                            waitSeconds = (rate > 0.0f && pictures.hasSecond())
                                              ? juce::jlimit (0.001, 0.05, (pictures.timeOfSecond() - clockTimeAt (clock.now())) / (double) rate)
                                              : 0.05;
                    }
                }

                if (seekNow)
                {
                    // Done outside the lock, so that callers asking for the time or a picture do
                    // not wait for it.
                    decoder.seekTo (target);
                    continue;
                }

                if (waitSeconds > 0.0)
                {
                    // The event keeps a signal given since the lock was released, so a new seek or
                    // rate ends this wait at once.
                    wake.wait (juce::jmax (1, (int) std::lround (waitSeconds * 1000.0)));
                    continue;
                }

                decoder.decodeNext (deliver);
            }
        }

        bool openAndDecodeFirst()
        {
            if (! decoder.open (path))
                return false;

            {
                const auto length = decoder.getLength();
                const juce::ScopedLock sl (lock);
                // A length that is not positive and finite becomes the largest double, which
                // leaves the clock no end to stop at.
                duration = (std::isfinite (length) && length > 0.0) ? length : std::numeric_limits<double>::max();
                pictures.showFirstQueued();
            }

            while (! threadShouldExit())
            {
                {
                    const juce::ScopedLock sl (lock);

                    if (pictures.size() > 0)
                    {
                        status = PlayerItemStatus::readyToPlay;
                        return true;
                    }
                }

                if (! decoder.decodeNext (deliver))
                    return false;
            }

            return false;
        }

        // Converts a decoded picture here, on the decode thread, and queues it unless a
        // seek has made it stale meanwhile.
        void queue (AVFrame* picture, double time)
        {
            {
                // The picture is owned here and freed on either path. This first check spares a
                // stale one the conversion.
                const juce::ScopedLock sl (lock);

                if (decodeGeneration != generation)
                {
                    av_frame_free (&picture);
                    return;
                }
            }

            // The lock is not held while converting, so callers are not held up; a seek can come
            // in meanwhile, hence the second generation check below.
            auto converted = converter.convert (*picture, decoder.getRotation());
            av_frame_free (&picture);

            const juce::ScopedLock sl (lock);

            if (converted != nullptr && decodeGeneration == generation)
                pictures.push (std::move (converted), time);
        }

        //==============================================================================
        const juce::String path;
        // Held by reference: the clock must outlive the player.
        const HostClock& clock;

        juce::CriticalSection lock;
        juce::WaitableEvent wake;

        // Guarded by lock
        PlayerItemStatus status = PlayerItemStatus::unknown;
        double duration = std::numeric_limits<double>::max();
        // The item stood at baseItemTime when the host clock read baseHostTime; the two are
        // written together.
        double baseItemTime = 0.0;
        double baseHostTime = 0.0;
        float rate = 0.0f;
        bool seekPending = false;
        double seekTarget = 0.0;
        // Counts the seeks that go to the decoder; a picture is queued only while decodeGeneration
        // equals it.
        juce::uint64 generation = 0;
        PictureQueue pictures;
        double presentationDelay = 0.0;

        // Decode thread only
        VideoDecoder decoder { [this] { return threadShouldExit(); } };
        const VideoDecoder::Delivery deliver { [this] (AVFrame* picture, double time) { queue (picture, time); } };
        juce::uint64 decodeGeneration = 0;
        PictureConverter converter;
    };
}

std::unique_ptr<VideoPlayer> createAssetPlayer (const juce::String& path, const HostClock& clock)
{
    return std::make_unique<FFmpegAssetPlayer> (path, clock);
}
