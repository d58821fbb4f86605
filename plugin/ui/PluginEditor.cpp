/*
 * Builds a MainComponent on the processor's audioEngine and ioSettings, fits it to the window in
 * resized(), and frees it before the rest of the editor.
 */
#include "PluginEditor.h"
#include "../PluginProcessor.h"

MarovaneProcessorEditor::MarovaneProcessorEditor (MarovaneAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    mainComponent = std::make_unique<MainComponent> (processor.audioEngine, processor.ioSettings);
    addAndMakeVisible (*mainComponent);

    setResizable (true, true);
    setResizeLimits (800, 500, 1920, 1080);
    // Calls resized(), so it comes after mainComponent exists and gives it its first layout.
    setSize (1000, 700);
}

MarovaneProcessorEditor::~MarovaneProcessorEditor()
{
    mainComponent.reset();
}

void MarovaneProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff202020));
}

void MarovaneProcessorEditor::resized()
{
    if (mainComponent != nullptr)
        mainComponent->setBounds (getLocalBounds());
}
