#pragma once

#include <vlc/vlc.h>

#include <juce_core/juce_core.h>

// The libVLC functions the player calls, looked up in the libVLC files that sit in one
// folder. The engine does not link libVLC: without those files there is no libVLC.
struct VlcLibrary
{
    decltype (&libvlc_new) newInstance = nullptr;
    decltype (&libvlc_release) release = nullptr;
    decltype (&libvlc_media_player_new) playerNew = nullptr;
    decltype (&libvlc_media_player_release) playerRelease = nullptr;
    decltype (&libvlc_media_player_play) play = nullptr;
    decltype (&libvlc_media_player_pause) pause = nullptr;
    decltype (&libvlc_media_player_stop) stop = nullptr;
    decltype (&libvlc_media_player_is_playing) isPlaying = nullptr;
    decltype (&libvlc_media_player_get_state) getState = nullptr;
    decltype (&libvlc_media_player_get_position) getPosition = nullptr;
    decltype (&libvlc_media_player_set_position) setPosition = nullptr;
    decltype (&libvlc_media_player_get_time) getTime = nullptr;
    decltype (&libvlc_media_player_set_time) setTime = nullptr;
    decltype (&libvlc_media_player_get_length) getLength = nullptr;
    decltype (&libvlc_media_player_set_rate) setRate = nullptr;
    decltype (&libvlc_media_player_set_media) setMedia = nullptr;
    decltype (&libvlc_media_player_set_xwindow) setXWindow = nullptr;
    decltype (&libvlc_media_new_location) mediaNewLocation = nullptr;
    decltype (&libvlc_media_release) mediaRelease = nullptr;
    decltype (&libvlc_media_add_option) mediaAddOption = nullptr;
    decltype (&libvlc_audio_set_callbacks) setAudioCallbacks = nullptr;
    decltype (&libvlc_audio_set_format_callbacks) setAudioFormatCallbacks = nullptr;
    decltype (&libvlc_clock) clock = nullptr;

    // The names of libVLC's two files (libvlccore.so.9 and libvlc.so.5) in the engine's
    // folder: named unlike shared libraries, so that a host scanning its plug-in folders
    // for them passes these by.
    static const char* const coreFileName;
    static const char* const vlcFileName;

    // Loads coreFileName, then vlcFileName from the folder, by their full paths,
    // stopping at the first that is missing or does not load, and looks up every
    // function; false when any of that fails. Nothing is logged; the libraries stay
    // loaded until the process ends.
    bool load (const juce::File& folder);

    // Hands libVLC a folder of its plug-ins, for the instances made after the call.
    static void setPluginPath (const juce::File& folder);

    // The window system's id of a native window handle, as libVLC draws into it.
    static uint32_t windowId (void* nativeHandle) noexcept;
};
