#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The millisecond counter that engine supervision measures with. Tests may replace
// the source; everything else uses juce::Time::getMillisecondCounter.
namespace MillisecondClock
{
    juce::uint32 now() noexcept;

    // An empty function restores the real counter. Message thread only.
    void setSourceForTesting (std::function<juce::uint32()> source);
}
