/*
 * Reads one audio track through FFmpeg and hands it out as interleaved stereo float. addOutput
 * ties an output to the reader, startReading builds the decoder and seeks the asset's format
 * handle, then copyNextSampleBuffer pulls packets through decoder and resampler until a buffer
 * comes out. The seek may land early; the surplus frames are counted and dropped. A reader starts
 * once, so another start time takes another reader. Reader and output point at each other without
 * owning, and each clears the other's pointer when destroyed.
 */
#include "AssetReader.h"
#include "FFmpegHandles.h"

#include <cmath>
#include <climits>

struct AssetReaderTrackOutput::Decoder
{
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AVRational timeBase { 1, 1 };
    int inputFormat = -1, inputRate = 0;   // what the resampler was set up for
    AVChannelLayout inputLayout {};
    int64_t framesToSkip = -1;   // -1 until the first decoded frame tells where it starts
    int64_t framesLeft = -1;     // frames up to the end of the track, -1 when unknown
    // The end comes in stages: the packets run out, the decoder gives its last frame, then the
    // resampler gives up what it still holds.
    bool inputEnded = false;
    bool decoderEnded = false;
    bool resamplerFlushed = false;

    ~Decoder()
    {
        av_frame_free (&frame);
        av_packet_free (&packet);
        swr_free (&resampler);
        av_channel_layout_uninit (&inputLayout);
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
        // An output that outlives its reader loses its decoder too, and copyNextSampleBuffer then
        // returns null.
        output->decoder.reset();
        output->reader = nullptr;
    }
}

bool AssetReader::canAddOutput (const AssetReaderTrackOutput& candidate) const
{
    const auto* format = asset.getHandle().format;

    // The track number is checked against the stream count before its stream is touched, and the
    // comparisons on the rate turn NaN away as well.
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

// (Re)makes the converter from one input shape to interleaved stereo float at the output
// rate. More than two channels get FFmpeg's standard downmix; mono goes to both sides at
// its own level, not 3 dB down.
static bool setUpResampler (AssetReaderTrackOutput::Decoder& d, int sampleFormat, int sampleRate,
                            const AVChannelLayout& layout, double outputRate)
{
    // Whatever the old converter still holds is lost here, so the caller drains it first.
    swr_free (&d.resampler);
    av_channel_layout_uninit (&d.inputLayout);
    // Stays -1 if the set-up fails below, so that the next frame does not match and tries again.
    d.inputFormat = -1;

    if (sampleRate <= 0)
        return false;

    AVChannelLayout inLayout;

    // An unspecified layout is replaced by the usual one for its count: 2 channels become stereo,
    // 0 is taken as mono.
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC || layout.nb_channels <= 0)
        av_channel_layout_default (&inLayout, juce::jmax (1, layout.nb_channels));
    else if (av_channel_layout_copy (&inLayout, &layout) < 0)
        return false;

    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    const auto made = swr_alloc_set_opts2 (&d.resampler, &stereo, AV_SAMPLE_FMT_FLT, (int) std::lround (outputRate),
                                           &inLayout, (AVSampleFormat) sampleFormat, sampleRate, 0, nullptr);
    const bool isMono = inLayout.nb_channels == 1;
    av_channel_layout_uninit (&inLayout);

    // One gain per output side: a mono sample of 0.5 comes out as 0.5 on both, where 3 dB down
    // would give about 0.354. The matrix has to be set between allocating and initialising the
    // resampler.
    const double monoToStereo[] = { 1.0, 1.0 };

    if (made < 0 || (isMono && swr_set_matrix (d.resampler, monoToStereo, 1) < 0) || swr_init (d.resampler) < 0)
    {
        swr_free (&d.resampler);
        return false;
    }

    // The layout is remembered as the frame gives it, not as replaced above: an unspecified layout
    // compared with its replacement would differ, and the converter would be remade for each
    // frame.
    if (av_channel_layout_copy (&d.inputLayout, &layout) < 0)
        return false;

    d.inputFormat = sampleFormat;
    d.inputRate = sampleRate;
    return true;
}

