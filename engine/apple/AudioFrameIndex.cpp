/*
 * Walks a bare MPEG or ADTS byte stream from header to header and records the byte offset and
 * start time of each audio frame, with no decoding. The file form of build maps the file and hands
 * its bytes to the memory form, which either jumps ahead by a frame's size or searches on byte by
 * byte. Offsets and times go into two parallel vectors in ascending order, which the lookups at
 * the end binary-search. An index returned by build holds at least one frame, and the lookup by
 * time depends on that.
 */
#include "AudioFrameIndex.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <limits>

namespace
{
    struct FrameHeader
    {
        int bytes = 0;
        int samples = 0;
        int sampleRate = 0;
        int version = 0;   // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
        int layer = 0;     // 1, 2 or 3
        int channelMode = 0;
    };

    // The seven header bytes of an ADTS frame at p, or a header of 0 bytes.
    FrameHeader parseAdtsHeader (const juce::uint8* p)
    {
        FrameHeader h;

        // The mask checks the sync bits and the two layer bits, which are 0 in ADTS, and ignores
        // the MPEG version and checksum bits.
        if (p[0] != 0xff || (p[1] & 0xf6) != 0xf0)
            return h;

        static const int rates[] = { 96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350 };
        const int rateIndex = (p[2] >> 2) & 0x0f;
        // The 13-bit length counts the header too: low bits of 0 in p[3], 46 in p[4] and 0x60 in
        // p[5] give 46 * 8 + 3 = 371 bytes.
        const int bytes = ((p[3] & 3) << 11) | (p[4] << 3) | (p[5] >> 5);

        if (rateIndex >= 13 || bytes < 7)
            return h;

        h.bytes = bytes;
        h.samples = 1024 * ((p[6] & 3) + 1);
        h.sampleRate = rates[rateIndex];
        h.version = ((p[2] & 1) << 2) | (p[3] >> 6);   // the channel configuration
        h.layer = 0;
        return h;
    }

