#include "AssetPlayer.h"
#include "FFmpegHandles.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <limits>
#include <vector>

namespace
{
    // A picture in memory of its own; reused for the next picture of the same size once
    // the follower has let go of it.
    class OwnedPixelBuffer final : public PixelBuffer
    {
    public:
        OwnedPixelBuffer (int w, int h) : width (w), height (h), stride (w * 4), bytes ((size_t) (w * 4) * (size_t) h) {}

        int getWidth() const noexcept override { return width; }
        int getHeight() const noexcept override { return height; }
        int getBytesPerRow() const noexcept override { return stride; }
        const juce::uint8* getBaseAddress() const noexcept override { return bytes.data(); }
        juce::uint8* getWritableAddress() noexcept { return bytes.data(); }

    private:
        int width, height, stride;
        std::vector<juce::uint8> bytes;
    };

    struct QueuedFrame
    {
        std::shared_ptr<OwnedPixelBuffer> picture;
        double time = 0.0;
        juce::uint64 serial = 0;
    };

    // Turns decoded pictures into upright BGRA buffers. Used by the decode thread only, so
    // the output hands out pictures without converting anything on the caller's thread.
    class PictureConverter
    {
    public:
        ~PictureConverter() { sws_freeContext (converter); }

        std::shared_ptr<OwnedPixelBuffer> convert (const AVFrame& picture, int rotation)
        {
            const auto w = picture.width, h = picture.height;

            if (w <= 0 || h <= 0)
                return {};

            converter = sws_getCachedContext (converter, w, h, (AVPixelFormat) picture.format,
                                              w, h, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);

            if (converter == nullptr)
                return {};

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

                    if (rotation == 90)       { ox = h - 1 - y; oy = x; }
                    else if (rotation == 180) { ox = w - 1 - x; oy = h - 1 - y; }
                    else if (rotation == 270) { ox = y;         oy = w - 1 - x; }

                    out[(size_t) oy * (size_t) outW + (size_t) ox] = row[x];
                }
            }

