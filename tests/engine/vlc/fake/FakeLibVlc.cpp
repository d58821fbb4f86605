// A stand-in for libVLC's player functions: one instance, one player, no decoding. Its
// pause toggles between playing and paused as libVLC 3's does.

#include "FakeVlcState.h"

#include <cstdlib>
#include <cstring>

namespace
{
    // Whatever the functions below keep goes into this one record, whichever player or instance
    // they are given. A test starts afresh by assigning a new FakeVlcState to it.
    FakeVlcState fake;
    // Only the addresses matter: they serve as non-null handles, and nothing here reads through
    // them.
    int instanceToken = 0, playerToken = 0, mediaToken = 0;

    void record (char c)
    {
        // Stops at 255 characters so that the last byte stays zero and calls can be read as a
        // string; later calls are left out of the order.
        if (fake.numCalls < (int) sizeof (fake.calls) - 1)
            fake.calls[fake.numCalls++] = c;
    }

    void copy (char* dest, size_t size, const char* text)
    {
        // strncpy adds no zero when the text fills the space, so the last byte is set by hand. A
        // null text becomes empty, as when the environment variable below is not set.
        std::strncpy (dest, text != nullptr ? text : "", size - 1);
        dest[size - 1] = 0;
    }
}

extern "C"
{
__attribute__ ((visibility ("default"))) FakeVlcState* fakevlc_state() { return &fake; }

libvlc_instance_t* libvlc_new (int argc, const char* const* argv)
{
    // argc keeps the true count even when more than 16 arguments come; each stored argument is cut
    // at 63 characters.
    fake.argc = argc;

    for (int i = 0; i < argc && i < 16; ++i)
        copy (fake.args[i], sizeof (fake.args[i]), argv[i]);

    // The variable is read at this moment, so a test can tell whether it was set before libVLC was
    // started.
    copy (fake.pluginPathAtNew, sizeof (fake.pluginPathAtNew), std::getenv ("VLC_PLUGIN_PATH"));
    return reinterpret_cast<libvlc_instance_t*> (&instanceToken);
}

void libvlc_release (libvlc_instance_t*) {}

libvlc_media_player_t* libvlc_media_player_new (libvlc_instance_t*)
{
    return reinterpret_cast<libvlc_media_player_t*> (&playerToken);
}

void libvlc_media_player_release (libvlc_media_player_t*) {}

int libvlc_media_player_play (libvlc_media_player_t*)
{
    ++fake.playCalls;
    record ('p');
    fake.state = libvlc_Playing;
    return 0;
}

void libvlc_media_player_pause (libvlc_media_player_t*)
{
    ++fake.pauseCalls;
    record ('z');

    // Any other state stays as it is, so a pause after a stop is counted but starts nothing.
    if (fake.state == libvlc_Playing)
        fake.state = libvlc_Paused;
    else if (fake.state == libvlc_Paused)
        fake.state = libvlc_Playing;
}

void libvlc_media_player_stop (libvlc_media_player_t*)
{
    ++fake.stopCalls;
    record ('s');
    fake.state = libvlc_Stopped;
}

int libvlc_media_player_is_playing (libvlc_media_player_t*) { return fake.state == libvlc_Playing ? 1 : 0; }
libvlc_state_t libvlc_media_player_get_state (libvlc_media_player_t*) { return (libvlc_state_t) fake.state; }
float libvlc_media_player_get_position (libvlc_media_player_t*) { return fake.lastPosition; }

void libvlc_media_player_set_position (libvlc_media_player_t*, float position)
{
    ++fake.positionCalls;
    fake.lastPosition = position;
}

libvlc_time_t libvlc_media_player_get_time (libvlc_media_player_t*) { return fake.time; }

void libvlc_media_player_set_time (libvlc_media_player_t*, libvlc_time_t time)
{
    record ('t');
    // fake.time is left alone, so get_time goes on answering what the test put there.
    fake.lastSetTime = time;
}

// The length does not fit in 32 bits, so a caller that narrows it gets a different number.
libvlc_time_t libvlc_media_player_get_length (libvlc_media_player_t*) { return fake.hasMedia ? 123456789012LL : -1; }

int libvlc_media_player_set_rate (libvlc_media_player_t*, float rate)
{
    ++fake.rateCalls;
    fake.lastRate = rate;
    return 0;
}

void libvlc_media_player_set_media (libvlc_media_player_t*, libvlc_media_t* media)
{
    ++fake.setMediaCalls;
    fake.hasMedia = media != nullptr;
}

void libvlc_media_player_set_xwindow (libvlc_media_player_t*, uint32_t window)
{
    ++fake.xwindowCalls;
    fake.lastXWindow = window;
}

libvlc_media_t* libvlc_media_new_location (libvlc_instance_t*, const char* location)
{
    // Any location gives a handle, whether or not a file exists there.
    copy (fake.lastLocation, sizeof (fake.lastLocation), location);
    return reinterpret_cast<libvlc_media_t*> (&mediaToken);
}

void libvlc_media_release (libvlc_media_t*) {}

void libvlc_media_add_option (libvlc_media_t*, const char* option)
{
    copy (fake.lastMediaOption, sizeof (fake.lastMediaOption), option);
}

void libvlc_audio_set_callbacks (libvlc_media_player_t*, libvlc_audio_play_cb play, libvlc_audio_pause_cb pause,
                                 libvlc_audio_resume_cb resume, libvlc_audio_flush_cb flush, libvlc_audio_drain_cb drain,
                                 void* opaque)
{
    // The callbacks are only stored, and nothing here calls them: a test plays libVLC's part by
    // calling them with opaque.
    fake.play = play;
    fake.pause = pause;
    fake.resume = resume;
    fake.flush = flush;
    fake.drain = drain;
    fake.opaque = opaque;
}

void libvlc_audio_set_format_callbacks (libvlc_media_player_t*, libvlc_audio_setup_cb setup, libvlc_audio_cleanup_cb cleanup)
{
    fake.setup = setup;
    fake.cleanup = cleanup;
}

int64_t libvlc_clock() { return fake.clock; }
}
