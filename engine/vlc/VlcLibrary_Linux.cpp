// The libVLC files through the dynamic loader, the plug-in path through the environment.

#include "VlcLibrary.h"

#include <dlfcn.h>
#include <cstdlib>

const char* const VlcLibrary::coreFileName = "libvlccore.9";
const char* const VlcLibrary::vlcFileName = "libvlc.5";

namespace
{
    void* openLibrary (const juce::File& file)
    {
        if (! file.existsAsFile())
            return nullptr;

        // RTLD_NOW makes an unresolved symbol fail here and not at some later call. RTLD_GLOBAL
        // lets libraries loaded afterwards resolve against this one, which is why load opens the
        // core first.
        return dlopen (file.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_GLOBAL);
    }

    // Function is deduced from the member passed in, so the cast takes the type that libVLC's own
    // header declares. A name that is not found leaves the member null.
    template <typename Function>
    bool lookUp (void* library, const char* name, Function& function)
    {
        function = reinterpret_cast<Function> (dlsym (library, name));
        return function != nullptr;
    }
}

bool VlcLibrary::load (const juce::File& folder)
{
    if (openLibrary (folder.getChildFile (coreFileName)) == nullptr)
        return false;

    void* vlc = openLibrary (folder.getChildFile (vlcFileName));

    if (vlc == nullptr)
        return false;

    // The chain stops at the first name that is not found, and the members after it keep their
    // null. After a false result the table may be partly filled, so no member can be counted on.
    return lookUp (vlc, "libvlc_new", newInstance)
        && lookUp (vlc, "libvlc_release", release)
        && lookUp (vlc, "libvlc_media_player_new", playerNew)
        && lookUp (vlc, "libvlc_media_player_release", playerRelease)
        && lookUp (vlc, "libvlc_media_player_play", play)
        && lookUp (vlc, "libvlc_media_player_pause", pause)
        && lookUp (vlc, "libvlc_media_player_stop", stop)
        && lookUp (vlc, "libvlc_media_player_is_playing", isPlaying)
        && lookUp (vlc, "libvlc_media_player_get_state", getState)
        && lookUp (vlc, "libvlc_media_player_get_position", getPosition)
        && lookUp (vlc, "libvlc_media_player_set_position", setPosition)
        && lookUp (vlc, "libvlc_media_player_get_time", getTime)
        && lookUp (vlc, "libvlc_media_player_set_time", setTime)
        && lookUp (vlc, "libvlc_media_player_get_length", getLength)
        && lookUp (vlc, "libvlc_media_player_set_rate", setRate)
        && lookUp (vlc, "libvlc_media_player_set_media", setMedia)
        && lookUp (vlc, "libvlc_media_player_set_xwindow", setXWindow)
        && lookUp (vlc, "libvlc_media_new_location", mediaNewLocation)
        && lookUp (vlc, "libvlc_media_release", mediaRelease)
        && lookUp (vlc, "libvlc_media_add_option", mediaAddOption)
        && lookUp (vlc, "libvlc_audio_set_callbacks", setAudioCallbacks)
        && lookUp (vlc, "libvlc_audio_set_format_callbacks", setAudioFormatCallbacks)
        && lookUp (vlc, "libvlc_clock", clock);
}

void VlcLibrary::setPluginPath (const juce::File& folder)
{
    // The 1 replaces a value already in the environment. The variable belongs to the whole
    // process, so other users of libVLC in it see the change too.
    setenv ("VLC_PLUGIN_PATH", folder.getFullPathName().toRawUTF8(), 1);
}

// The handle is never dereferenced: its low 32 bits are the result, and a null handle gives 0.
uint32_t VlcLibrary::windowId (void* nativeHandle) noexcept
{
    // An X11 window id travels as the handle's value.
    return (uint32_t) reinterpret_cast<uintptr_t> (nativeHandle);
}
