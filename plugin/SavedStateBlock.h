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

    // The deepest element nesting of an XML text, counted without parsing it; counting
    // stops once it passes `limit`. A text with a document type declaration (whose
    // entities could expand into elements) counts as deeper than `limit`.
    int nestingDepth (const char* text, size_t numBytes, int limit);

    // The state inside a host's block: a "LumerockState" or "MarovaneState" document,
    // or null for anything else (not a wrapper, not XML, nested too deeply, another tag).
    std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes);
}
