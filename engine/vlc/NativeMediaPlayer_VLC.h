#pragma once

#include "VlcLibrary.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The engine's media player over libVLC: libVLC decodes the file, draws its video into a
// given window and hands its audio, 16-bit stereo at the DAW rate, to callbacks that fill
// a FIFO. render takes it out block by block through a 0.26 s delay line and a gain ramp.
class NativeMediaPlayer_VLC
{
public:
    NativeMediaPlayer_VLC();
    ~NativeMediaPlayer_VLC();

    bool prepareToPlay (int blockSize, double rate);
    bool loadFile (const juce::String& path);
    void unload();
    void play();
    void pause();
    void stop();
    bool isPlaying() const;
    bool hasEnded() const;
    float getPosition() const;
    juce::int64 getLengthMs() const;
    void setPosition (float fraction);
    void setRate (float factor);
    void setVolume (float gain) noexcept { volume = gain; }
    void setWindowHandle (void* nativeHandle);
    int getAvailableFrames() const noexcept { return fifo.getNumReady(); }
    void render (const juce::AudioSourceChannelInfo& info);

    // libVLC's audio thread: stores as many frames as the FIFO has room for.
    void handleAudioPlay (const void* samples, unsigned int count);
    void flushAudio();

    // libVLC hands over its audio in bursts: about 1.2 s when a track starts, and about
    // a second at once from Ogg files. The FIFO holds such a burst (65,535 frames, 1.36 s
    // at 48 kHz), so that none of it is dropped.
    static constexpr int fifoSize = 65536;
    static constexpr int delayLength = 65536;
    static constexpr double delaySeconds = 0.26;

    bool initDone = false;
    libvlc_instance_t* vlcInstance = nullptr;
    libvlc_media_player_t* mediaPlayer = nullptr;
    juce::CriticalSection audioLock;
    juce::AudioBuffer<float> fifoBuffer { 2, fifoSize };
    juce::AbstractFifo fifo { fifoSize };
    double sampleRate = 44100.0;
    float volume = 1.0f;
    float lastGain = 1.0f;
    int delayFrames = 0;
    juce::AudioBuffer<float> delayBuffer;
    int delayWritePos = 0;
    juce::int64 framesWritten = 0;
    bool prepared = false;

    VlcLibrary vlc;

private:
    void ensureInitialised();
    void setAudioFormat (double rate);

    JUCE_DECLARE_NON_COPYABLE (NativeMediaPlayer_VLC)
};