    // The four header bytes at p, or a header of 0 bytes when they are not one.
    FrameHeader parseHeader (const juce::uint8* p)
    {
        FrameHeader h;

        if (p[0] != 0xff || (p[1] & 0xe0) != 0xe0)
            return h;

        const int version = (p[1] >> 3) & 3;
        const int layerBits = (p[1] >> 1) & 3;
        const int bitrateIndex = p[2] >> 4;
        const int rateIndex = (p[2] >> 2) & 3;
        const int padding = (p[2] >> 1) & 1;

        // Reserved values are refused, as is bit rate index 0 (free format), whose frame size the
        // header does not tell. This also keeps the table lookups below in range.
        if (version == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
            return h;

        static const int bitrates[2][3][15] = {
            { { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 },
              { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 },
              { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 } },
            { { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256 },
              { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 },
              { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 } }
        };
        static const int rates[3] = { 44100, 48000, 32000 };

        const int layer = 4 - layerBits;
        const bool mpeg1 = version == 3;
        const int kbps = bitrates[mpeg1 ? 0 : 1][layer - 1][bitrateIndex];
        const int rate = rates[rateIndex] >> (mpeg1 ? 0 : (version == 2 ? 1 : 2));

        h.sampleRate = rate;
        h.version = version;
        h.layer = layer;
        h.channelMode = p[3] >> 6;

        if (layer == 1)
        {
            h.samples = 384;
            h.bytes = (12 * kbps * 1000 / rate + padding) * 4;
        }
        else
        {
            h.samples = (layer == 3 && ! mpeg1) ? 576 : 1152;
            // The division drops the fraction: layer III at 128 kbps and 44100 Hz gives 144 *
            // 128000 / 44100 = 417 bytes, or 418 with padding.
            h.bytes = h.samples / 8 * kbps * 1000 / rate + padding;
        }

        return h;
    }

    struct XingInfo
    {
        bool present = false;
        juce::int64 frames = -1;   // -1 when not declared
        int endPadding = -1;       // samples the encoder added at the end, -1 when not told
    };

    // What a Xing or Info frame (with its LAME tag) says of the file.
    XingInfo readXing (const juce::uint8* frame, const FrameHeader& h)
    {
        XingInfo info;

        if (h.layer != 3)
            return info;

        const bool mono = h.channelMode == 3;
        const int sideInfo = h.version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17);
        const auto* tag = frame + 4 + sideInfo;
        const auto* end = frame + h.bytes;

        if (tag + 8 > end || (std::memcmp (tag, "Xing", 4) != 0 && std::memcmp (tag, "Info", 4) != 0))
            return info;

        info.present = true;
        const auto flags = tag[7];
        const auto* p = tag + 8;

        if ((flags & 1) != 0)
        {
            if (p + 4 > end)
                return info;

            // Going through uint32 keeps a count with its top bit set positive, so it cannot be
            // mistaken for the -1 of an undeclared one.
            info.frames = (juce::int64) (((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | p[3]);
            p += 4;
        }

        // Optional fields stand before the encoder's name: a byte count, a 100-byte seek table and
        // a quality value. With all four flags set the name starts 120 bytes from the start of the
        // tag.
        p += ((flags & 2) != 0 ? 4 : 0) + ((flags & 4) != 0 ? 100 : 0) + ((flags & 8) != 0 ? 4 : 0);

        // The encoder's name, 12 bytes of levels and flags, then 12 bits of delay and 12 of padding.
        if (p + 24 <= end && (std::memcmp (p, "LAME", 4) == 0 || std::memcmp (p, "Lavf", 4) == 0 || std::memcmp (p, "Lavc", 4) == 0))
            info.endPadding = ((p[22] & 0x0f) << 8) | p[23];

        return info;
    }

    // Bit rate, padding and channel mode are not compared, because they may change from frame to
    // frame within one stream.
    bool sameStream (const FrameHeader& a, const FrameHeader& b)
    {
        return a.version == b.version && a.layer == b.layer && a.sampleRate == b.sampleRate;
    }

    // The size of an ID3v2 tag starting at p (header, body and footer), 0 when none does.
    size_t id3Size (const juce::uint8* p, size_t left)
    {
        if (left < 10 || std::memcmp (p, "ID3", 3) != 0 || ((p[6] | p[7] | p[8] | p[9]) & 0x80) != 0)
            return 0;

        // Each size byte carries seven bits: 0, 0, 2, 1 gives 2 * 128 + 1 = 257, so the whole tag
        // takes 267 bytes, or 277 with a footer.
        const size_t body = ((size_t) p[6] << 21) | ((size_t) p[7] << 14) | ((size_t) p[8] << 7) | p[9];
        return 10 + body + ((p[5] & 0x10) != 0 ? 10 : 0);
    }
}

std::unique_ptr<AudioFrameIndex> AudioFrameIndex::build (const juce::File& file, Kind kind, const std::function<bool()>& shouldStop)
{
    juce::MemoryMappedFile mapped (file, juce::MemoryMappedFile::readOnly);

    if (mapped.getData() == nullptr || mapped.getSize() == 0)
        return {};

    // The index stores offsets and no pointers into the mapping, which ends when this function
    // returns.
    return build (static_cast<const juce::uint8*> (mapped.getData()), mapped.getSize(), kind, shouldStop);
}

std::unique_ptr<AudioFrameIndex> AudioFrameIndex::build (const juce::uint8* data, size_t size, Kind kind, const std::function<bool()>& shouldStop)
{
    auto index = std::make_unique<AudioFrameIndex>();
    index->positions.reserve (size / 400);   // frames are a few hundred bytes
    index->times.reserve (size / 400);

    size_t pos = 0;
    bool locked = false;   // the last frame was followed straight by this position
    bool first = true;
    double seconds = 0.0;
    int sinceStopCheck = 0;

    const bool adts = kind == Kind::adts;
    const size_t headerBytes = adts ? 7 : 4;
    const auto header = [adts] (const juce::uint8* p) { return adts ? parseAdtsHeader (p) : parseHeader (p); };

    while (pos + headerBytes <= size)
    {
        if (++sinceStopCheck >= 4096)
        {
            sinceStopCheck = 0;

            if (shouldStop != nullptr && shouldStop())
                return {};
        }

        // Tested before the frame header, because a tag's body can hold bytes that look like one.
        // A tag size running past the data simply ends the loop.
        if (const auto tag = id3Size (data + pos, size - pos); tag > 0)
        {
            pos += tag;
            locked = false;
            continue;
        }

        const auto h = header (data + pos);

        // A frame is taken where frames run on, or where the next header follows it.
        bool accept = h.bytes > (int) headerBytes && pos + (size_t) h.bytes <= size;

        // After a gap, a header only counts when a matching one follows the frame, since stray
        // bytes can pass for a header. The last frame of an unbroken run therefore needs no
        // successor, while a lone frame after a gap is dropped.
        if (accept && ! locked)
        {
            const auto next = pos + (size_t) h.bytes;
            accept = next + headerBytes <= size && sameStream (h, header (data + next));
        }

        if (! accept)
        {
            ++pos;
            locked = false;
            continue;
        }

        // A Xing/Info frame describes the file (the leading one) or a part joined on
        // (one further in); it holds no audio, and the decoder gives none for it.
        if (const auto xing = adts ? XingInfo() : readXing (data + pos, h); xing.present)
        {
            if (first)
            {
                index->declaredFrames = xing.frames;
                index->endPadding = xing.endPadding;
                index->firstRate = h.sampleRate;
            }

            first = false;
            pos += (size_t) h.bytes;
            locked = true;
            continue;
        }

        if (first)
            index->firstRate = h.sampleRate;

        first = false;

        // The time is stored before this frame's length is added, so the first frame gets 0 and,
        // at 1152 samples and 44100 Hz, the second about 0.0261.
        index->positions.push_back ((juce::int64) pos);
        index->times.push_back (seconds);
        seconds += (double) h.samples / (double) h.sampleRate;
        pos += (size_t) h.bytes;
        locked = true;
    }

    if (index->positions.empty())
        return {};

    index->totalSeconds = seconds;
    return index;
}

double AudioFrameIndex::timeOfFrameAt (juce::int64 bytePosition) const noexcept
{
    const auto it = std::lower_bound (positions.begin(), positions.end(), bytePosition);

    if (it == positions.end() || *it != bytePosition)
        return std::numeric_limits<double>::quiet_NaN();

    return times[(size_t) (it - positions.begin())];
}

juce::int64 AudioFrameIndex::positionForTime (double seconds, int framesBefore) const noexcept
{
    const auto it = std::upper_bound (times.begin(), times.end(), seconds);
    // The search finds the first frame starting after the time, so the one before it holds the
    // time. With starts 0, 0.026 and 0.052, a time of 0.03 gives frame 1, or frame 0 with
    // framesBefore at 1. Times before 0 give the first frame, times past the end count back from
    // the last.
    const auto frame = juce::jmax ((juce::int64) 0, (juce::int64) (it - times.begin()) - 1 - framesBefore);
    return positions[(size_t) frame];
}
