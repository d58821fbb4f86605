#pragma once

#include "HostOptions.h"
#include "HostedInstance.h"
#include "clap/ClapHosting.h"
#include "vst3/Vst3Hosting.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The driver both plug-in formats share: finds the plug-in, makes its instances, restores
// their state, runs the audio thread while the message loop runs, then saves, records and
// reports what happened.
class Host
{
public:
    explicit Host (const HostOptions& o) : options (o) {}

    int run();

private:
    ClapHosting::Settings clapSettings() const;
    int createInstances (juce::OwnedArray<HostedInstance>& list);
    bool readStateToRestore (juce::MemoryBlock& pluginState);
    void restoreState (juce::OwnedArray<HostedInstance>& list, const juce::MemoryBlock& pluginState);
    juce::MemoryBlock saveState (HostedInstance& inst);
    void reprepare (HostedInstance& inst, int index);
    int runOnce();
    void cycleEditors (juce::OwnedArray<HostedInstance>& list);

    const HostOptions& options;
    Vst3Hosting::Loader vst3;
    juce::PluginDescription description;
};
