// Finding the engine beside the plug-in's own module file (the .so inside the VST3
// bundle's Contents/x86_64-linux, or a .clap file), from the path of the loaded shared
// object; JUCE's idea of the current application file is the second candidate.

#include "AudioEngine.h"
#include "ModuleFile.h"

namespace
{
    const char* const engineFileName = "MarovaneEngine";
}

juce::File AudioEngine::findEngineExecutable() const
{
    juce::Array<juce::File> candidates;

    const auto module = ownModuleFile();

    if (module != juce::File())
        candidates.add (module.getSiblingFile (engineFileName));

    candidates.add (juce::File::getSpecialLocation (juce::File::currentApplicationFile).getSiblingFile (engineFileName));
    return firstExistingEngine (candidates);
}

// Every launch starts the engine directly, as our child.
bool AudioEngine::launchesThroughOpener() const noexcept
{
    return false;
}
