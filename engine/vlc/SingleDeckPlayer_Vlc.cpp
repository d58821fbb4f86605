// The vlc form's deck: gain and rate reach libVLC unclamped, the window handle is given
// again before every load, and the pump writes libVLC's audio into the ring when it is
// due, keeping the ring at its fill target and never dropping a block.

#include "SingleDeckPlayer.h"
#include "EngineLog.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    // A path as one log line: backslashes and line breaks written escaped.
    juce::String escapedForLog (const juce::String& path)
    {
        return path.replace ("\\", "\\\\").replace ("\n", "\\n").replace ("\r", "\\r");
    }

    int hostBlock (const SessionHeader& header, int fallback) noexcept
    {
        const int size = header.hostBlockSize.load();
        return size > 0 && size <= 32768 ? size : fallback;
    }

    // Pause: all but the frames the plug-in may be reading now leave the ring and go back
    // to the player, which gives them again on resume (giveBack), or are dropped. The
    // write index moves back to that point, so the plug-in falls silent within a few blocks.
    void takeBackUnheardAudio (SingleDeckPlayer& deck, SharedMemoryManager& shm, int keepFrames, bool giveBack)
    {
        auto& header = *shm.header;
        const int w = deck.validWriteIndex (shm);
        const int r = (header.audioReadIndex.load (std::memory_order_acquire) & ~1) & (Session::ringFloats - 1);
        const int waiting = Session::framesWaiting (w, r);
        const int keep = juce::jmin (waiting, keepFrames);

        if (waiting - keep <= 0)
            return;

        header.audioWriteIndex.store ((r + 2 * keep) & (Session::ringFloats - 1), std::memory_order_release);

        if (giveBack)
            deck.nativePlayer.unrender (waiting - keep);
    }
}

bool SingleDeckPlayer::load (const juce::String& path, float volume, float speed)
{
    nativePlayer.stop();

    if (videoTarget != nullptr)
        if (auto* peer = videoTarget->getPeer())
            if (auto* handle = peer->getNativeHandle())
                nativePlayer.setWindowHandle (handle);

    logEngine ("SingleDeckPlayer: Loading file: " + escapedForLog (path));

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
    auto& player = nativePlayer;

    if (n <= 0 || block.getNumChannels() == 0 || shm.header == nullptr)
        return;

    auto& header = *shm.header;
    const int readBlock = hostBlock (header, n);

    // A file libVLC took and then could not play is a failed load.
    if (player.takeFailedPlayback())
    {
        header.lastLoadOk.exchange (0);
        logEngine ("SingleDeckPlayer: libVLC could not play the file");
    }

    player.followRateChange();

    if (player.takeUnrenderRequest())
        takeBackUnheardAudio (*this, shm, 2 * readBlock, true);

    if (player.takeTrimRequest())
        takeBackUnheardAudio (*this, shm, 2 * readBlock, false);

    const int w = validWriteIndex (shm);
    int waiting = player.framesAfterDiscards (framesWaiting (shm), header.discardGeneration.load(),
                                              Session::framesWaiting (w, header.discardToIndex.load() & (Session::ringFloats - 1) & ~1));
    player.setFramesQueuedDownstream (waiting);

    const int target = fillTarget (readBlock);

    if (player.isHeld() || player.isAwaitingTimeReset() || waiting >= target)
        return;

    const int ready = player.getAvailableFrames();

    if (ready <= 0 || (ready < n && ! player.inputFinished()))
        return;

    // A frame written now is heard once the frames waiting before it are: it goes in when
    // libVLC wants it heard by then (its picture shows at that time), or up to a block early.
    const double rate = (double) currentSampleRate;
    const auto due = player.microsUntilNextFrameIsDue();

    if (player.isFreshStart())
    {
        const auto dueFrames = (juce::int64) ((double) due * rate / 1.0e6);

        if (dueFrames > target)
            return;

        // The start: silence after what waits until the first frame is due, so the ring
        // has its fill from the first block on. A host rendering offline hears no picture
        // and takes the sound at once, so none there: the render is the same every time.
        const bool offline = (header.hostRendersOffline.load (std::memory_order_relaxed) & 1) != 0;
        int silence = offline ? 0 : (int) juce::jlimit ((juce::int64) 0, (juce::int64) target, dueFrames - waiting);
        block.clear();

        while (silence > 0)
        {
            const int m = juce::jmin (n, silence);
            writeToRing (shm, block, m);
            silence -= m;
            waiting += m;
        }
    }
    else if ((double) due * rate / 1.0e6 > (double) (waiting + n))
    {
        return;
    }

    player.clearFreshStart();
    const int m = juce::jmin (n, ready);

    if (Session::maxWaitingFrames - waiting < m)
        return;

    block.clear();
    player.render (juce::AudioSourceChannelInfo (&block, 0, m));
    writeToRing (shm, block, m);
    player.setFramesQueuedDownstream (waiting + m);
}
