#include "NativeMediaPlayer_VLC.h"

#include <cstring>

namespace
{
    NativeMediaPlayer_VLC& playerOf (void* data) { return *static_cast<NativeMediaPlayer_VLC*> (data); }

    int audioSetupCallback (void** data, char* format, unsigned* rate, unsigned* channels)
    {
        return playerOf (*data).handleAudioSetup (format, rate, channels);
    }

    void audioCleanupCallback (void*) {}

    void audioPlayCallback (void* data, const void* samples, unsigned int count, int64_t pts)
    {
        playerOf (data).handleAudioPlay (samples, count, pts);
    }

    void audioFlushCallback (void* data, int64_t) { playerOf (data).handleAudioFlush(); }
    void audioPauseCallback (void* data, int64_t pts) { playerOf (data).handleAudioPause (pts); }
    void audioResumeCallback (void* data, int64_t pts) { playerOf (data).handleAudioResume (pts); }
    void audioDrainCallback (void* data) { playerOf (data).handleAudioDrain(); }

    // libVLC's callbacks are converted in pieces of this many source frames.
    constexpr int pieceFrames = 4096;
    // Room for a piece converted up from 8 kHz to 192 kHz and what the converter held.
    constexpr int outputFrames = pieceFrames * 24 + 1024;
    // How long a callback waits for room in a full queue before it gives up.
    constexpr int maxWaitMs = 3000;
    // How long a playback rate must stand before the sound is taken to it.
    constexpr juce::uint32 rateSettleMs = 150;
    // How long the sound waits for libVLC to go back to its own time before it plays on.
    constexpr juce::uint32 timeResetWaitMs = 1000;
    // How long a track libVLC has ended stays playing while nobody takes its queue.
    constexpr juce::uint32 tailStallMs = 2000;

    const char* const oggAndMp4Files = "ogg;oga;opus;mp4;m4a;m4v;mov";
}

NativeMediaPlayer_VLC::NativeMediaPlayer_VLC()
    : sourceScratch ((size_t) pieceFrames * 2), outputScratch ((size_t) outputFrames * 2)
{
}

NativeMediaPlayer_VLC::~NativeMediaPlayer_VLC()
{
    interruptCallbacks (true);

    if (mediaPlayer != nullptr)
        vlc.stop (mediaPlayer);

    flushAudio();

    if (mediaPlayer != nullptr)
        vlc.playerRelease (mediaPlayer);

    if (vlcInstance != nullptr)
        vlc.release (vlcInstance);
}

void NativeMediaPlayer_VLC::ensureInitialised()
{
    if (initDone)
        return;

    initDone = true;

    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();

    if (! vlc.load (folder))
        return;

    const auto plugins = folder.getChildFile ("plugins");

    if (plugins.isDirectory())
        VlcLibrary::setPluginPath (plugins);

    const char* const args[] = { "--aout=amem", "--no-video-title-show", "--no-osd", "--no-xlib", "--quiet",
                                 "--avcodec-hw=any", "--vout=xcb_x11", "--no-drop-late-frames", "--no-skip-frames",
                                 "--clock-jitter=0", "--file-caching=500", "--network-caching=500",
                                 // libVLC's own MP3 path turns a part at another rate into the first
                                 // part's rate and says it is the new one: FFmpeg's decoders first.
                                 "--codec=avcodec,any" };

    vlcInstance = vlc.newInstance ((int) juce::numElementsInArray (args), args);

    if (vlcInstance == nullptr)
        return;

    mediaPlayer = vlc.playerNew (vlcInstance);

    if (mediaPlayer == nullptr)
        return;

    vlc.setAudioCallbacks (mediaPlayer, audioPlayCallback, audioPauseCallback, audioResumeCallback,
                           audioFlushCallback, audioDrainCallback, this);

    // libVLC delivers each source at its own rate: the conversion to the DAW rate is ours.
    vlc.setAudioFormatCallbacks (mediaPlayer, audioSetupCallback, audioCleanupCallback);
}

