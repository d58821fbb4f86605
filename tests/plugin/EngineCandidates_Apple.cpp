/*
 * Builds the two engine paths by climbing two levels from the running binary: from
 * Contents/MacOS/name that arrives at Contents.
 */
#include "PluginTestSupport.h"

// Inside the bundle: Contents/Resources, then Contents/Helpers.
juce::StringArray PluginTest::engineCandidates()
{
    const auto contents = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getParentDirectory();
    return { contents.getChildFile ("Resources/MarovaneEngine").getFullPathName(),
             contents.getChildFile ("Helpers/MarovaneEngine").getFullPathName() };
}
