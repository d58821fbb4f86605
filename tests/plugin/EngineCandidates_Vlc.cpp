#include "PluginTestSupport.h"

// Beside the module (here the test program), then beside JUCE's current application
// file, which inside a test program is the same file.
juce::StringArray PluginTest::engineCandidates()
{
    const auto beside = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("MarovaneEngine");
    return { beside.getFullPathName(), beside.getFullPathName() };
}