bool NativeMediaPlayer_VLC::prepareToPlay (int, double rate)
{
    const double previousRate = sampleRate;
    sampleRate = rate > 1000.0 ? rate : 44100.0;
    outputRate = sampleRate;
    ensureInitialised();

    {
        const juce::ScopedLock sl (audioLock);

        if (fifoBuffer.getNumChannels() != 2 || fifoBuffer.getNumSamples() != fifoSize)
            fifoBuffer.setSize (2, fifoSize);
    }

    // Audio converted for the old rate is not played; the converter follows on libVLC's
    // next delivery. libVLC has decoded ahead of what was heard: a track under way is
    // taken back to libVLC's own time, so it goes on at the new rate where it was.
    flushAudio();

    if (mediaPlayer != nullptr && sampleRate != previousRate)
    {
        const auto state = vlc.getState (mediaPlayer);

        if (state == libvlc_Playing || state == libvlc_Paused || state == libvlc_Buffering)
        {
            const auto time = vlc.getTime (mediaPlayer);

            if (time > 0)
                goBackTo (time);
        }
    }

    lastGain = volume;
    prepared = true;
    return true;
}

bool NativeMediaPlayer_VLC::loadFile (const juce::String& path)
{
    ensureInitialised();

    if (vlcInstance == nullptr || mediaPlayer == nullptr)
        return false;

    failureReported = false;

    // libVLC opens the file only once it plays: a path that names no file with content
    // is refused here, and the previous media goes, so nothing plays after the refusal.
    const juce::File file (path);

    if (! juce::File::isAbsolutePath (path) || ! file.existsAsFile() || file.getSize() <= 0)
    {
        unload();
        return false;
    }

    vlc.setRate (mediaPlayer, 1.0f);
    currentRate = 1.0f;
    resyncAtMs = 0;

    const auto location = juce::URL (file).toString (true);
    auto* media = vlc.mediaNewLocation (vlcInstance, location.toRawUTF8());

    if (media == nullptr)
    {
        unload();
        return false;
    }

    // libVLC's own Ogg and MP4 readers lose the first packets' audio (70 ms of Opus, an
    // AAC frame): FFmpeg's reader inside libVLC keeps them, as FFmpeg's decode does.
    if (file.hasFileExtension (oggAndMp4Files))
        vlc.mediaAddOption (media, ":demux=avformat,any");

    vlc.setMedia (mediaPlayer, media);
    vlc.mediaRelease (media);
    held = false;
    flushAudio();
    return true;
}

void NativeMediaPlayer_VLC::unload()
{
    held = false;
    interruptCallbacks (true);

    if (mediaPlayer != nullptr)
        vlc.stop (mediaPlayer);

    interruptCallbacks (false);
    flushAudio();

    if (mediaPlayer != nullptr)
        vlc.setMedia (mediaPlayer, nullptr);
}

void NativeMediaPlayer_VLC::play()
{
    held = false;

    if (mediaPlayer == nullptr)
        return;

    // A paused track resumes where it was heard, one on its way goes on; an ended or
    // stopped one starts afresh.
    const auto state = vlc.getState (mediaPlayer);

    if (state == libvlc_Ended || state == libvlc_Stopped || state == libvlc_Error || state == libvlc_NothingSpecial)
        flushAudio();

    vlc.play (mediaPlayer);
}

void NativeMediaPlayer_VLC::pause()
{
    if (mediaPlayer == nullptr)
    {
        held = true;
        return;
    }

    // libVLC 3 toggles: a paused player resumes.
    if (vlc.getState (mediaPlayer) == libvlc_Paused)
    {
        held = false;
    }
    else
    {
        held = true;
        rewindRequested = true;
    }

    vlc.pause (mediaPlayer);
}

void NativeMediaPlayer_VLC::stop()
{
    held = false;
    interruptCallbacks (true);

    if (mediaPlayer != nullptr)
        vlc.stop (mediaPlayer);

    interruptCallbacks (false);
    flushAudio();
}

bool NativeMediaPlayer_VLC::isPlaying() const
{
    if (mediaPlayer == nullptr)
        return false;

    if (vlc.isPlaying (mediaPlayer) != 0)
        return true;

    // libVLC ends once it has delivered the last of its input, ahead of its clock: the
    // track plays on until the queue has gone downstream, while the reader takes it.
    return ! held && getAvailableFrames() > 0 && vlc.getState (mediaPlayer) == libvlc_Ended
        && juce::Time::getMillisecondCounter() - lastRenderMs.load() < tailStallMs;
}

