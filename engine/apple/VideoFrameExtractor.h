#pragma once

#include <juce_graphics/juce_graphics.h>

// PLACEHOLDER (being replaced): keeps a muted video player in step with the audio clock
// and hands out its current picture.
class VideoFrameExtractor
{
public:
    explicit VideoFrameExtractor (const juce::String& path);
    ~VideoFrameExtractor();

    juce::Image getFrame (double audioTime, bool playing, float rate);
    void followAudio (double audioTime, bool playing, float rate);

    juce::Image lastFrame;
};
