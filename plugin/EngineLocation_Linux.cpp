// Finding the engine inside the plug-in's own bundle, from the path of the loaded
// shared object: Marovane2.vst3/Contents/x86_64-linux/Marovane2.so.

#include "AudioEngine.h"
#include "ModuleFile.h"

juce::File AudioEngine::findEngineExecutable() const
{
    const auto self = ownModuleFile();

    if (self == juce::File())
        return {};

    const auto contents = self.getParentDirectory().getParentDirectory();

    return firstExistingEngine ({ contents.getChildFile ("Resources").getChildFile ("MarovaneEngine"),
                                  contents.getChildFile ("Helpers").getChildFile ("MarovaneEngine") });
}

// The last launch of a row goes through the opener.
bool AudioEngine::launchesThroughOpener() const noexcept
{
    return launchAttempts == maxLaunchesInARow;
}