bool NativeMediaPlayer_VLC::hasEnded() const
{
    // libVLC ends when its input runs out; the track has ended once all of it is heard.
    return mediaPlayer != nullptr && vlc.getState (mediaPlayer) == libvlc_Ended
        && getAvailableFrames() == 0 && downstream.load() == 0;
}

bool NativeMediaPlayer_VLC::isHeld() const
{
    return held || (mediaPlayer != nullptr && vlc.getState (mediaPlayer) == libvlc_Paused);
}

bool NativeMediaPlayer_VLC::inputFinished() const
{
    if (drained)
        return true;

    if (mediaPlayer == nullptr)
        return true;

    const auto state = vlc.getState (mediaPlayer);
    return state == libvlc_Ended || state == libvlc_Error || state == libvlc_Stopped;
}

bool NativeMediaPlayer_VLC::takeFailedPlayback()
{
    if (failureReported || mediaPlayer == nullptr || vlc.getState (mediaPlayer) != libvlc_Error)
        return false;

    failureReported = true;
    return true;
}

float NativeMediaPlayer_VLC::getPosition() const
{
    return mediaPlayer != nullptr ? vlc.getPosition (mediaPlayer) : 0.0f;
}

juce::int64 NativeMediaPlayer_VLC::getVlcTime() const
{
    return mediaPlayer != nullptr ? (juce::int64) vlc.getTime (mediaPlayer) : -1;
}

juce::int64 NativeMediaPlayer_VLC::getLengthMs() const
{
    return mediaPlayer != nullptr ? (juce::int64) vlc.getLength (mediaPlayer) : 0;
}

void NativeMediaPlayer_VLC::setPosition (float fraction)
{
    flushAudio();

    if (mediaPlayer != nullptr)
    {
        interruptCallbacks (true);
        vlc.setPosition (mediaPlayer, fraction);
        interruptCallbacks (false);
    }

    flushAudio();
    seekPending = true;
}

void NativeMediaPlayer_VLC::setRate (float factor)
{
    if (mediaPlayer == nullptr)
        return;

    // The picture changes speed at once. What libVLC delivered ahead is at the old speed:
    // once the rate has stood for a moment (a slider being dragged sends many), libVLC
    // goes back to its own time, where the sound is heard, and delivers at the new speed.
    vlc.setRate (mediaPlayer, factor);

    if (factor != currentRate)
        resyncAtMs = juce::jmax ((juce::uint32) 1, juce::Time::getMillisecondCounter() + rateSettleMs);

    currentRate = factor;
}

void NativeMediaPlayer_VLC::followRateChange()
{
    if (resyncAtMs == 0 || mediaPlayer == nullptr || (juce::int32) (juce::Time::getMillisecondCounter() - resyncAtMs) < 0)
        return;

    const auto state = vlc.getState (mediaPlayer);

    if (state == libvlc_Paused)
        return;

    resyncAtMs = 0;

    if (state != libvlc_Playing)
        return;

    const auto time = vlc.getTime (mediaPlayer);

    if (time <= 0)
        return;

    flushAudio();
    trimRequested = true;
    interruptCallbacks (true);
    goBackTo (time);
    interruptCallbacks (false);
}

void NativeMediaPlayer_VLC::goBackTo (juce::int64 timeMs)
{
    // libVLC flushes its output once it is there; until then it may still deliver from
    // where it was, which would be heard before a jump back and a gap.
    resetAskedMs = juce::jmax ((juce::uint32) 1, juce::Time::getMillisecondCounter());
    seekPending = true;
    fadeIn = true;
    vlc.setTime (mediaPlayer, (libvlc_time_t) timeMs);
}

bool NativeMediaPlayer_VLC::isAwaitingTimeReset() const
{
    const auto asked = resetAskedMs.load();
    return asked != 0 && seekPending.load() && juce::Time::getMillisecondCounter() - asked < timeResetWaitMs;
}

void NativeMediaPlayer_VLC::setWindowHandle (void* nativeHandle)
{
    ensureInitialised();

    if (mediaPlayer != nullptr && nativeHandle != nullptr)
        vlc.setXWindow (mediaPlayer, VlcLibrary::windowId (nativeHandle));
}

