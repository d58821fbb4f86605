#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class MarovaneAudioProcessor;

// Placeholder editor until the real one lands.
class MarovaneProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit MarovaneProcessorEditor (MarovaneAudioProcessor& p);
    ~MarovaneProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    MarovaneAudioProcessor& processor;
};
