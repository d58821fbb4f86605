#include "NativeMediaPlayer_VLC.h"

namespace
{
    void audioPlayCallback (void* data, const void* samples, unsigned int count, int64_t)
    {
        static_cast<NativeMediaPlayer_VLC*> (data)->handleAudioPlay (samples, count);
    }

    void audioFlushCallback (void* data, int64_t)
    {
        static_cast<NativeMediaPlayer_VLC*> (data)->flushAudio();
    }

    void audioPauseCallback (void*, int64_t) {}
    void audioResumeCallback (void*, int64_t) {}
    void audioDrainCallback (void*) {}

    const char* const audioFormat = "S16N";
}

NativeMediaPlayer_VLC::NativeMediaPlayer_VLC() = default;

NativeMediaPlayer_VLC::~NativeMediaPlayer_VLC()
{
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
                                 "--clock-jitter=0", "--file-caching=500", "--network-caching=500" };

    vlcInstance = vlc.newInstance ((int) juce::numElementsInArray (args), args);

    if (vlcInstance == nullptr)
        return;

    mediaPlayer = vlc.playerNew (vlcInstance);

    if (mediaPlayer == nullptr)
        return;

    vlc.setAudioCallbacks (mediaPlayer, audioPlayCallback, audioPauseCallback, audioResumeCallback,
                           audioFlushCallback, audioDrainCallback, this);
    setAudioFormat (sampleRate);
}

void NativeMediaPlayer_VLC::setAudioFormat (double rate)
{
    vlc.setAudioFormat (mediaPlayer, audioFormat, (unsigned) (int) rate, 2);
}

bool NativeMediaPlayer_VLC::prepareToPlay (int, double rate)
{
    sampleRate = rate > 1000.0 ? rate : 44100.0;
    ensureInitialised();

    {
        const juce::ScopedLock sl (audioLock);

        if (fifoBuffer.getNumChannels() != 2 || fifoBuffer.getNumSamples() != fifoSize)
            fifoBuffer.setSize (2, fifoSize);

        fifo.setTotalSize (fifoSize);
        fifo.reset();
    }

    if (mediaPlayer != nullptr)
        setAudioFormat (sampleRate);

    lastGain = volume;

    {
        const juce::ScopedLock sl (audioLock);
        delayBuffer.setSize (2, delayLength);
        delayBuffer.clear();
        delayWritePos = 0;
        framesWritten = 0;
    }

    prepared = true;
    delayFrames = (int) (sampleRate * delaySeconds);
    return true;
}

bool NativeMediaPlayer_VLC::loadFile (const juce::String& path)
{
    ensureInitialised();

    if (vlcInstance == nullptr || mediaPlayer == nullptr)
        return false;

    // libVLC opens the file only once it plays: a path that names no file with content
    // is refused here, so that its load is reported as failed.
    const juce::File file (path);

    if (! juce::File::isAbsolutePath (path) || ! file.existsAsFile() || file.getSize() <= 0)
        return false;

    vlc.setRate (mediaPlayer, 1.0f);
    setAudioFormat (sampleRate > 0 ? sampleRate : 44100.0);

    const auto location = juce::URL (file).toString (true);
    auto* media = vlc.mediaNewLocation (vlcInstance, location.toRawUTF8());

    if (media == nullptr)
        return false;

    vlc.setMedia (mediaPlayer, media);
    vlc.mediaRelease (media);
    flushAudio();
    return true;
}

void NativeMediaPlayer_VLC::unload()
{
    if (mediaPlayer != nullptr)
        vlc.stop (mediaPlayer);

    flushAudio();

    if (mediaPlayer != nullptr)
        vlc.setMedia (mediaPlayer, nullptr);
}

void NativeMediaPlayer_VLC::play()
{
    if (mediaPlayer != nullptr)
        vlc.play (mediaPlayer);
}

void NativeMediaPlayer_VLC::pause()
{
    flushAudio();

    // libVLC 3 toggles: a paused player resumes.
    if (mediaPlayer != nullptr)
        vlc.pause (mediaPlayer);
}

void NativeMediaPlayer_VLC::stop()
{
    if (mediaPlayer != nullptr)
        vlc.stop (mediaPlayer);

    flushAudio();
}

bool NativeMediaPlayer_VLC::isPlaying() const
{
    return mediaPlayer != nullptr && vlc.isPlaying (mediaPlayer) != 0;
}

