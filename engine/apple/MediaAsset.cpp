#include "MediaAsset.h"
#include "FFmpegHandles.h"

#include <cmath>
#include <limits>

MediaAsset::MediaAsset (const juce::String& p, std::unique_ptr<Handle> h)
    : path (p), handle (std::move (h))
{
}

MediaAsset::~MediaAsset() = default;

std::unique_ptr<MediaAsset> MediaAsset::open (const juce::String& path)
{
    av_log_set_level (AV_LOG_QUIET);

    auto handle = std::make_unique<Handle>();

    if (avformat_open_input (&handle->format, path.toRawUTF8(), nullptr, nullptr) < 0)
        return {};

    if (avformat_find_stream_info (handle->format, nullptr) < 0)
        return {};

    return std::unique_ptr<MediaAsset> (new MediaAsset (path, std::move (handle)));
}

double MediaAsset::getDurationSeconds() const noexcept
{
    const auto duration = handle->format->duration;

    if (duration == AV_NOPTS_VALUE || duration < 0)
        return std::numeric_limits<double>::quiet_NaN();

    return (double) duration / (double) AV_TIME_BASE;
}

static int firstTrackOfType (const AVFormatContext* format, AVMediaType type)
{
    for (unsigned i = 0; i < format->nb_streams; ++i)
    {
        const auto* stream = format->streams[i];

        if (stream->codecpar->codec_type == type && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0)
            return (int) i;
    }

    return -1;
}

int MediaAsset::getNumVideoTracks() const noexcept
{
    int count = 0;

    for (unsigned i = 0; i < handle->format->nb_streams; ++i)
    {
        const auto* stream = handle->format->streams[i];

        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0)
            ++count;
    }

    return count;
}

int MediaAsset::getFirstAudioTrack() const noexcept { return firstTrackOfType (handle->format, AVMEDIA_TYPE_AUDIO); }
int MediaAsset::getFirstVideoTrack() const noexcept { return firstTrackOfType (handle->format, AVMEDIA_TYPE_VIDEO); }

int rotationOfStream (const AVStream* stream)
{
    const auto* matrix = reinterpret_cast<const int32_t*> (av_stream_get_side_data (stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));

    if (matrix == nullptr)
        return 0;

    const auto theta = -std::round (av_display_rotation_get (matrix));

    if (! std::isfinite (theta))
        return 0;

    auto degrees = (int) theta % 360;

    if (degrees < 0)
        degrees += 360;

    // Only quarter turns are shown upright; anything else stays as stored.
    return (degrees % 90 == 0) ? degrees : 0;
}

int MediaAsset::getVideoRotation() const noexcept
{
    const auto index = getFirstVideoTrack();
    return index < 0 ? 0 : rotationOfStream (handle->format->streams[index]);
}
