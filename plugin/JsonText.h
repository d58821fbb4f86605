#pragma once

#include <juce_core/juce_core.h>

// JSON pieces written the way JUCE's JSON writer lays them out, with numbers of at most
// 15 decimal places (JUCE 7's writer ignores its decimal-places argument).
namespace JsonText
{
    // A finite double as JUCE prints it, limited to 15 decimals; "null" otherwise.
    juce::String number (double value);

    // A JSON string literal, quotes included: quotes, backslashes and control characters
    // escaped as JUCE escapes them, every other character left as it is (UTF-8 once the
    // text is stored), so a letter beyond ASCII costs its UTF-8 bytes and no more.
    juce::String string (const juce::String& text);
}
