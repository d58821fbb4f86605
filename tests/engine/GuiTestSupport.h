#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace EngineTest
{
    // Runs the message loop until the condition holds or the time is up.
    inline bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 15000,
                           const std::function<void()>& eachTurn = {})
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return condition();

            if (eachTurn)
                eachTurn();

            if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
                mm->runDispatchLoopUntil (5);
            else
                juce::Thread::sleep (5);
        }

        return true;
    }

    void installQuietXErrorHandler();

    struct GuiTest : public ::testing::Test
    {
        GuiTest() { installQuietXErrorHandler(); }

        juce::ScopedJuceInitialiser_GUI gui;
    };
}
