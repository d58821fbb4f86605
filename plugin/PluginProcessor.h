/*
 * Declares the object that a host drives for one plug-in instance. The engine and the settings are
 * public members, so an editor given the processor can reach both directly.
 */
#pragma once

#include "AudioEngine.h"
#include "IOSettingsManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

class MarovaneAudioProcessor : public juce::AudioProcessor
{
public:
    MarovaneAudioProcessor();
    ~MarovaneAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /* Its onStateChanged callback holds a pointer to this processor, which stays valid because the
       engine is a member and cannot outlive it. */
    AudioEngine audioEngine;
    /* Not part of the project: the two state methods never touch it. Constructing it reads no
       file; that takes a call to loadSettings. */
    IOSettingsManager ioSettings;

private:
    void repaintEditor();

    /* Supplies masterReference, which the constructor creates early and the destructor clears. */
    JUCE_DECLARE_WEAK_REFERENCEABLE (MarovaneAudioProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarovaneAudioProcessor)
};
