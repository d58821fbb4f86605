/*
 * Declares an editor that refers to its processor and owns the component shown inside it.
 */
#pragma once

#include "MainComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class MarovaneAudioProcessor;

// The editor window the host shows: one MainComponent filling it.
class MarovaneProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit MarovaneProcessorEditor (MarovaneAudioProcessor& p);
    ~MarovaneProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Hides the base class's AudioProcessor& of the same name with the concrete type; the
    // processor must outlive the editor.
    MarovaneAudioProcessor& processor;
    std::unique_ptr<MainComponent> mainComponent;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarovaneProcessorEditor)
};
