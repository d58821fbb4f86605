#pragma once

#include "PlaylistItem.h"

#include <vector>

// Reads the text of a playlist file into playlist entries.
namespace PlaylistFileReader
{
    // Texts nested deeper than this are refused as unparsable.
    constexpr int maxNesting = 64;

    enum class Result
    {
        notAPlaylist,   // not a JSON object (or too deeply nested to parse)
        noTracks,       // an object without a "tracks" array
        read            // `items` holds every entry whose media file exists
    };

    // Entries whose "path" is not an absolute path of an existing file are counted in
    // `missing` and left out; other array members that are no objects are skipped.
    Result read (const juce::String& text, std::vector<PlaylistItem>& items, int& missing);
}
