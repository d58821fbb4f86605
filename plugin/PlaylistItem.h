#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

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

    // The highest gain the track banner's slider sets (+22 dB, its value 2).
    static float maxVolume() noexcept { return std::pow (10.0f, ((2.0f * 0.5f - 0.5f) * 44.0f) * 0.05f); }

    // A gain read from a saved state or a playlist file, brought into the range the
    // banner's slider can set: 0 to maxVolume; values inside are kept, and a value that
    // is no finite number reads as the default 1.
    static float volumeFromStored (double v) noexcept
    {
        if (! std::isfinite (v))
            return 1.0f;

        return v <= 0.0 ? 0.0f : (v >= (double) maxVolume() ? maxVolume() : (float) v);
    }
};
