// The vlc form's start-up steps and command slots: libVLC draws into the video window's
// native window, and any non-zero flag marks a complete command.

#include "MarovaneEngineApplication.h"

void MarovaneEngineApplication::prepareProcess()
{
}

void MarovaneEngineApplication::bindPlayerToWindow()
{
    if (auto* peer = videoWindow != nullptr ? videoWindow->getPeer() : nullptr)
        if (auto* handle = peer->getNativeHandle())
            player.nativePlayer.setWindowHandle (handle);
}

bool CommandQueueReader::isReady (juce::uint8 flag) noexcept
{
    return flag != 0;
}
