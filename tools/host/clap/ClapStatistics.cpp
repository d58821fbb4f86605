// What the host counted while the plug-in ran: its timers and fds, and what its process
// calls did on the audio thread.

#include "clap/ClapInstance.h"
#include "platform/AudioThreadWatch.h"

namespace ClapHosting
{
juce::String audioThreadStatistics()
{
    if (! AudioThreadWatch::isAvailable())
        return "counted=0";

    const auto c = AudioThreadWatch::counts();
    return "counted=1 processCalls=" + juce::String (c.watchedCalls) + " heapCalls=" + juce::String (c.heapCalls)
         + " lockCalls=" + juce::String (c.lockCalls);
}

juce::String loopStatistics (juce::AudioPluginInstance& instance)
{
    auto* clap = asClap (instance);

    if (clap == nullptr)
        return {};

    auto& c = clap->getConnection();
    return "timers=" + juce::String ((int) c.timers.size()) + " timerCalls=" + juce::String (c.timerCalls.load())
         + " fds=" + juce::String ((int) c.fds.size()) + " fdCalls=" + juce::String (c.fdCalls.load());
}
} // namespace ClapHosting
