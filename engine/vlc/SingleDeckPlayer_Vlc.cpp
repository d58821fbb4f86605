// The vlc form's deck: gain and rate reach libVLC unclamped, the window handle is given
// again before every load, and the pump moves one 512-frame block per pass once libVLC
// has delivered that much.

#include "SingleDeckPlayer.h"
#include "EngineLog.h"

#include <juce_gui_basics/juce_gui_basics.h>

bool SingleDeckPlayer::load (const juce::String& path, float volume, float speed)
{
    nativePlayer.stop();

    if (videoTarget != nullptr)
        if (auto* peer = videoTarget->getPeer())
            if (auto* handle = peer->getNativeHandle())
                nativePlayer.setWindowHandle (handle);

    logEngine ("SingleDeckPlayer: Loading file: " + path);

    const bool ok = nativePlayer.loadFile (path);

    if (ok)
    {
        nativePlayer.setVolume (volume);
        nativePlayer.setRate (speed);
        logEngine ("SingleDeckPlayer: File loaded successfully");
    }
    else
    {
        logEngine ("SingleDeckPlayer: FAILED to load file!");
    }

    return ok;
}

void SingleDeckPlayer::setRate (float speed)
{
    nativePlayer.setRate (speed);
}

void SingleDeckPlayer::setVolume (float gain)
{
    nativePlayer.setVolume (gain);
}

juce::int64 SingleDeckPlayer::durationMs() const
{
    return nativePlayer.getLengthMs();
}

void SingleDeckPlayer::pumpAudio (SharedMemoryManager& shm, juce::AudioBuffer<float>& block)
{
    const int n = block.getNumSamples();

    if (n <= 0 || block.getNumChannels() == 0 || nativePlayer.getAvailableFrames() < n)
        return;

    if (! block.hasBeenCleared())
        block.clear();

    nativePlayer.render (juce::AudioSourceChannelInfo (&block, 0, n));

    if (shm.header == nullptr)
        return;

    if (Session::maxWaitingFrames - framesWaiting (shm) < n)
        return;

    writeToRing (shm, block, n);
}
