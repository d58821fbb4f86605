#include "VideoDecoder.h"
#include "FFmpegHandles.h"

namespace
{
    constexpr double timeEpsilon = 1.0e-4;
}

VideoDecoder::VideoDecoder (std::function<bool()> stop)
    : shouldStop (std::move (stop))
{
}

VideoDecoder::~VideoDecoder()
{
    close();
}

void VideoDecoder::close()
{
    av_frame_free (&candidate);
    av_frame_free (&decoded);
    av_packet_free (&packet);
    avcodec_free_context (&codec);
    format = nullptr;
    asset.reset();
}

bool VideoDecoder::open (const juce::String& path)
{
    asset = MediaAsset::open (path, shouldStop);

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
    length = stream->duration != AV_NOPTS_VALUE && stream->duration > 0
                 ? (double) stream->duration * timeBase
                 : asset->getDurationSeconds();
    return true;
}

void VideoDecoder::seekTo (double target)
{
    const auto ts = streamStart + (int64_t) std::llround (target / timeBase);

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
    drained = false;
}

bool VideoDecoder::decodeNext (const Delivery& deliver)
{
    for (;;)
    {
        if (shouldStop())
            return false;

        const auto received = drained ? AVERROR_EOF : avcodec_receive_frame (codec, decoded);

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
                    deliver (candidate, candidateTime);

                candidate = nullptr;
            }

            deliver (picture, time);
            return true;
        }

        if (received == AVERROR (EAGAIN))
        {
            if (inputEnded)
            {
                drained = true;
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
        drained = true;
        inputEnded = true;

        if (seekingExactly && candidate != nullptr)
        {
            seekingExactly = false;
            deliver (candidate, candidateTime);
            candidate = nullptr;
            return true;
        }

        seekingExactly = false;
        return false;
    }
}

// True when no keyframe lies between the last decoded picture and a target well ahead
// of it, so decoding on is shorter than seeking back to that keyframe.
bool VideoDecoder::decodesOnTo (juce::int64 ts, double target) const
{
    constexpr double aheadAtLeast = 0.1;   // the picture for the target is still to come

    if (! lastTimeDecoded || inputEnded || drained || target < lastTime + aheadAtLeast)
        return false;

    auto* stream = format->streams[videoTrack];
    const auto index = av_index_search_timestamp (stream, ts, AVSEEK_FLAG_BACKWARD);
    const auto* entry = index >= 0 ? avformat_index_get_entry (stream, index) : nullptr;
    return entry != nullptr && (double) (entry->timestamp - streamStart) * timeBase <= lastTime;
}

// On the way from the keyframe to an exact seek's target, pictures that no other picture
// refers to are not decoded; the last stretch before the target is.
bool VideoDecoder::skipsOnTheWay (const AVPacket& p) const
{
    constexpr double decodeAllWithin = 0.25;
    return seekingExactly && p.pts != AV_NOPTS_VALUE
        && (double) (p.pts - streamStart) * timeBase < exactTarget - decodeAllWithin;
}
