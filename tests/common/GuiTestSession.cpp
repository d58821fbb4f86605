/*
 * Owns the one JUCE GUI session of the test process, started on demand by ensureGui, and turns its
 * message loop for tests that wait.
 */
#include "GuiTestSession.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <memory>

namespace
{
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI>& guiSession()
    {
        static std::unique_ptr<juce::ScopedJuceInitialiser_GUI> session;
        return session;
    }

    struct GuiShutdown : public ::testing::Environment
    {
        // Ends JUCE while main still runs, not during static destruction; without a session it
        // does nothing.
        void TearDown() override { guiSession().reset(); }
    };

    // googletest owns the registered environment and deletes it itself.
    const auto* const guiShutdown = ::testing::AddGlobalTestEnvironment (new GuiShutdown());
}

void ensureGui (const std::function<void()>& beforeStart)
{
    if (guiSession() != nullptr)
        return;

    if (beforeStart)
        beforeStart();

    guiSession() = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
}

bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

void pumpFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
