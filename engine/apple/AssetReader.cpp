#include "AssetReader.h"
#include "FFmpegHandles.h"

#include <cmath>

struct AssetReaderTrackOutput::Decoder
{
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AVRational timeBase { 1, 1 };
    int inputFormat = -1, inputRate = 0, inputChannels = 0;   // what the resampler was set up for
    int64_t framesToSkip = -1;   // -1 until the first decoded frame tells where it starts
    int64_t framesLeft = -1;     // frames up to the end of the track, -1 when unknown
    bool inputEnded = false;
    bool decoderEnded = false;
    bool resamplerFlushed = false;

    ~Decoder()
    {
        av_frame_free (&frame);
        av_packet_free (&packet);
        swr_free (&resampler);
        avcodec_free_context (&codec);
    }
};

AssetReaderTrackOutput::AssetReaderTrackOutput (int audioTrack, double sampleRate)
    : track (audioTrack), outputRate (sampleRate)
{
}

AssetReaderTrackOutput::~AssetReaderTrackOutput()
{
    if (reader != nullptr)
        reader->output = nullptr;
}

//==============================================================================
AssetReader::AssetReader (MediaAsset& a) : asset (a) {}

AssetReader::~AssetReader()
{
    if (output != nullptr)
    {
        output->decoder.reset();
        output->reader = nullptr;
    }
}

bool AssetReader::canAddOutput (const AssetReaderTrackOutput& candidate) const
{
    const auto* format = asset.getHandle().format;

    return status == Status::unknown && output == nullptr && candidate.reader == nullptr
        && candidate.track >= 0 && candidate.track < (int) format->nb_streams
        && format->streams[candidate.track]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO
        && candidate.outputRate >= 1.0 && candidate.outputRate <= 1.0e6;
}

void AssetReader::addOutput (AssetReaderTrackOutput& candidate)
{
    if (canAddOutput (candidate))
    {
        output = &candidate;
        candidate.reader = this;
    }
}

static std::unique_ptr<AssetReaderTrackOutput::Decoder> makeDecoder (const AVStream* stream, double outputRate)
{
    const auto* codecInfo = avcodec_find_decoder (stream->codecpar->codec_id);

    if (codecInfo == nullptr)
        return {};

    auto d = std::make_unique<AssetReaderTrackOutput::Decoder>();
    d->codec = avcodec_alloc_context3 (codecInfo);
    d->packet = av_packet_alloc();
    d->frame = av_frame_alloc();

    if (d->codec == nullptr || d->packet == nullptr || d->frame == nullptr
         || avcodec_parameters_to_context (d->codec, stream->codecpar) < 0)
        return {};

    d->codec->pkt_timebase = stream->time_base;
    d->codec->thread_count = 1;
    d->timeBase = stream->time_base;

    if (avcodec_open2 (d->codec, codecInfo, nullptr) < 0 || d->codec->sample_rate <= 0)
        return {};

    AVChannelLayout inLayout;

    if (d->codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || d->codec->ch_layout.nb_channels <= 0)
        av_channel_layout_default (&inLayout, juce::jmax (1, d->codec->ch_layout.nb_channels));
    else if (av_channel_layout_copy (&inLayout, &d->codec->ch_layout) < 0)
        return {};

    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    const auto made = swr_alloc_set_opts2 (&d->resampler, &stereo, AV_SAMPLE_FMT_FLT, (int) std::lround (outputRate),
                                           &inLayout, d->codec->sample_fmt, d->codec->sample_rate, 0, nullptr);
    const bool isMono = inLayout.nb_channels == 1;
    av_channel_layout_uninit (&inLayout);

    // A mono track goes to both sides at its own level, not 3 dB down.
    const double monoToStereo[] = { 1.0, 1.0 };

    if (made < 0 || (isMono && swr_set_matrix (d->resampler, monoToStereo, 1) < 0) || swr_init (d->resampler) < 0)
        return {};

    d->inputFormat = d->codec->sample_fmt;
    d->inputRate = d->codec->sample_rate;
    d->inputChannels = juce::jmax (1, d->codec->ch_layout.nb_channels);

    return d;
}

