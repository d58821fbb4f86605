/*
 * Defines the pattern list, with aifc and caf; a program can link only one such definition.
 */
#include "MediaFormats.h"

const char* const MediaFormats::filePatterns =
    "*.mp3;*.wav;*.aif;*.aiff;*.aifc;*.caf;*.flac;*.ogg;*.m4a;*.aac;*.mp4;*.m4v;*.mov";
