/*
 * Turns the C strings and version numbers of a CLAP module into JUCE strings; a null pointer reads
 * as empty text, so quoted() gives a bare pair of quotes for it.
 */
#pragma once

#include "ClapAbi.h"

#include <juce_core/juce_core.h>

// How the host writes what a CLAP module says about itself.
namespace ClapHosting
{
inline juce::String versionText (const clap_version& v)
{
    return juce::String (v.major) + "." + juce::String (v.minor) + "." + juce::String (v.revision);
}

inline juce::String text (const char* s)
{
    return s != nullptr ? juce::String (juce::CharPointer_UTF8 (s)) : juce::String();
}

inline juce::String quoted (const char* s)
{
    return "\"" + text (s) + "\"";
}

inline juce::String featureList (const clap_plugin_descriptor& d)
{
    juce::StringArray list;

    // The array ends at a null entry; a null array gives an empty string.
    for (auto* f = d.features; f != nullptr && *f != nullptr; ++f)
        list.add (text (*f));

    return list.joinIntoString ("|");
}
} // namespace ClapHosting