bool AssetReader::startReading()
{
    if (status != Status::unknown || output == nullptr)
        return false;

    auto* format = asset.getHandle().format;
    auto* stream = format->streams[output->track];

    for (unsigned i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard = ((int) i == output->track) ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    output->decoder = makeDecoder (stream, output->outputRate);

    if (output->decoder == nullptr)
    {
        status = Status::failed;
        return false;
    }

    const auto start = juce::jmax (0.0, startTime);
    const auto target = av_rescale_q ((int64_t) std::llround (start * AV_TIME_BASE), AV_TIME_BASE_Q, stream->time_base);
    const auto streamStart = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;

    if (av_seek_frame (format, output->track, streamStart + target, AVSEEK_FLAG_BACKWARD) < 0
         && av_seek_frame (format, output->track, streamStart, AVSEEK_FLAG_BACKWARD) < 0
         && start > 0.0)
    {
        output->decoder.reset();
        status = Status::failed;
        return false;
    }

    status = Status::reading;
    return true;
}

void AssetReader::cancelReading()
{
    if (status == Status::reading)
        status = Status::cancelled;
}

//==============================================================================
const SampleBuffer* AssetReaderTrackOutput::copyNextSampleBuffer()
{
    if (reader == nullptr || decoder == nullptr || reader->status != AssetReader::Status::reading)
        return nullptr;

    auto& d = *decoder;
    auto* format = reader->asset.getHandle().format;

    for (;;)
    {
        int outFrames = 0;
        bool produced = false;

        if (! d.decoderEnded)
        {
            const auto received = avcodec_receive_frame (d.codec, d.frame);

            if (received == 0)
            {
                if (d.framesToSkip < 0)
                {
                    const auto ts = d.frame->best_effort_timestamp != AV_NOPTS_VALUE ? d.frame->best_effort_timestamp : d.frame->pts;
                    const auto* stream = format->streams[track];
                    const auto streamStart = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
                    const auto frameTime = ts == AV_NOPTS_VALUE ? 0.0 : (double) (ts - streamStart) * av_q2d (d.timeBase);
                    const auto start = juce::jmax (0.0, reader->startTime);
                    d.framesToSkip = juce::jmax ((int64_t) 0, (int64_t) std::llround ((start - frameTime) * outputRate));

                    // The track ends at its own duration, without the codec's padding, when
                    // the container knows that duration; otherwise it ends with its data.
                    if (reader->asset.hasExactDuration() && stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
                        d.framesLeft = juce::jmax ((int64_t) 0, (int64_t) std::llround ((double) stream->duration * av_q2d (d.timeBase) * outputRate)
                                                                - (int64_t) std::llround (start * outputRate));
                }

                const auto capacity = swr_get_out_samples (d.resampler, d.frame->nb_samples);
                const auto matches = d.frame->format == d.inputFormat && d.frame->sample_rate == d.inputRate
                                  && d.frame->ch_layout.nb_channels == d.inputChannels;

                // A frame in another shape than the first is dropped rather than misread.
                if (capacity > 0 && matches)
                {
                    if ((int) samples.size() < capacity * 2)
                        samples.resize ((size_t) capacity * 2);

                    auto* out = reinterpret_cast<uint8_t*> (samples.data());
                    outFrames = swr_convert (d.resampler, &out, capacity, (const uint8_t**) d.frame->extended_data, d.frame->nb_samples);
                }

                av_frame_unref (d.frame);
                produced = true;
            }
            else if (received == AVERROR (EAGAIN))
            {
                if (d.inputEnded)
                {
                    d.decoderEnded = true;
                    continue;
                }

                const auto readResult = av_read_frame (format, d.packet);

                if (readResult < 0)
                {
                    d.inputEnded = true;
                    avcodec_send_packet (d.codec, nullptr);
                }
                else
                {
                    if (d.packet->stream_index == track)
                        avcodec_send_packet (d.codec, d.packet);   // a damaged packet is skipped

                    av_packet_unref (d.packet);
                }

                continue;
            }
            else
            {
                d.decoderEnded = true;   // AVERROR_EOF or a decoder failure: the stream ends here
                continue;
            }
        }
        else if (! d.resamplerFlushed)
        {
            d.resamplerFlushed = true;
            const auto capacity = swr_get_out_samples (d.resampler, 0);

            if (capacity > 0 && d.framesToSkip >= 0)
            {
                if ((int) samples.size() < capacity * 2)
                    samples.resize ((size_t) capacity * 2);

                auto* out = reinterpret_cast<uint8_t*> (samples.data());
                outFrames = swr_convert (d.resampler, &out, capacity, nullptr, 0);
                produced = true;
            }
        }
        else
        {
            reader->status = AssetReader::Status::completed;
            return nullptr;
        }

        if (! produced || outFrames <= 0)
            continue;

        auto first = 0;

        if (d.framesToSkip > 0)
        {
            const auto skip = (int) juce::jmin ((int64_t) outFrames, d.framesToSkip);
            d.framesToSkip -= skip;
            first = skip;
        }

        if (first >= outFrames)
            continue;

        if (d.framesLeft >= 0)
        {
            if (d.framesLeft == 0)
            {
                reader->status = AssetReader::Status::completed;
                return nullptr;
            }

            outFrames = first + (int) juce::jmin ((int64_t) (outFrames - first), d.framesLeft);
            d.framesLeft -= outFrames - first;
        }

        current.data = samples.data() + (size_t) first * 2;
        current.numBytes = (size_t) (outFrames - first) * 2 * sizeof (float);
        return &current;
    }
}
