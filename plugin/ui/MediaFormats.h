#pragma once

#include <juce_core/juce_core.h>

// Which files count as media: the chooser filter, the folder-scan wildcard and the
// name test all use the same pattern list.
struct MediaFormats
{
    static const char* const filePatterns;

    // True when the file's name ends, ignoring case, in one of the patterns' extensions.
    static bool isSupported (const juce::File& file);
};
