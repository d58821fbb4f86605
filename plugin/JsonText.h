#pragma once

#include <juce_core/juce_core.h>

// JSON pieces written the way JUCE's JSON writer lays them out, with numbers of at most
// 15 decimal places (JUCE 7's writer ignores its decimal-places argument).
namespace JsonText
{
    // A finite double as JUCE prints it, limited to 15 decimals; "null" otherwise.
    juce::String number (double value);

    // A JSON string literal with JUCE's escaping, quotes included.
    juce::String string (const juce::String& text);
}
