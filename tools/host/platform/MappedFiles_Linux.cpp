// Linux: the files this process has mapped, from /proc/self/maps.

#include "platform/Platform.h"

juce::Array<juce::File> listFilesMappedHere()
{
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/self/maps").loadFileAsString());

    juce::Array<juce::File> result;

    for (const auto& line : lines)
    {
        // address perms offset device inode path; the path starts at the first '/'.
        const auto path = line.fromFirstOccurrenceOf (" /", true, false).trim();

        if (path.startsWithChar ('/') && ! path.endsWith (" (deleted)"))
            result.addIfNotAlreadyThere (juce::File (path));
    }

    return result;
}
