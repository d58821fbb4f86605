#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The host's state block around the saved state: JUCE's binary XML wrapper (magic,
// length, the XML text), read without trusting any of it.
namespace SavedStateBlock
{
    // No saved state nests deeper than a few levels; a deeper text is not ours, and
    // JUCE's recursive parser would run out of stack on a very deep one.
    constexpr int maxNesting = 1000;

    // Checks an XML text before JUCE's parser sees it: the deepest element nesting when
    // the text (up to its first zero byte) is plain XML as JUCE's writer makes it, or -1
    // when it is not (comments, processing instructions, CDATA and document type
    // declarations, on which the parser can expand entities into elements or loop for
    // ever, unquoted or unknown entities, broken tags, no closed root element). Counting
    // stops at limit + 1.
    int plainDepth (const char* text, size_t numBytes, int limit);

    // The state inside a host's block: a "LumerockState" or "MarovaneState" document,
    // or null for anything else (not a wrapper, not plain XML, nested more than
    // maxNesting deep, another tag).
    std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes);
}
