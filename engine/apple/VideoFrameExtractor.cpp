#include "VideoFrameExtractor.h"

// PLACEHOLDER (being replaced)
VideoFrameExtractor::VideoFrameExtractor (const juce::String&) {}
VideoFrameExtractor::~VideoFrameExtractor() = default;
juce::Image VideoFrameExtractor::getFrame (double, bool, float) { return lastFrame; }
void VideoFrameExtractor::followAudio (double, bool, float) {}
