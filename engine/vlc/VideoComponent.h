#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The video window's content in the vlc form: opaque black; libVLC draws the picture
// into the window itself. Its timer is never started.
class VideoComponent : public juce::Component,
                       public juce::Timer
{
public:
    VideoComponent();

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VideoComponent)
};