std::vector<float> stereoDownmixGains (const std::vector<int>& speakerBits)
{
    const auto numChannels = (int) speakerBits.size();

    if (numChannels <= 0)
        return {};

    // Column of each channel in FFmpeg's order, which is that of the mask's bits.
    uint64_t mask = 0;
    std::vector<int> column ((size_t) numChannels);

    for (int i = 0; i < numChannels; ++i)
    {
        const auto bit = speakerBits[(size_t) i];

        // One speaker outside 0 to 17, or one named twice, gives up the mask for all channels, and
        // the default layout is used below.
        if (bit < 0 || bit >= 18 || (mask & ((uint64_t) 1 << bit)) != 0)
        {
            mask = 0;
            break;
        }

        mask |= (uint64_t) 1 << bit;
    }

    AVChannelLayout in {};

    if (mask != 0)
    {
        av_channel_layout_from_mask (&in, mask);

        // A channel's column is the number of mask bits below its own. Speakers {2, 0, 1} give
        // mask 7: the first channel has two bits below bit 2 and gets column 2, the others 0 and
        // 1.
        for (int i = 0; i < numChannels; ++i)
            column[(size_t) i] = juce::countNumberOfBits ((juce::uint64) (mask & (((uint64_t) 1 << speakerBits[(size_t) i]) - 1)));
    }
    else
    {
        av_channel_layout_default (&in, numChannels);

        for (int i = 0; i < numChannels; ++i)
            column[(size_t) i] = i;
    }

    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    std::vector<double> matrix ((size_t) (2 * numChannels), 0.0);

    // The resampler's own defaults for float output: centre and surrounds 3 dB down, no
    // LFE, no normalising.
    const auto built = swr_build_matrix2 (&in, &stereo, M_SQRT1_2, M_SQRT1_2, 0.0, (double) INT_MAX, 1.0,
                                          matrix.data(), numChannels, AV_MATRIX_ENCODING_NONE, nullptr);
    av_channel_layout_uninit (&in);

    if (built < 0)
        return {};

    std::vector<float> gains ((size_t) (2 * numChannels));

    // Puts the gains back into the caller's order. For speakers {2, 0, 1} the left row is about
    // 0.707, 1, 0 and the right row 0.707, 0, 1.
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < numChannels; ++i)
            gains[(size_t) (row * numChannels + i)] = (float) matrix[(size_t) (row * numChannels + column[(size_t) i])];

    return gains;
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

    // Set up from what the codec declares; a frame of another shape replaces it in
    // copyNextSampleBuffer.
    if (! setUpResampler (*d, d->codec->sample_fmt, d->codec->sample_rate, d->codec->ch_layout, outputRate))
        return {};

    return d;
}

