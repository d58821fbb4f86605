/*
 * Checks that text with characters stored as surrogate pairs comes back whole from JUCE's JSON
 * writer and parser when it is read through JsonStrings, and that other text is left as it is.
 */
#include "JsonStrings.h"

#include <gtest/gtest.h>

namespace
{
    juce::String roundTrip (const juce::String& text)
    {
        auto* object = new juce::DynamicObject();
        // The var holds the reference-counted object, so the object is freed when this function
        // returns.
        juce::var holder (object);
        object->setProperty ("path", text);
        return JsonStrings::getText (juce::JSON::parse (juce::JSON::toString (holder, true)), "path");
    }
}

TEST (JsonStrings, CharactersBeyondTheBasicPlaneSurviveAJuceRoundTrip)
{
    // JSON escapes U+1F3B5 as the halves d83c and dfb5: 0x1f3b5 - 0x10000 is 0xf3b5, whose upper
    // bits give 0x3c and whose lower ten give 0x3b5.
    const auto music = juce::String::charToString ((juce::juce_wchar) 0x1f3b5);
    const auto path = "/media/" + music + " set/" + juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9")) + music + ".wav";

    // Without joining, JUCE's parser leaves two separate halves behind.
    ASSERT_NE (juce::JSON::parse (juce::JSON::toString (juce::var (path))).toString(), path);
    EXPECT_EQ (roundTrip (path), path);
}

TEST (JsonStrings, TextWithoutPairsIsUnchanged)
{
    for (auto* text : { "", "/plain/path.wav", "quote\" back\\slash" })
        EXPECT_EQ (JsonStrings::joinSurrogatePairs (text), juce::String (text));

    // A lone half has nothing to join with and stays.
    const auto lone = juce::String::charToString ((juce::juce_wchar) 0xd83c) + "x";
    EXPECT_EQ (JsonStrings::joinSurrogatePairs (lone), lone);
}
