#pragma once

#include <juce_core/juce_core.h>

// One playlist entry.
struct PlaylistItem
{
    juce::String path;
    juce::String title;
    float volume = 1.0f;       // linear gain, applied by the engine
    int pitch = 0;             // semitones, applied by the plug-in
    float speed = 1.0f;        // rate factor, applied by the engine
    int delay = 0;             // seconds Auto-Play waits after this track
    bool xfade = false;
    bool controlsVisible = false;  // not saved

    bool operator== (const PlaylistItem& other) const noexcept
    {
        return path == other.path && title == other.title && volume == other.volume
            && pitch == other.pitch && speed == other.speed && delay == other.delay
            && xfade == other.xfade && controlsVisible == other.controlsVisible;
    }

    bool operator!= (const PlaylistItem& other) const noexcept { return ! operator== (other); }
};
