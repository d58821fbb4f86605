#pragma once

#include "AssetPlayer.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>

// Keeps a muted video player in step with the audio clock and hands out its current
// picture. Runs on the message thread.
class VideoFrameExtractor
{
public:
    explicit VideoFrameExtractor (const juce::String& path);

    // Drives a given player on a given host clock.
    VideoFrameExtractor (std::unique_ptr<VideoPlayer> player, const HostClock& clock);

    ~VideoFrameExtractor();

    juce::Image getFrame (double audioTime, bool playing, float rate);
    void followAudio (double audioTime, bool playing, float rate);

    static juce::Image toImage (const PixelBuffer& buffer);

    std::unique_ptr<VideoPlayer> avPlayer;   // its item's status stands for the player item
    VideoPlayerOutput* videoOutput = nullptr;
    juce::Image lastFrame;
    double lastSeekHostTime = 0.0;

private:
    const HostClock& hostClock;

    JUCE_DECLARE_NON_COPYABLE (VideoFrameExtractor)
};