int NativeMediaPlayer_VLC::handleAudioSetup (char* format, unsigned* rate, unsigned* channels)
{
    std::memcpy (format, "S16N", 4);
    *channels = 2;

    if (*rate == 0)
        *rate = (unsigned) outputRate.load();

    sourceRate = *rate;
    return 0;
}

void NativeMediaPlayer_VLC::handleAudioPlay (const void* samples, unsigned int count, juce::int64 pts)
{
    const auto* in = static_cast<const juce::int16*> (samples);
    constexpr float scale = 1.0f / 32768.0f;
    const unsigned source = sourceRate.load();
    const double inRate = source > 0 ? (double) source : outputRate.load();

    for (int done = 0; done < (int) count;)
    {
        const int piece = juce::jmin (pieceFrames, (int) count - done);

        for (int i = 0; i < 2 * piece; ++i)
            sourceScratch[(size_t) i] = (float) in[2 * done + i] * scale;

        int made = 0, consumed = piece;
        juce::int64 generation = 0, firstPts = 0;

        {
            const juce::ScopedLock sl (audioLock);
            const double outRate = outputRate.load();

            if (resampler.getInputRate() != inRate || resampler.getOutputRate() != outRate)
                resampler.configure (inRate, outRate);

            // The converter's first output frame lags its input by what it holds.
            const auto piecePts = pts + (juce::int64) ((double) done * 1.0e6 / inRate);
            firstPts = piecePts - (juce::int64) (resampler.pendingFrames() * 1.0e6 / outRate);
            made = resampler.process (sourceScratch.data(), piece, outputScratch.data(), outputFrames, consumed);
            generation = flushGeneration;
        }

        writeFrames (outputScratch.data(), made, firstPts, generation);
        done += juce::jmax (1, consumed);
    }
}

void NativeMediaPlayer_VLC::writeFrames (const float* interleaved, int frames, juce::int64 pts, juce::int64 generation)
{
    int done = 0, waitedMs = 0;

    while (done < frames)
    {
        {
            const juce::ScopedLock sl (audioLock);

            if (generation != flushGeneration)
                return;

            const auto w = written.load();
            const int space = fifoSize - retainedFrames - (int) (w - readCount.load());
            const int k = juce::jmin (space, frames - done);

            if (k > 0)
            {
                auto& mark = marks[(size_t) (markCount++ % (juce::int64) marks.size())];
                mark.frame = w;
                mark.pts = pts + (juce::int64) ((double) done * 1.0e6 / outputRate.load());

                auto* left = fifoBuffer.getWritePointer (0);
                auto* right = fifoBuffer.getWritePointer (1);

                for (int i = 0; i < k; ++i)
                {
                    const auto slot = (int) ((w + i) & (fifoSize - 1));
                    left[slot] = interleaved[2 * (done + i)];
                    right[slot] = interleaved[2 * (done + i) + 1];
                }

                written = w + k;
                done += k;
            }
        }

        // A full queue holds libVLC's thread back instead of losing audio; a stop or a
        // seek on the way, or a reader gone for seconds, lets it go.
        if (done < frames)
        {
            if (interrupting || waitedMs >= maxWaitMs)
                return;

            juce::Thread::sleep (2);
            waitedMs += 2;
        }
    }
}

void NativeMediaPlayer_VLC::handleAudioPause (juce::int64 pts)
{
    const juce::ScopedLock sl (audioLock);
    pausedAt = pts;
}

void NativeMediaPlayer_VLC::handleAudioResume (juce::int64 pts)
{
    // libVLC's clock stood still while paused: what was queued is due that much later.
    const juce::ScopedLock sl (audioLock);

    if (pausedAt < 0)
        return;

    const auto shift = pts - pausedAt;
    const auto count = juce::jmin (markCount, (juce::int64) marks.size());

    for (juce::int64 i = 0; i < count; ++i)
        marks[(size_t) i].pts += shift;

    pausedAt = -1;
}