            return buffer;
        }

    private:
        // A buffer nobody else holds any more (not queued, not handed out) is filled again.
        std::shared_ptr<OwnedPixelBuffer> takeBuffer (int w, int h)
        {
            for (auto& b : pool)
            {
                if (b.use_count() == 1 && b->getWidth() == w && b->getHeight() == h)
                {
                    std::atomic_thread_fence (std::memory_order_acquire);   // the last reader's release
                    return b;
                }
            }

            pool.erase (std::remove_if (pool.begin(), pool.end(), [] (auto& b) { return b.use_count() == 1; }), pool.end());
            pool.push_back (std::make_shared<OwnedPixelBuffer> (w, h));
            return pool.back();
        }

        SwsContext* converter = nullptr;
        std::vector<juce::uint32> scratch;
        std::vector<std::shared_ptr<OwnedPixelBuffer>> pool;
    };

    constexpr size_t maxQueuedFrames = 4;
    constexpr double timeEpsilon = 1.0e-4;

    // A picture older than this is no longer the one for a time, unless nothing follows it.
    constexpr double maxPictureAge = 0.25;

    class FFmpegAssetPlayer final : public VideoPlayer,
                                    public VideoPlayerOutput,
                                    private juce::Thread
    {
    public:
        FFmpegAssetPlayer (const juce::String& p, const HostClock& c)
            : juce::Thread ("VideoDecode"), path (p), clock (c)
        {
            startThread();
        }

        ~FFmpegAssetPlayer() override
        {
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
            return clockTimeAt (clock.now()) >= duration && rate != 0.0f ? 0.0f : rate;
        }

        void setRate (float newRate) override
        {
            {
                const juce::ScopedLock sl (lock);
                const auto now = clock.now();
                baseItemTime = clockTimeAt (now);
                baseHostTime = now;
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

                // A still clock already at the target (the end of the item, say) whose
                // picture is the one handed out stays as it is.
                if (! seekPending && (rate == 0.0f || clockTimeAt (now) >= duration)
                     && std::abs (clockTimeAt (now) - target) <= timeEpsilon
                     && reachedByQueue (target) && frames.front().serial == handedOutSerial
                     && (frames.size() < 2 || frames[1].time > target + timeEpsilon))
                    return;

                baseItemTime = target;
                baseHostTime = now;
                handedOutSerial = 0;   // the picture after a seek counts as new

                // A target whose picture is queued needs no decoder seek: the pictures
                // before it go and decoding carries on behind the last one.
                if (! seekPending && reachedByQueue (target))
                {
                    while (frames.size() >= 2 && frames[1].time <= target + timeEpsilon)
                        frames.pop_front();
                }
                else
                {
                    seekTarget = target;
                    seekPending = true;
                    ++generation;
                    clearQueue();
                    showFirstQueued = true;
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
            const auto* f = frameFor (time.seconds + presentationLead());
            return f != nullptr && f->serial != handedOutSerial;
        }

        PixelBufferRef copyPixelBufferForItemTime (ItemTime time, ItemTime* itemTimeForDisplay) override
        {
            if (! time.valid)
                return {};

            const juce::ScopedLock sl (lock);
            const auto* f = frameFor (time.seconds + presentationLead());

            if (f == nullptr)
                return {};

            handedOutSerial = f->serial;

            if (itemTimeForDisplay != nullptr)
                *itemTimeForDisplay = { f->time, true };

            showFirstQueued = false;
            return f->picture;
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

        // True when the picture for a time is queued: one at or before it and a later one
        // (or none to come). Queued pictures all come from the decoder's current place.
        bool reachedByQueue (double t) const
        {
            return ! frames.empty() && frames.front().time <= t + timeEpsilon
                && (frames.back().time > t + timeEpsilon || decoderDrained);
        }

        void clearQueue()
        {
            frames.clear();
        }

        // Drops pictures whose successor is already due, then returns the one due now.
        const QueuedFrame* frameFor (double t)
        {
            while (frames.size() >= 2 && frames[1].time <= t + timeEpsilon)
            {
                frames.pop_front();
                showFirstQueued = false;
            }

            if (frames.empty())
                return nullptr;

            if (showFirstQueued)
                return &frames.front();

            const auto& front = frames.front();

            if (front.time <= t + timeEpsilon
                 && (frames.size() >= 2 || decoderDrained || t - front.time <= maxPictureAge))
                return &front;

            return nullptr;
        }

        //==============================================================================
        void releaseDecoder()
        {
            av_frame_free (&candidate);
            av_frame_free (&decoded);
            av_packet_free (&packet);
            avcodec_free_context (&codec);
        }

        void run() override
        {
            runDecoder();
            releaseDecoder();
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
                        seekPending = false;
                        decodeGeneration = generation;
                    }
                    else
                    {
                        frameFor (clockTimeAt (clock.now()));

                        if (frames.size() >= maxQueuedFrames || decoderDrained)
                            waitSeconds = (rate > 0.0f && frames.size() >= 2)
                                              ? juce::jlimit (0.001, 0.05, (frames[1].time - clockTimeAt (clock.now())) / (double) rate)
                                              : 0.05;
                    }
                }

                if (seekNow)
                {
                    seekDecoder (target);
                    continue;
                }

                if (waitSeconds > 0.0)
                {
                    wake.wait (juce::jmax (1, (int) std::lround (waitSeconds * 1000.0)));
                    continue;
                }

                decodeOne();
            }
        }

        bool openAndDecodeFirst()
        {
            asset = MediaAsset::open (path, [this] { return threadShouldExit(); });

            if (asset == nullptr)
                return false;

            format = asset->getHandle().format;
            videoTrack = asset->getFirstVideoTrack();

            if (videoTrack < 0)
                return false;

            auto* stream = format->streams[videoTrack];
            const auto* codecInfo = avcodec_find_decoder (stream->codecpar->codec_id);

            if (codecInfo == nullptr)
                return false;

            codec = avcodec_alloc_context3 (codecInfo);
            packet = av_packet_alloc();
            decoded = av_frame_alloc();

            if (codec == nullptr || packet == nullptr || decoded == nullptr
                 || avcodec_parameters_to_context (codec, stream->codecpar) < 0)
                return false;

            codec->pkt_timebase = stream->time_base;
            codec->thread_count = juce::jlimit (1, 8, juce::SystemStats::getNumCpus());   // for seeks: the way from a keyframe to the target

            if (avcodec_open2 (codec, codecInfo, nullptr) < 0)
                return false;

            for (unsigned i = 0; i < format->nb_streams; ++i)
                format->streams[i]->discard = ((int) i == videoTrack) ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

            timeBase = av_q2d (stream->time_base);
            streamStart = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
            rotation = asset->getVideoRotation();

            auto length = stream->duration != AV_NOPTS_VALUE && stream->duration > 0
                              ? (double) stream->duration * timeBase
                              : asset->getDurationSeconds();

            {
                const juce::ScopedLock sl (lock);
                duration = (std::isfinite (length) && length > 0.0) ? length : std::numeric_limits<double>::max();
                showFirstQueued = true;
            }

            while (! threadShouldExit())
            {
                size_t queued = 0;

                {
                    const juce::ScopedLock sl (lock);
                    queued = frames.size();
                }

                if (queued > 0)
                {
                    const juce::ScopedLock sl (lock);
                    status = PlayerItemStatus::readyToPlay;
                    return true;
                }

                if (! decodeOne())
                    return false;
            }

            return false;
        }

        void seekDecoder (double target)
        {
            const auto ts = streamStart + (int64_t) std::llround (target / timeBase);

            // A target ahead in the group of pictures being decoded is reached by decoding on.
            if (! decodesOnTo (ts, target))
            {
                if (av_seek_frame (format, videoTrack, ts, AVSEEK_FLAG_BACKWARD) < 0)
                    av_seek_frame (format, videoTrack, streamStart, AVSEEK_FLAG_BACKWARD);

                avcodec_flush_buffers (codec);
                lastTimeDecoded = false;   // until a picture from the new place comes out
            }

            av_frame_free (&candidate);
            exactTarget = target;
            seekingExactly = true;
            inputEnded = false;
            decoderDrained = false;
        }

        // Decodes the next picture and queues it; false when nothing more comes.
        bool decodeOne()
        {
            for (;;)
            {
                if (threadShouldExit())
                    return false;

                const auto received = decoderDrained ? AVERROR_EOF : avcodec_receive_frame (codec, decoded);

                if (received == 0)
                {
                    const auto ts = decoded->best_effort_timestamp != AV_NOPTS_VALUE ? decoded->best_effort_timestamp : decoded->pts;
                    const auto time = ts == AV_NOPTS_VALUE ? lastTime : (double) (ts - streamStart) * timeBase;
                    lastTime = time;
                    lastTimeDecoded = true;

                    auto* picture = av_frame_clone (decoded);
                    av_frame_unref (decoded);

                    if (picture == nullptr)
                        return false;

                    if (seekingExactly)
                    {
                        // Decode forward from the keyframe: keep the last picture at or before the target.
                        if (time <= exactTarget + timeEpsilon)
                        {
                            av_frame_free (&candidate);
                            candidate = picture;
                            candidateTime = time;
                            continue;
                        }

                        seekingExactly = false;

                        if (candidate != nullptr)
                            queue (candidate, candidateTime);

                        candidate = nullptr;
                    }

                    queue (picture, time);
                    return true;
                }

                if (received == AVERROR (EAGAIN))
                {
                    if (inputEnded)
                    {
                        decoderDrained = true;
                        continue;
                    }

                    if (av_read_frame (format, packet) < 0)
                    {
                        inputEnded = true;
                        avcodec_send_packet (codec, nullptr);
                    }
                    else
                    {
                        if (packet->stream_index == videoTrack)
                        {
                            codec->skip_frame = skipsOnTheWay (*packet) ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
                            avcodec_send_packet (codec, packet);   // a damaged packet is skipped
                        }

                        av_packet_unref (packet);
                    }

                    continue;
                }

                // End of the stream (or a decoder failure, which ends it the same way).
                decoderDrained = true;
                inputEnded = true;

                if (seekingExactly && candidate != nullptr)
                {
                    seekingExactly = false;
                    queue (candidate, candidateTime);
                    candidate = nullptr;
                    return true;
                }

                seekingExactly = false;
                return false;
            }
        }

        // True when no keyframe lies between the last decoded picture and a target well
        // ahead of it, so decoding on is shorter than seeking back to that keyframe.
        bool decodesOnTo (int64_t ts, double target) const
        {
            constexpr double aheadAtLeast = 0.1;   // the picture for the target is still to come

            if (! lastTimeDecoded || inputEnded || decoderDrained || target < lastTime + aheadAtLeast)
                return false;

            auto* stream = format->streams[videoTrack];
            const auto index = av_index_search_timestamp (stream, ts, AVSEEK_FLAG_BACKWARD);
            const auto* entry = index >= 0 ? avformat_index_get_entry (stream, index) : nullptr;
            return entry != nullptr && (double) (entry->timestamp - streamStart) * timeBase <= lastTime;
        }

        // On the way from the keyframe to an exact seek's target, pictures that no other
        // picture refers to are not decoded; the last stretch before the target is.
        bool skipsOnTheWay (const AVPacket& p) const
        {
            constexpr double decodeAllWithin = 0.25;
            return seekingExactly && p.pts != AV_NOPTS_VALUE
                && (double) (p.pts - streamStart) * timeBase < exactTarget - decodeAllWithin;
        }

        // Converts the picture here, on the decode thread, and queues it unless a seek
        // has made it stale meanwhile.
        void queue (AVFrame* picture, double time)
        {
            {
                const juce::ScopedLock sl (lock);

                if (decodeGeneration != generation)
                {
                    av_frame_free (&picture);
                    return;
                }
            }

            auto converted = converter.convert (*picture, rotation);
            av_frame_free (&picture);

            const juce::ScopedLock sl (lock);

            if (converted != nullptr && decodeGeneration == generation)
                frames.push_back ({ std::move (converted), time, ++nextSerial });
        }

        //==============================================================================
        const juce::String path;
        const HostClock& clock;

        juce::CriticalSection lock;
        juce::WaitableEvent wake;

        // Guarded by lock
        PlayerItemStatus status = PlayerItemStatus::unknown;
        double duration = std::numeric_limits<double>::max();
        double baseItemTime = 0.0;
        double baseHostTime = 0.0;
        float rate = 0.0f;
        bool seekPending = false;
        double seekTarget = 0.0;
        juce::uint64 generation = 0;
        std::deque<QueuedFrame> frames;
        juce::uint64 nextSerial = 0;
        juce::uint64 handedOutSerial = 0;
        bool showFirstQueued = true;
        double presentationDelay = 0.0;

        // Decoder thread only
        std::unique_ptr<MediaAsset> asset;
        AVFormatContext* format = nullptr;
        AVCodecContext* codec = nullptr;
        AVPacket* packet = nullptr;
        AVFrame* decoded = nullptr;
        AVFrame* candidate = nullptr;
        double candidateTime = 0.0;
        int videoTrack = -1;
        double timeBase = 1.0;
        int64_t streamStart = 0;
        double lastTime = 0.0;
        bool lastTimeDecoded = false;   // lastTime is where the decoder stands now
        double exactTarget = 0.0;
        bool seekingExactly = false;
        bool inputEnded = false;
        std::atomic<bool> decoderDrained { false };   // also read by the output under lock
        juce::uint64 decodeGeneration = 0;
        int rotation = 0;
        PictureConverter converter;
    };
}

std::unique_ptr<VideoPlayer> createAssetPlayer (const juce::String& path, const HostClock& clock)
{
    return std::make_unique<FFmpegAssetPlayer> (path, clock);
}
