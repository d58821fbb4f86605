/*
 * Gives out a 32-bit millisecond count that wraps around, from a replaceable function when one is
 * set and from JUCE's counter otherwise.
 */
#include "MillisecondClock.h"

namespace
{
    std::function<juce::uint32()>& testSource()
    {
        // Built on first use, so it does not depend on the order in which static objects are
        // initialised.
        static std::function<juce::uint32()> source;
        return source;
    }
}

juce::uint32 MillisecondClock::now() noexcept
{
    if (auto& source = testSource())
        return source();

    return juce::Time::getMillisecondCounter();
}

void MillisecondClock::setSourceForTesting (std::function<juce::uint32()> source)
{
    testSource() = std::move (source);
}
