#include "PlaylistFileReader.h"
#include "JsonStrings.h"

#include <cmath>
#include <limits>

namespace
{
    // Converts a value read from a playlist file to int as juce::var does, but without
    // undefined behaviour for numbers outside the int range.
    int toIntClamped (const juce::var& v)
    {
        if (v.isInt() || v.isBool())
            return (int) v;

        const double d = (double) v;

        if (std::isnan (d))
            return 0;

        return (int) juce::jlimit ((double) std::numeric_limits<int>::min(),
                                   (double) std::numeric_limits<int>::max(), d);
    }
}

PlaylistFileReader::Result PlaylistFileReader::read (const juce::String& text, std::vector<PlaylistItem>& items, int& missing)
{
    items.clear();
    missing = 0;

    juce::var parsed;

    if (JsonStrings::nestingDepth (text, maxNesting) <= maxNesting)
        parsed = juce::JSON::parse (text);

    // var counts arrays as objects too; a playlist is a JSON object proper.
    if (parsed.getDynamicObject() == nullptr)
        return Result::notAPlaylist;

    const auto tracks = parsed.getProperty ("tracks", {});

    if (! tracks.isArray())
        return Result::noTracks;

    for (auto& entry : *tracks.getArray())
    {
        if (entry.getDynamicObject() == nullptr)
            continue;

        const auto path = JsonStrings::getText (entry, "path");

        if (! juce::File::isAbsolutePath (path) || ! juce::File (path).existsAsFile())
        {
            ++missing;
            continue;
        }

        PlaylistItem item;
        item.path = path;
        item.title = entry.hasProperty ("title") ? JsonStrings::getText (entry, "title")
                                                 : juce::File (path).getFileNameWithoutExtension();

        // Numbers are limited in double first: "vol" to the banner slider's range,
        // "speed" to 0.1..2.1.
        if (entry.hasProperty ("vol"))
            item.volume = PlaylistItem::volumeFromStored (entry.getProperty ("vol", {}));

        if (entry.hasProperty ("pitch"))
            item.pitch = toIntClamped (entry.getProperty ("pitch", {}));

        if (entry.hasProperty ("speed"))
        {
            const double s = entry.getProperty ("speed", {});

            if (! std::isnan (s))
                item.speed = (float) juce::jlimit (0.1, 2.1, s);
        }

        item.delay = toIntClamped (entry.getProperty ("delay", 0));
        item.xfade = (bool) entry.getProperty ("xfade", false);
        item.controlsVisible = false;
        items.push_back (item);
    }

    return Result::read;
}
