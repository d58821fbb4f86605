#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The VST3 side of the host: JUCE's own VST3 hosting code finds and instantiates the
// bundle's plug-in; the state block is converted to and from the form that code stores.
namespace Vst3Hosting
{
// The first plug-in type in the bundle; false when it holds none.
bool findPlugin (const juce::File& bundle, juce::PluginDescription& description);

class Loader
{
public:
    Loader();

    std::unique_ptr<juce::AudioPluginInstance> createInstance (const juce::PluginDescription& description, double rate,
                                                               int block, juce::String& error);

private:
    juce::AudioPluginFormatManager formats;
};

// The plug-in's own state block travels inside the VST3 component state that JUCE's
// host stores as "VST3PluginState"; these two convert between the two forms.
juce::MemoryBlock wrapForHost (const juce::MemoryBlock& pluginState);
juce::MemoryBlock unwrapFromHost (const juce::MemoryBlock& hostState);
} // namespace Vst3Hosting

// The factory's vendor and its classes ("CLASS cid=... category=... name=..." lines),
// read straight from the module (Vst3Classes_Linux.cpp).
juce::StringArray describeVst3Classes (const juce::File& bundle);