bool AssetReader::startReading()
{
    if (status != Status::unknown || output == nullptr)
        return false;

    auto* format = asset.getHandle().format;
    auto* stream = format->streams[output->track];

    // Makes av_read_frame leave out the other streams. The setting lives in the asset's handle and
    // stays there after this reader.
    for (unsigned i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard = ((int) i == output->track) ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    output->decoder = makeDecoder (stream, output->outputRate);

    if (output->decoder == nullptr)
    {
        status = Status::failed;
        return false;
    }

    const auto start = juce::jmax (0.0, startTime);
    // Seconds become stream ticks: 1.5 s at a time base of 1/44100 is 66150. The stream's own
    // first timestamp is added for the seek, as it need not be 0.
    const auto target = av_rescale_q ((int64_t) std::llround (start * AV_TIME_BASE), AV_TIME_BASE_Q, stream->time_base);
    const auto streamStart = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;

    // Decoding starts a few frames early, so that the bits the target's frame borrows
    // from those before it are there.
    constexpr int warmUpFrames = 4;

    if (frameIndex != nullptr && start > 0.0)
    {
        const auto position = frameIndex->positionForTime (start - frameIndexOffset, warmUpFrames);

        // A position at the very first frame, or a failed byte seek, falls through to the seek by
        // timestamp.
        if (position > frameIndex->positionOfFrame (0) && av_seek_frame (format, -1, position, AVSEEK_FLAG_BYTE) >= 0)
        {
            timedByIndex = true;
            indexedStartTime = frameIndex->timeOfFrameAt (position) + frameIndexOffset;
            status = Status::reading;
            return true;
        }
    }

    // Tries a point at or before the target, then the start of the track, from where
    // copyNextSampleBuffer drops the lead: a start at 10 s and 44100 Hz skips 441000 frames. Two
    // failed seeks are fatal only when the start is past 0.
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
int AssetReaderTrackOutput::drainResampler (Decoder& d)
{
    // This is an upper bound, not the exact number held back. The frames go to the front of
    // samples, over whatever was there, and the count really written is returned.
    const auto capacity = swr_get_out_samples (d.resampler, 0);

    if (capacity <= 0)
        return 0;

    if ((int) samples.size() < capacity * 2)
        samples.resize ((size_t) capacity * 2);

    auto* out = reinterpret_cast<uint8_t*> (samples.data());
    return juce::jmax (0, swr_convert (d.resampler, &out, capacity, nullptr, 0));
}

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
                // Only the first decoded frame is timed; from then on the position is kept by
                // counting output frames.
                if (d.framesToSkip < 0)
                {
                    const auto ts = d.frame->best_effort_timestamp != AV_NOPTS_VALUE ? d.frame->best_effort_timestamp : d.frame->pts;
                    const auto* stream = format->streams[track];
                    const auto streamStart = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
                    auto frameTime = ts == AV_NOPTS_VALUE ? 0.0 : (double) (ts - streamStart) * av_q2d (d.timeBase);

                    if (reader->timedByIndex)
                    {
                        // A frame the index does not know is taken as the one sought to.
                        const auto indexed = reader->frameIndex->timeOfFrameAt (d.frame->pkt_pos);
                        frameTime = std::isfinite (indexed) ? indexed + reader->frameIndexOffset : reader->indexedStartTime;
                    }

                    const auto start = juce::jmax (0.0, reader->startTime);
                    // A first frame at 1.95 s for a start at 2.0 s and 44100 Hz leaves 2205 frames
                    // to skip; one that begins after the start skips none.
                    d.framesToSkip = juce::jmax ((int64_t) 0, (int64_t) std::llround ((start - frameTime) * outputRate));

                    // The track ends at its own duration, without the codec's padding, when
                    // the container knows that duration; otherwise it ends with its data.
                    if (reader->asset.hasExactDuration() && stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
                        d.framesLeft = juce::jmax ((int64_t) 0, (int64_t) std::llround ((double) stream->duration * av_q2d (d.timeBase) * outputRate)
                                                                - (int64_t) std::llround (start * outputRate));
                }

                // A frame in another shape (a file joined from parts at other rates, say)
                // gets a converter of its own; what the old one still holds comes first.
                int flushed = 0;
                const auto matches = d.resampler != nullptr && d.frame->format == d.inputFormat
                                  && d.frame->sample_rate == d.inputRate
                                  && av_channel_layout_compare (&d.frame->ch_layout, &d.inputLayout) == 0;

                if (! matches)
                {
                    // Has to come before setUpResampler, which frees the old converter.
                    if (d.resampler != nullptr)
                        flushed = drainResampler (d);

                    // If no converter can be made the resampler is null: this frame adds nothing
                    // and the next one tries again.
                    setUpResampler (d, d.frame->format, d.frame->sample_rate, d.frame->ch_layout, outputRate);
                }

                const auto capacity = d.resampler != nullptr ? swr_get_out_samples (d.resampler, d.frame->nb_samples) : 0;
                outFrames = flushed;

                if (capacity > 0)
                {
                    // Resizing keeps the flushed samples at the front, and the new ones go behind
                    // them. The output pointer is taken afterwards because the resize may move the
                    // data.
                    if ((int) samples.size() < (flushed + capacity) * 2)
                        samples.resize ((size_t) (flushed + capacity) * 2);

                    auto* out = reinterpret_cast<uint8_t*> (samples.data() + (size_t) flushed * 2);
                    const auto converted = swr_convert (d.resampler, &out, capacity, (const uint8_t**) d.frame->extended_data, d.frame->nb_samples);
                    outFrames += juce::jmax (0, converted);
                }

                av_frame_unref (d.frame);
                produced = true;
            }
            else if (received == AVERROR (EAGAIN))
            {
                // With no input left to give, a decoder still asking for more is taken as ended;
                // going on would loop forever.
                if (d.inputEnded)
                {
                    d.decoderEnded = true;
                    continue;
                }

                const auto readResult = av_read_frame (format, d.packet);

                if (readResult < 0)
                {
                    // A read error ends the input just as the end of the file does. The null
                    // packet tells the decoder to drain, so frames it holds back still come out.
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

            // framesToSkip is still -1 when no frame was ever decoded, and then there is nothing
            // to flush.
            if (d.resampler != nullptr && d.framesToSkip >= 0)
            {
                outFrames = drainResampler (d);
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

        // The skip may span several buffers: 2205 frames over buffers of 1024 drop two whole ones
        // and 157 frames of the third, which is delivered from there.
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

            // Cuts the buffer at the track's end. A track of 10 s read from 4 s at 44100 Hz begins
            // with 264600 frames left.
            outFrames = first + (int) juce::jmin ((int64_t) (outFrames - first), d.framesLeft);
            d.framesLeft -= outFrames - first;
        }

        current.data = samples.data() + (size_t) first * 2;
        // A stereo frame is two 4-byte floats, so 867 frames make 6936 bytes.
        current.numBytes = (size_t) (outFrames - first) * 2 * sizeof (float);
        return &current;
    }
}
