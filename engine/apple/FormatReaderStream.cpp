/*
 * Serves stereo float frames from a JUCE reader, starting at a sample position that reads advance
 * and seeks replace. The constructor settles once whether a downmix is needed, and a non-empty
 * gain table is what later sends read down that path. Clipping a WAV reader to its file changes
 * the reader's own length, which the reads, the seeks and the reported duration all go by.
 */
#include "FormatReaderStream.h"
#include "AssetReader.h"
#include "StreamMath.h"

namespace
{
    constexpr int downmixFrames = 2048;

    // The speaker of each channel as a WAV channel-mask bit (JUCE numbers its speakers one
    // above those bits), -1 where it has none. JUCE's Ogg Vorbis reader hands the channels
    // over in Vorbis's own order while naming the usual layout.
    std::vector<int> speakerBits (juce::AudioFormatReader& reader)
    {
        const auto n = (int) reader.numChannels;

        if (reader.getFormatName() == juce::OggVorbisAudioFormat().getFormatName())
        {
            static const std::vector<int> vorbisOrder[] = {
                { 0, 2, 1 },                     // L C R
                { 0, 1, 4, 5 },                  // FL FR BL BR
                { 0, 2, 1, 4, 5 },               // FL C FR BL BR
                { 0, 2, 1, 4, 5, 3 },            // FL C FR BL BR LFE
                { 0, 2, 1, 9, 10, 8, 3 },        // FL C FR SL SR BC LFE
                { 0, 2, 1, 9, 10, 4, 5, 3 },     // FL C FR SL SR BL BR LFE
            };

            if (n >= 3 && n <= 8)
                return vorbisOrder[n - 3];
        }

        const auto layout = reader.getChannelLayout();
        std::vector<int> bits ((size_t) n, -1);

        // A layout naming a different number of channels is ignored and leaves every speaker at
        // -1. Otherwise JUCE type 4, the LFE, becomes bit 3.
        if (layout.size() == n)
            for (int i = 0; i < n; ++i)
                if (const auto type = (int) layout.getTypeOfChannel (i); type >= 1 && type <= 18)
                    bits[(size_t) i] = type - 1;

        return bits;
    }

    juce::uint32 littleEndian32 (const juce::uint8* p)
    {
        return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24);
    }
}

FormatReaderStream::FormatReaderStream (std::unique_ptr<juce::AudioFormatReader> readerToOwn)
    : reader (std::move (readerToOwn))
{
    const auto channels = (int) reader->numChannels;

    if (channels > 2)
    {
        downmixGains = stereoDownmixGains (speakerBits (*reader));

        // The table needs two gains per channel. With any other size it is emptied, and read then
        // takes the plain two-channel path.
        if (downmixGains.size() == (size_t) (2 * channels))
            allChannels.setSize (channels, downmixFrames);
        else
            downmixGains.clear();
    }
}

double FormatReaderStream::getSampleRate() const
{
    return reader->sampleRate;
}

double FormatReaderStream::getLengthSeconds() const
{
    return reader->sampleRate > 0 ? (double) reader->lengthInSamples / reader->sampleRate : 0.0;
}

int FormatReaderStream::read (float* left, float* right, int numFrames)
{
    // Limits the request to what is left: at position 900 of 1000 a request for 512 gives 100. A
    // negative request, or a position at the end, gives 0.
    const auto k = (int) juce::jlimit ((juce::int64) 0, (juce::int64) juce::jmax (0, numFrames),
                                       reader->lengthInSamples - position);

    if (k > 0)
    {
        if (! downmixGains.empty())
            return readDownmixed (left, right, k);

        float* channels[] = { left, right };
        // This buffer only refers to the caller's two arrays, so the reader writes straight into
        // them.
        juce::AudioBuffer<float> buffer (channels, 2, k);
        reader->read (&buffer, 0, k, position, true, true);
        position += k;
    }

    return k;
}

int FormatReaderStream::readDownmixed (float* left, float* right, int numFrames)
{
    const auto channels = allChannels.getNumChannels();
    int done = 0;

    while (done < numFrames)
    {
        // Works in stretches that fit allChannels, so nothing is resized here: 5000 frames go as
        // 2048, 2048 and 904.
        const auto n = juce::jmin (downmixFrames, numFrames - done);
        reader->read (&allChannels, 0, n, position, true, true);

        for (int i = 0; i < n; ++i)
        {
            left[done + i] = 0.0f;
            right[done + i] = 0.0f;
        }

        for (int ch = 0; ch < channels; ++ch)
        {
            const auto* src = allChannels.getReadPointer (ch);
            // Both rows lie in one vector: with 6 channels, channel 2 takes its left gain from
            // entry 2 and its right gain from entry 8.
            const auto gl = downmixGains[(size_t) ch], gr = downmixGains[(size_t) (channels + ch)];

            for (int i = 0; i < n; ++i)
            {
                left[done + i] += gl * src[i];
                right[done + i] += gr * src[i];
            }
        }

        position += n;
        done += n;
    }

    return done;
}

bool FormatReaderStream::seek (double seconds)
{
    const auto x = StreamMath::toFrames (seconds * reader->sampleRate);
    position = x < 0 ? 0 : juce::jmin (x, reader->lengthInSamples);
    return true;
}

void FormatReaderStream::limitToWavData (juce::AudioFormatReader& r, const juce::File& file)
{
    const auto bytesPerFrame = (juce::int64) r.numChannels * (juce::int64) r.bitsPerSample / 8;
    juce::FileInputStream in (file);

    if (bytesPerFrame <= 0 || ! in.openedOk())
        return;

    const auto fileSize = in.getTotalLength();
    juce::uint8 head[12];

    if (in.read (head, 12) != 12 || (std::memcmp (head, "RIFF", 4) != 0 && std::memcmp (head, "RF64", 4) != 0)
         || std::memcmp (head + 8, "WAVE", 4) != 0)
        return;

    // The chunks up to "data"; a chunk size running past the end of the file stops the walk.
    for (juce::int64 pos = 12; pos + 8 <= fileSize;)
    {
        juce::uint8 chunk[8];
        in.setPosition (pos);

        if (in.read (chunk, 8) != 8)
            return;

        if (std::memcmp (chunk, "data", 4) == 0)
        {
            // Counts whole frames from the bytes really in the file: 1044 bytes with the data
            // starting at 44 hold 250 frames of 16-bit stereo. The length is only ever lowered, so
            // chunks after the data do no harm.
            const auto present = (fileSize - (pos + 8)) / bytesPerFrame;

            if (present < r.lengthInSamples)
                r.lengthInSamples = juce::jmax ((juce::int64) 0, present);

            return;
        }

        const auto size = (juce::int64) littleEndian32 (chunk + 4);
        // Chunks are padded to an even size, so one of 5 bytes moves the walk by 14. Each step is
        // at least 8 bytes, so the walk ends.
        pos += 8 + size + (size & 1);
    }
}
