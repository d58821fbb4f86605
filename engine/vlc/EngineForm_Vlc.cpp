// The vlc form's start-up steps: libVLC draws into the video window's native window.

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
