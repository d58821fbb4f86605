// The conversion through libsoxr, at its high quality setting.

#include "StereoResampler.h"

#include <soxr.h>

StereoResampler::StereoResampler() = default;

StereoResampler::~StereoResampler()
{
    release();
}

void StereoResampler::release()
{
    // Clearing the pointer afterwards lets release run again, as the destructor does after a
    // failed configure, without a second delete.
    if (converter != nullptr)
        soxr_delete (static_cast<soxr_t> (converter));

    converter = nullptr;
}

bool StereoResampler::configure (double inputRate, double outputRate)
{
    release();
    inRate = inputRate;
    outRate = outputRate;

    // Equal rates need no converter and count as success: 48000 to 48000 returns true, 0 to 48000
    // false. Either way converter stays null, and process then copies.
    if (inputRate <= 0.0 || outputRate <= 0.0 || inputRate == outputRate)
        return inputRate == outputRate;

    soxr_error_t error = nullptr;
    // The null format argument of soxr_create leaves soxr at its default, interleaved 32-bit
    // float, which is the layout process hands over.
    const auto quality = soxr_quality_spec (SOXR_HQ, 0);
    converter = soxr_create (inputRate, outputRate, 2, &error, nullptr, &quality, nullptr);

    if (error != nullptr)
        release();

    return converter != nullptr;
}

int StereoResampler::process (const float* in, int inFrames, float* out, int outCapacity, int& consumed)
{
    if (converter == nullptr)
    {
        const int n = juce::jmin (inFrames, outCapacity);
        std::copy (in, in + 2 * n, out);
        consumed = n;
        return n;
    }

    // The two counts differ, as the converter holds frames back: a call may take input and write
    // nothing. The caller moves its input on by consumed, not by the result.
    size_t used = 0, made = 0;
    soxr_process (static_cast<soxr_t> (converter), in, (size_t) inFrames, &used, out, (size_t) outCapacity, &made);
    consumed = (int) used;
    return (int) made;
}

int StereoResampler::drain (float* out, int outCapacity)
{
    if (converter == nullptr)
        return 0;

    // Null input tells soxr that the input has ended.
    size_t made = 0;
    soxr_process (static_cast<soxr_t> (converter), nullptr, 0, nullptr, out, (size_t) outCapacity, &made);
    return (int) made;
}

double StereoResampler::pendingFrames() const
{
    return converter != nullptr ? soxr_delay (static_cast<soxr_t> (converter)) : 0.0;
}

void StereoResampler::reset()
{
    if (converter != nullptr)
        soxr_clear (static_cast<soxr_t> (converter));
}
