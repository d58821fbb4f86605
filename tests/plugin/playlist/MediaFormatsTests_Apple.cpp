/*
 * Runs a table of paths through MediaFormats::isSupported, then counts the entries of the
 * semicolon-separated pattern list.
 */
#include "MediaFormats.h"

#include <gtest/gtest.h>

// The apple form's media names: 13 patterns, aifc and caf among them.

TEST (MediaFormats, NameDecides)
{
    struct Case { const char* name; bool supported; };

    // Only the last extension counts, in either case: x.tar.mp3 passes, a.mp3.txt fails, a bare
    // mp3 has none.
    for (auto c : { Case { "/m/SONG.MP3", true }, Case { "/m/x.tar.mp3", true }, Case { "/m/mp3", false },
                    Case { "/m/a.txt", false }, Case { "/m/clip.MoV", true }, Case { "/m/a.aifc", true },
                    Case { "/m/a.mp3.txt", false }, Case { "/m/.ogg", true }, Case { "/m/a.mp4v", false } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (MediaFormats::isSupported (juce::File (c.name)), c.supported);
    }

    EXPECT_EQ (juce::StringArray::fromTokens (MediaFormats::filePatterns, ";", {}).size(), 13);
}
