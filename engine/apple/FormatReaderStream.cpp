#include "FormatReaderStream.h"
#include "StreamMath.h"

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
    const auto k = (int) juce::jlimit ((juce::int64) 0, (juce::int64) juce::jmax (0, numFrames),
                                       reader->lengthInSamples - position);

    if (k > 0)
    {
        float* channels[] = { left, right };
        juce::AudioBuffer<float> buffer (channels, 2, k);
        reader->read (&buffer, 0, k, position, true, true);
        position += k;
    }

    return k;
}

bool FormatReaderStream::seek (double seconds)
{
    const auto x = StreamMath::toFrames (seconds * reader->sampleRate);
    position = x < 0 ? 0 : juce::jmin (x, reader->lengthInSamples);
    return true;
}
