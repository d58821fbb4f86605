#pragma once

// What the stand-in libVLC (FakeLibVlc.cpp, built as libvlc.5) records and answers;
// tests reach it through the exported fakevlc_state().

#include <vlc/vlc.h>

#include <cstdint>

struct FakeVlcState
{
    int state = libvlc_NothingSpecial;   // libvlc_state_t of the one media player
    int playCalls = 0, pauseCalls = 0, stopCalls = 0;
    int rateCalls = 0, positionCalls = 0, setMediaCalls = 0, xwindowCalls = 0;
    float lastRate = 0.0f, lastPosition = 0.0f;
    int64_t time = 0, lastSetTime = -1;   // what get_time answers, what set_time was given
    uint32_t lastXWindow = 0;
    bool hasMedia = false;
    char lastLocation[4096] {};
    char lastMediaOption[256] {};

    int argc = 0;
    char args[16][64] {};
    char pluginPathAtNew[4096] {};

    int64_t clock = 0;   // what libvlc_clock answers (microseconds)

    libvlc_audio_play_cb play = nullptr;
    libvlc_audio_flush_cb flush = nullptr;
    libvlc_audio_pause_cb pause = nullptr;
    libvlc_audio_resume_cb resume = nullptr;
    libvlc_audio_drain_cb drain = nullptr;
    libvlc_audio_setup_cb setup = nullptr;
    libvlc_audio_cleanup_cb cleanup = nullptr;
    void* opaque = nullptr;

    // The order of the transport calls: 'p' play, 'z' pause, 's' stop, 't' set_time.
    char calls[256] {};
    int numCalls = 0;
};

extern "C" FakeVlcState* fakevlc_state();
