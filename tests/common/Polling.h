#pragma once

// Waiting in a test for something another thread or process does.

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>

namespace Polling
{
    // Polls until the condition holds or the time is up, calling `eachTurn` and running
    // the message loop (when there is one) between polls; the condition's last answer.
    inline bool waitUntil (const std::function<bool()>& condition, int timeoutMs,
                           const std::function<void()>& eachTurn = {}, int pollMs = 5)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return condition();

            if (eachTurn)
                eachTurn();

            if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
                mm->runDispatchLoopUntil (pollMs);
            else
                juce::Thread::sleep (pollMs);
        }

        return true;
    }
}
