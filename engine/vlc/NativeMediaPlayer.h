#pragma once

#include "NativeMediaPlayer_VLC.h"

// The vlc form's media player.
using NativeMediaPlayer = NativeMediaPlayer_VLC;
