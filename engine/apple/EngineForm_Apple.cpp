// The apple form's start-up steps and command slots.

#include "MarovaneEngineApplication.h"
#include "EngineLog.h"
#include "KeepProcessResponsive.h"

void MarovaneEngineApplication::prepareProcess()
{
    keepProcessResponsive();
}

void MarovaneEngineApplication::bindPlayerToWindow()
{
    if (auto* component = videoWindow != nullptr ? videoWindow->videoComponent : nullptr)
    {
        component->player = &player.nativePlayer;
        component->startTimerHz (30);
        logEngine ("VideoWindow: Player bound to VideoComponent (OpenGL)");
    }
}

bool CommandQueueReader::isReady (juce::uint8 flag) noexcept
{
    return (flag & 1) != 0;
}