void NativeMediaPlayer_VLC::handleAudioDrain()
{
    int made = 0;
    juce::int64 generation = 0, tailPts = 0;

    {
        const juce::ScopedLock sl (audioLock);
        made = resampler.drain (outputScratch.data(), outputFrames);
        resampler.reset();
        generation = flushGeneration;

        if (markCount > 0)
        {
            const auto& last = marks[(size_t) ((markCount - 1) % (juce::int64) marks.size())];
            tailPts = last.pts + (juce::int64) ((double) (written.load() - last.frame) * 1.0e6 / outputRate.load());
        }
    }

    writeFrames (outputScratch.data(), made, tailPts, generation);
    drained = true;
}

void NativeMediaPlayer_VLC::handleAudioFlush()
{
    // libVLC flushes its output after a seek, which drops what it decoded before the new
    // position, but also when it sets its output up again for a source whose format
    // changes and when a drained track's decoder goes: that audio is still to be heard.
    if (seekPending.exchange (false))
        flushAudio();
}

void NativeMediaPlayer_VLC::flushAudio()
{
    const juce::ScopedLock sl (audioLock);
    resetQueue();
}

void NativeMediaPlayer_VLC::resetQueue()
{
    readCount = written.load();
    flushedAt = written.load();
    markCount = 0;
    pausedAt = -1;
    ++flushGeneration;
    resampler.reset();
    drained = false;
    freshStart = true;
    rewindRequested = false;
    seekPending = false;
    resetAskedMs = 0;
}

int NativeMediaPlayer_VLC::framesAfterDiscards (int waitingFromReader, int discardGeneration, int waitingFromDiscard) noexcept
{
    // A discard the reader has not reached yet drops what lies before its index.
    if (discardGeneration != seenDiscardGeneration)
    {
        seenDiscardGeneration = discardGeneration;
        discardPending = true;
    }

    if (discardPending && waitingFromReader > waitingFromDiscard)
        return waitingFromDiscard;

    discardPending = false;
    return waitingFromReader;
}

void NativeMediaPlayer_VLC::unrender (int frames)
{
    const juce::ScopedLock sl (audioLock);
    const auto r = readCount.load();
    const auto oldest = juce::jmax (flushedAt, written.load() - (juce::int64) fifoSize, r - (juce::int64) retainedFrames);
    readCount = r - juce::jlimit ((juce::int64) 0, r - oldest, (juce::int64) frames);
}

juce::int64 NativeMediaPlayer_VLC::microsUntilNextFrameIsDue() const
{
    if (mediaPlayer == nullptr || vlc.clock == nullptr)
        return 0;

    const auto now = vlc.clock();
    const juce::ScopedLock sl (audioLock);
    const auto r = readCount.load();

    if (markCount == 0 || r >= written.load())
        return 0;

    const auto count = juce::jmin (markCount, (juce::int64) marks.size());
    const TimeMark* mark = nullptr;

    for (juce::int64 i = markCount - 1; i >= markCount - count; --i)
    {
        mark = &marks[(size_t) (i % (juce::int64) marks.size())];

        if (mark->frame <= r)
            break;
    }

    return mark->pts + (juce::int64) ((double) (r - mark->frame) * 1.0e6 / outputRate.load()) - now;
}

void NativeMediaPlayer_VLC::render (const juce::AudioSourceChannelInfo& info)
{
    const int n = info.numSamples;
    auto& out = *info.buffer;

    if (! prepared || mediaPlayer == nullptr || n <= 0)
    {
        info.clearActiveBufferRegion();
        return;
    }

    const juce::ScopedLock sl (audioLock);
    const auto r = readCount.load();
    const int take = (int) juce::jmin ((juce::int64) n, written.load() - r);

    // The sound after a jump back in time starts from silence, not mid-wave.
    if (take > 0 && fadeIn.exchange (false))
        lastGain = 0.0f;

    const float step = (volume - lastGain) / (float) n;

    for (int ch = 0; ch < juce::jmin (2, out.getNumChannels()); ++ch)
    {
        const auto* queue = fifoBuffer.getReadPointer (ch);
        auto* dest = out.getWritePointer (ch, info.startSample);
        float gain = lastGain;

        for (int j = 0; j < take; ++j)
        {
            dest[j] = gain * queue[(r + j) & (fifoSize - 1)];
            gain += step;
        }

        juce::FloatVectorOperations::clear (dest + take, n - take);
    }

    readCount = r + take;
    lastGain = volume;

    if (take > 0)
        lastRenderMs = juce::Time::getMillisecondCounter();
}
