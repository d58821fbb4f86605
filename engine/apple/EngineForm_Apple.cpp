// The apple form's start-up steps.

#include "MarovaneEngineApplication.h"
#include "EngineLog.h"
#include "KeepProcessResponsive.h"

void MarovaneEngineApplication::prepareProcess()
{
    keepProcessResponsive();
}

void MarovaneEngineApplication::bindPlayerToWindow()
{
    // The component gets the address of the player's nativePlayer, not a copy, so that object must
    // outlive the component's use of it.
    if (auto* component = videoWindow != nullptr ? videoWindow->videoComponent : nullptr)
    {
        component->player = &player.nativePlayer;
        component->startTimerHz (30);
        logEngine ("VideoWindow: Player bound to VideoComponent (OpenGL)");
    }
}
