/*
 * Produces silence by counting frames up to the given length; a seek just moves the count.
 */
#include "SilentStream.h"
#include "StreamMath.h"

#include <juce_audio_basics/juce_audio_basics.h>

int SilentStream::read (float* left, float* right, int numFrames)
{
    const auto total = StreamMath::toFrames (lengthSeconds * sampleRate);
    // With 48000 frames in total and position 47900, a request for 512 gives 100. After a seek
    // past the end the difference is negative and gives 0.
    const auto k = (int) juce::jlimit ((juce::int64) 0, (juce::int64) juce::jmax (0, numFrames), total - position);

    if (k > 0)
    {
        juce::FloatVectorOperations::clear (left, k);
        juce::FloatVectorOperations::clear (right, k);
        position += k;
    }

    return k;
}

bool SilentStream::seek (double seconds)
{
    position = StreamMath::toFrames (seconds * sampleRate);
    return true;
}
