#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace StreamMath
{
    // A time in frames, truncated toward zero; values no int64 can hold, and NaN, are
    // limited instead of overflowing.
    inline juce::int64 toFrames (double frames) noexcept
    {
        if (std::isnan (frames))
            return 0;

        constexpr double limit = 9.0e18;
        return (juce::int64) juce::jlimit (-limit, limit, frames);
    }
}
