// Finding the engine beside the plug-in's own module file (the .so inside the VST3
// bundle's Contents/x86_64-linux, or a .clap file), from the path of the loaded shared
// object; JUCE's idea of the current application file is the second candidate.

#include "AudioEngine.h"
#include "AppLogger.h"

#include <dlfcn.h>

namespace
{
    const char* const engineFileName = "MarovaneEngine";

    // The file of the shared object that holds this code, or an empty file.
    juce::File ownModuleFile()
    {
        static const int anchor = 0;
        Dl_info info {};

        if (dladdr (&anchor, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == 0)
            return {};

        return juce::File::getCurrentWorkingDirectory().getChildFile (juce::CharPointer_UTF8 (info.dli_fname));
    }
}

juce::File AudioEngine::findEngineExecutable() const
{
    juce::Array<juce::File> candidates;

    const auto module = ownModuleFile();

    if (module != juce::File())
        candidates.add (module.getSiblingFile (engineFileName));

    candidates.add (juce::File::getSpecialLocation (juce::File::currentApplicationFile).getSiblingFile (engineFileName));

    for (const auto& candidate : candidates)
    {
        if (candidate.existsAsFile())
            return candidate;

        AppLogger::getInstance().log (AppLogger::Level::warn, "AudioEngine: no engine at " + candidate.getFullPathName());
    }

    return {};
}

// Every launch starts the engine directly, as our child.
bool AudioEngine::launchesThroughOpener() const noexcept
{
    return false;
}
