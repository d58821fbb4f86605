#pragma once

#include "NativeMediaPlayer_Apple.h"

// The apple form's media player.
using NativeMediaPlayer = NativeMediaPlayer_Apple;
