// Finding the engine inside the plug-in's own bundle, from the path of the loaded
// shared object: Marovane2.vst3/Contents/x86_64-linux/Marovane2.so.

#include "AudioEngine.h"
#include "AppLogger.h"

#include <dlfcn.h>

juce::File AudioEngine::findEngineExecutable() const
{
    static const int dummyAnchor = 0;

    Dl_info info {};

    if (dladdr (&dummyAnchor, &info) == 0 || info.dli_fname == nullptr)
        return {};

    const juce::File self (juce::File::getCurrentWorkingDirectory().getChildFile (juce::CharPointer_UTF8 (info.dli_fname)));
    const auto contents = self.getParentDirectory().getParentDirectory();

    const juce::File candidates[] = { contents.getChildFile ("Resources").getChildFile ("MarovaneEngine"),
                                      contents.getChildFile ("Helpers").getChildFile ("MarovaneEngine") };

    for (const auto& candidate : candidates)
    {
        if (candidate.existsAsFile())
            return candidate;

        AppLogger::getInstance().log (AppLogger::Level::warn, "AudioEngine: no engine at " + candidate.getFullPathName());
    }

    return {};
}

// The last launch of a row goes through the opener.
bool AudioEngine::launchesThroughOpener() const noexcept
{
    return launchAttempts == maxLaunchesInARow;
}
