#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace JsonStrings
{
    // JUCE's JSON writer escapes a character beyond the basic plane as a surrogate pair
    // ("\ud83c\udfb5"), but its parser decodes the two halves one by one. This joins such
    // halves back into the one character they encode; everything else is left as it is.
    inline juce::String joinSurrogatePairs (const juce::String& text)
    {
        auto isHigh = [] (juce::juce_wchar c) { return c >= 0xd800 && c <= 0xdbff; };
        auto isLow  = [] (juce::juce_wchar c) { return c >= 0xdc00 && c <= 0xdfff; };

        bool hasHalves = false;

        for (auto p = text.getCharPointer(); ! p.isEmpty() && ! hasHalves;)
            hasHalves = isHigh (p.getAndAdvance());

        if (! hasHalves)
            return text;

        std::vector<juce::juce_wchar> joined;
        joined.reserve ((size_t) text.length() + 1);

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            auto c = p.getAndAdvance();

            if (isHigh (c) && isLow (*p))
                c = 0x10000 + ((c - 0xd800) << 10) + (p.getAndAdvance() - 0xdc00);

            joined.push_back (c);
        }

        joined.push_back (0);
        return juce::String (juce::CharPointer_UTF32 (joined.data()));
    }

    // Deepest nesting of arrays and objects in JSON text, strings skipped; stops counting
    // once the limit is passed. JUCE's parser recurses once per level, so text nested
    // deeper than a caller's limit is refused before it is parsed. Byte by byte: the
    // characters looked for are ASCII, no byte of a longer UTF-8 sequence equals one,
    // and a damaged sequence cannot carry the walk past the terminating zero.
    inline int nestingDepth (const juce::String& text, int limit)
    {
        int depth = 0, deepest = 0;
        bool inString = false, escaped = false;

        for (const char* p = text.toRawUTF8(); *p != 0; ++p)
        {
            const char c = *p;

            if (inString)
            {
                if (escaped)           escaped = false;
                else if (c == '\\')   escaped = true;
                else if (c == '"')     inString = false;
                continue;
            }

            if (c == '"')
                inString = true;
            else if (c == '[' || c == '{')
            {
                deepest = juce::jmax (deepest, ++depth);

                if (deepest > limit)
                    return deepest;
            }
            else if (c == ']' || c == '}')
                --depth;
        }

        return deepest;
    }

    // A property of a parsed JSON object as text, with surrogate pairs joined.
    inline juce::String getText (const juce::var& object, const juce::Identifier& key)
    {
        return joinSurrogatePairs (object.getProperty (key, {}).toString());
    }
}
