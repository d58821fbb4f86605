#pragma once

#include "StereoResampler.h"
#include "VlcLibrary.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <vector>

// The engine's media player over libVLC: libVLC decodes the file, draws its video into a
// given window and hands its audio, 16-bit stereo at the source's own rate, to callbacks
// that convert it to the DAW rate and queue it with the time libVLC wants it heard.
// render takes it out block by block through a gain ramp; the pump writes it into the
// ring when it is due.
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
    juce::int64 getVlcTime() const;   // libVLC's media time in milliseconds (-1 when none)
    void setPosition (float fraction);
    void setRate (float factor);
    void setVolume (float gain) noexcept { volume = gain; }
    void setWindowHandle (void* nativeHandle);
    int getAvailableFrames() const noexcept { return (int) (written.load() - readCount.load()); }
    void render (const juce::AudioSourceChannelInfo& info);

    // Microseconds from now until the next frame render gives is due to be heard
    // (negative when late); 0 when no time is known for it.
    juce::int64 microsUntilNextFrameIsDue() const;

    // libVLC will deliver nothing more for this track: its end has been drained, or it
    // stopped or failed.
    bool inputFinished() const;

    // True while playback is held by pause (ours or libVLC's): nothing should be rendered.
    bool isHeld() const;

    // The frames already rendered but not yet heard downstream, given back: render gives
    // them again. At most retainedFrames.
    void unrender (int frames);

    // The frames waiting for the reader that it will play: those after the last discard's
    // index while the reader has not reached it (the reader applies a discard at its next
    // read), else all from its index on.
    int framesAfterDiscards (int waitingFromReader, int discardGeneration, int waitingFromDiscard) noexcept;

    // Frames written downstream and not yet heard; "ended" waits for them.
    void setFramesQueuedDownstream (int frames) noexcept { downstream = frames; }

    // One-shot: pause asked for the audio queued downstream to be taken back.
    bool takeUnrenderRequest() noexcept { return rewindRequested.exchange (false); }

    // One-shot: a rate change dropped the queue; the audio queued downstream goes too.
    bool takeTrimRequest() noexcept { return trimRequested.exchange (false); }

    // On the pump thread, every pass: takes the sound to a playback rate that has stood
    // for a moment.
    void followRateChange();

    // The player has asked libVLC back to its own time and libVLC has not got there yet:
    // what it delivers meanwhile is from before, and is not to be rendered.
    bool isAwaitingTimeReset() const;

    // Nothing rendered since the last flush: the first frame may be preceded by silence
    // up to when it is due.
    bool isFreshStart() const noexcept { return freshStart; }
    void clearFreshStart() noexcept { freshStart = false; }

    // libVLC's state said Error for the loaded media (once per load).
    bool takeFailedPlayback();

    // libVLC's audio threads.
    int handleAudioSetup (char* format, unsigned* rate, unsigned* channels);
    void handleAudioPlay (const void* samples, unsigned int count, juce::int64 pts);
    void handleAudioPause (juce::int64 pts);
    void handleAudioResume (juce::int64 pts);
    void handleAudioDrain();
    void handleAudioFlush();
    void flushAudio();

    // The queue: up to about 5 s at 96 kHz, so a second-long burst from libVLC is kept,
    // plus the frames that may still sit unheard in the ring, which pause gives back.
    static constexpr int fifoSize = 1 << 19;
    static constexpr int retainedFrames = 65536;

    bool initDone = false;
    libvlc_instance_t* vlcInstance = nullptr;
    libvlc_media_player_t* mediaPlayer = nullptr;
    juce::CriticalSection audioLock;
    juce::AudioBuffer<float> fifoBuffer { 2, fifoSize };
    std::atomic<juce::int64> written { 0 }, readCount { 0 };
    double sampleRate = 44100.0;
    float volume = 1.0f;
    float lastGain = 1.0f;
    bool prepared = false;

    VlcLibrary vlc;

private:
    struct TimeMark
    {
        juce::int64 frame = 0;   // the queue's frame count at the mark
        juce::int64 pts = 0;     // when that frame is due, on libVLC's clock (microseconds)
    };

    void ensureInitialised();
    void resetQueue();
    void writeFrames (const float* interleaved, int frames, juce::int64 pts, juce::int64 generation);
    void interruptCallbacks (bool interrupt) noexcept { interrupting = interrupt; }
    void goBackTo (juce::int64 timeMs);

    std::atomic<double> outputRate { 44100.0 };
    std::atomic<unsigned> sourceRate { 0 };
    std::atomic<bool> drained { false }, held { false }, interrupting { false };
    std::atomic<bool> rewindRequested { false }, freshStart { true }, seekPending { false }, trimRequested { false };
    std::atomic<int> downstream { 0 };
    std::atomic<juce::uint32> resetAskedMs { 0 };
    std::atomic<juce::uint32> lastRenderMs { 0 };
    std::atomic<bool> fadeIn { false };   // the next render rises from silence   // millisecond counter at the last render that gave audio   // millisecond counter when goBackTo asked; 0: none
    bool failureReported = false;
    float currentRate = 1.0f;
    juce::uint32 resyncAtMs = 0;   // millisecond counter at which a rate change is followed; 0: none
    int seenDiscardGeneration = 0;
    bool discardPending = false;

    StereoResampler resampler;
    std::vector<float> sourceScratch, outputScratch;
    std::array<TimeMark, 4096> marks {};
    juce::int64 markCount = 0;
    juce::int64 flushedAt = 0;         // the frame count at the last flush
    juce::int64 flushGeneration = 0;   // moves on every flush: conversions begun before it are dropped
    juce::int64 pausedAt = -1;

    JUCE_DECLARE_NON_COPYABLE (NativeMediaPlayer_VLC)
};
