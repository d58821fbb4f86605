#pragma once

#include "StreamingAudioPlayer.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <memory>

class VideoFrameExtractor;
class VideoPlayer;

// The engine's media player: one media file decoded to stereo float at the DAW rate,
// block by block, with the playing and ended state, position and length, and the path
// of a loaded video file for the message thread's frame follower.
class NativeMediaPlayer_Apple
{
public:
    NativeMediaPlayer_Apple();
    ~NativeMediaPlayer_Apple();

    bool prepareToPlay (int samplesPerBlock, double sampleRate);
    bool loadFile (const juce::String& path);
    void unload();
    void releaseResources() { unload(); }

    void play();
    void pause()                       { audio.playing.exchange (false); }
    void stop();
    bool isPlaying() const noexcept    { return audio.playing.load(); }
    bool hasEnded() const noexcept     { return audio.ended.load(); }
    float getPosition() const noexcept;
    double getLengthSeconds() const noexcept { return audio.durationSeconds.load(); }
    void setPosition (float fraction);
    void setVolume (float gain)        { audio.volume = gain; }
    void setRate (float factor)        { audio.setRate (factor); }
    void render (const juce::AudioSourceChannelInfo& info) { audio.render (info); }
    void setBufferedLatency (double seconds) noexcept { bufferedLatencySeconds.exchange (seconds); }

    // Message thread: the picture for the audio the DAW hears now; null without video.
    juce::Image getCurrentVideoFrame();

    // Host seconds between asking for a picture and seeing it, set by whoever draws the
    // pictures; the video player chooses each picture for that moment.
    void setPresentationDelay (double seconds) noexcept { presentationDelaySeconds.store (seconds); }

    juce::AudioFormatManager formatManager;
    StreamingAudioPlayer audio;
    double requestedRate = 44100.0;
    std::atomic<double> bufferedLatencySeconds { 0.0 };
    juce::CriticalSection videoLock;
    juce::String videoPath;
    bool videoPathChanged = false;
    std::unique_ptr<VideoPlayer> preparedVideoPlayer;   // opened at load, taken with the path
    std::unique_ptr<VideoFrameExtractor> frameExtractor;
    std::atomic<double> presentationDelaySeconds { 0.0 };
    std::atomic<bool> videoFramesWanted { false };   // the message thread has asked for pictures

    JUCE_DECLARE_NON_COPYABLE (NativeMediaPlayer_Apple)
};
