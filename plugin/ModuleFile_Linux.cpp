// The plug-in's own module file through the dynamic loader.

#include "ModuleFile.h"
#include "AppLogger.h"

#include <dlfcn.h>

juce::File ownModuleFile()
{
    // Its address lies inside this module's own image, which is what dladdr looks up; a stack or
    // heap address would belong to no module.
    static const int anchor = 0;
    Dl_info info {};

    if (dladdr (&anchor, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == 0)
        return {};

    // The loader may report a relative name. getChildFile resolves that against the working
    // directory and takes an absolute path as it is.
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::CharPointer_UTF8 (info.dli_fname));
}

juce::File firstExistingEngine (const juce::Array<juce::File>& candidates)
{
    for (const auto& candidate : candidates)
    {
        if (candidate.existsAsFile())
            return candidate;

        AppLogger::getInstance().log (AppLogger::Level::warn, "AudioEngine: no engine at " + candidate.getFullPathName());
    }

    return {};
}