bool NativeMediaPlayer_VLC::hasEnded() const
{
    return mediaPlayer != nullptr && vlc.getState (mediaPlayer) == libvlc_Ended;
}

float NativeMediaPlayer_VLC::getPosition() const
{
    return mediaPlayer != nullptr ? vlc.getPosition (mediaPlayer) : 0.0f;
}

juce::int64 NativeMediaPlayer_VLC::getLengthMs() const
{
    return mediaPlayer != nullptr ? (juce::int64) vlc.getLength (mediaPlayer) : 0;
}

void NativeMediaPlayer_VLC::setPosition (float fraction)
{
    flushAudio();

    if (mediaPlayer != nullptr)
        vlc.setPosition (mediaPlayer, fraction);
}

void NativeMediaPlayer_VLC::setRate (float factor)
{
    flushAudio();

    if (mediaPlayer != nullptr)
        vlc.setRate (mediaPlayer, factor);
}

void NativeMediaPlayer_VLC::setWindowHandle (void* nativeHandle)
{
    ensureInitialised();

    if (mediaPlayer != nullptr && nativeHandle != nullptr)
        vlc.setXWindow (mediaPlayer, VlcLibrary::windowId (nativeHandle));
}

void NativeMediaPlayer_VLC::handleAudioPlay (const void* samples, unsigned int count)
{
    const auto* in = static_cast<const juce::int16*> (samples);
    constexpr float scale = 1.0f / 32768.0f;

    const juce::ScopedLock sl (audioLock);
    const int n = (int) juce::jmin ((juce::int64) count, (juce::int64) fifo.getFreeSpace());

    if (n <= 0)
        return;

    int start1, size1, start2, size2;
    fifo.prepareToWrite (n, start1, size1, start2, size2);

    auto* left = fifoBuffer.getWritePointer (0);
    auto* right = fifoBuffer.getWritePointer (1);

    for (int i = 0; i < size1; ++i)
    {
        left[start1 + i] = (float) in[2 * i] * scale;
        right[start1 + i] = (float) in[2 * i + 1] * scale;
    }

    for (int i = 0; i < size2; ++i)
    {
        left[start2 + i] = (float) in[2 * (size1 + i)] * scale;
        right[start2 + i] = (float) in[2 * (size1 + i) + 1] * scale;
    }

    fifo.finishedWrite (size1 + size2);
}

void NativeMediaPlayer_VLC::flushAudio()
{
    const juce::ScopedLock sl (audioLock);
    fifo.reset();
    fifoBuffer.clear();
    delayBuffer.clear();
    delayWritePos = 0;
    framesWritten = 0;
}

void NativeMediaPlayer_VLC::render (const juce::AudioSourceChannelInfo& info)
{
    const int n = info.numSamples;
    auto& out = *info.buffer;

    if (! prepared || mediaPlayer == nullptr || vlc.getState (mediaPlayer) == libvlc_Paused || n <= 0)
    {
        info.clearActiveBufferRegion();
        return;
    }

    const juce::ScopedLock sl (audioLock);

    const int take = juce::jmin (fifo.getNumReady(), n);
    int start1, size1, start2, size2;
    fifo.prepareToRead (take, start1, size1, start2, size2);

    auto copyIntoDelay = [this] (int from, int count)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* src = fifoBuffer.getReadPointer (ch, from);
            auto* line = delayBuffer.getWritePointer (ch);

            for (int j = 0; j < count; ++j)
                line[(delayWritePos + j) & (delayLength - 1)] = src[j];
        }

        delayWritePos = (delayWritePos + count) & (delayLength - 1);
    };

    copyIntoDelay (start1, size1);
    copyIntoDelay (start2, size2);
    fifo.finishedRead (size1 + size2);
    framesWritten += size1 + size2;

    if (framesWritten < (juce::int64) delayFrames + n)
    {
        info.clearActiveBufferRegion();
        return;
    }

    const int start = (2 * delayLength + delayWritePos - delayFrames - n) & (delayLength - 1);
    const float step = (volume - lastGain) / (float) n;

    for (int ch = 0; ch < juce::jmin (2, out.getNumChannels()); ++ch)
    {
        const auto* line = delayBuffer.getReadPointer (ch);
        auto* dest = out.getWritePointer (ch, info.startSample);
        float gain = lastGain;

        for (int j = 0; j < n; ++j)
        {
            dest[j] = gain * line[(start + j) & (delayLength - 1)];
            gain += step;
        }
    }

    lastGain = volume;
}
