/*
 * Opens a media file with FFmpeg through read and seek callbacks on a descriptor held in the
 * Handle, then answers questions from the format context that opening filled in. The Handle's
 * address goes to FFmpeg as the callbacks' opaque pointer, so the Handle must stay at one place on
 * the heap and outlive the context. Both the interrupt callback and the read loop ask the same
 * shouldStop. Every early return from open relies on the Handle's destructor to release whatever
 * exists by then.
 */
#include "MediaAsset.h"
#include "FFmpegHandles.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

MediaAsset::MediaAsset (const juce::String& p, std::unique_ptr<Handle> h)
    : path (p), handle (std::move (h))
{
}

MediaAsset::~MediaAsset() = default;

//==============================================================================
// The file is read through a descriptor of our own, opened without blocking, so that a
// pipe or a device with nothing to read makes FFmpeg wait in short polls that a stop
// request ends, never in a system call that nothing interrupts.
namespace
{
    constexpr int ioBufferSize = 32768;
    constexpr int pollIntervalMs = 5;

    bool stopRequested (const MediaAsset::Handle& h)
    {
        return h.shouldStop != nullptr && h.shouldStop();
    }

    int interruptCallback (void* opaque)
    {
        return stopRequested (*static_cast<MediaAsset::Handle*> (opaque)) ? 1 : 0;
    }

    int readPacket (void* opaque, uint8_t* buffer, int size)
    {
        auto& h = *static_cast<MediaAsset::Handle*> (opaque);

        for (;;)
        {
            const auto got = ::read (h.fd, buffer, (size_t) size);

            if (got > 0)
                return (int) got;

            if (got == 0)
                return AVERROR_EOF;

            if (errno == EINTR)
                continue;

            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return AVERROR (errno);

            if (stopRequested (h))
                return AVERROR_EXIT;

            // Waits at most 5 ms for data. The result is not looked at, because the next read
            // tells what happened and shouldStop is asked again if there is still nothing.
            pollfd p { h.fd, POLLIN, 0 };
            ::poll (&p, 1, pollIntervalMs);
        }
    }

    int64_t seekPacket (void* opaque, int64_t offset, int whence)
    {
        auto& h = *static_cast<MediaAsset::Handle*> (opaque);

        // FFmpeg asks for the size through this special whence. Only a regular file has one to
        // give; for pipes and devices the error says it is unknown.
        if (whence == AVSEEK_SIZE)
        {
            struct stat st;
            return (::fstat (h.fd, &st) == 0 && S_ISREG (st.st_mode)) ? (int64_t) st.st_size : AVERROR (ENOSYS);
        }

        // AVSEEK_FORCE is an FFmpeg flag that lseek does not know, so it is masked out.
        const auto result = ::lseek (h.fd, (off_t) offset, whence & ~AVSEEK_FORCE);
        return result < 0 ? AVERROR (errno) : (int64_t) result;
    }
}

MediaAsset::Handle::~Handle()
{
    // The format context goes first, while the io it reads through still exists. Closing it does
    // not free a caller-supplied io, so that follows, with the buffer taken from io->buffer
    // because FFmpeg may have replaced the one first allocated.
    avformat_close_input (&format);

    if (io != nullptr)
    {
        av_freep (&io->buffer);
        avio_context_free (&io);
    }

    if (fd >= 0)
        ::close (fd);
}

std::unique_ptr<MediaAsset> MediaAsset::open (const juce::String& path, std::function<bool()> shouldStop)
{
    // This level is global to FFmpeg in the process, not a setting of this one file.
    av_log_set_level (AV_LOG_QUIET);

    auto handle = std::make_unique<Handle>();
    handle->shouldStop = std::move (shouldStop);
    handle->fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (handle->fd < 0)
        return {};

    auto* buffer = static_cast<uint8_t*> (av_malloc (ioBufferSize));
    handle->io = buffer != nullptr ? avio_alloc_context (buffer, ioBufferSize, 0, handle.get(), readPacket, nullptr, seekPacket)
                                   : nullptr;
    handle->format = avformat_alloc_context();

    if (handle->io == nullptr || handle->format == nullptr)
    {
        // Without an io context nothing else owns the buffer; once there is one, the Handle's
        // destructor frees it.
        if (handle->io == nullptr)
            av_free (buffer);

        return {};
    }

    // Both must be set before avformat_open_input, which already reads through pb and may wait for
    // data.
    handle->format->pb = handle->io;
    handle->format->interrupt_callback = { interruptCallback, handle.get() };

    // On failure avformat_open_input frees the context itself.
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

bool MediaAsset::hasExactDuration() const noexcept
{
    const auto* format = handle->format;

    return (format->iformat->flags & AVFMT_GENERIC_INDEX) == 0
        && format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE;
}

bool MediaAsset::isMpegAudioStream() const noexcept
{
    return std::strcmp (handle->format->iformat->name, "mp3") == 0;
}

bool MediaAsset::isAdtsStream() const noexcept
{
    return std::strcmp (handle->format->iformat->name, "aac") == 0;
}

double MediaAsset::getRawAudioOffsetSeconds() const noexcept
{
    const auto index = getFirstAudioTrack();

    if (index < 0)
        return 0.0;

    const auto* stream = handle->format->streams[index];
    // The sign is flipped: a start_time of 1105 in a time base of 1/44100 puts the raw samples'
    // start at about -0.025 s.
    return stream->start_time == AV_NOPTS_VALUE ? 0.0 : -(double) stream->start_time * av_q2d (stream->time_base);
}

// Embedded cover art shows up as a video stream marked as an attached picture. Skipping it keeps a
// song with a cover from counting as video.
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

    // Must come before the cast, since converting a NaN to int is undefined;
    // av_display_rotation_get gives NaN for a matrix it cannot invert.
    if (! std::isfinite (theta))
        return 0;

    // FFmpeg's angle is counterclockwise, hence the minus above: 90 becomes -90 and, after adding
    // 360, a clockwise turn of 270.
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
