#pragma once

#include <juce_core/juce_core.h>

// Reading files the user names without letting them hang or flood the host: only a
// regular file (links followed) is read, opened without blocking, never more than
// maxBytes of it.
namespace BoundedFileRead
{
    // True for a regular file, after following links; FIFOs, devices, sockets and
    // folders are none.
    bool isRegularFile (const juce::File& file);

    // The file's text (its byte-order mark honoured); false when it is no regular file,
    // is larger than maxBytes or cannot be read.
    bool readText (const juce::File& file, juce::int64 maxBytes, juce::String& text);
}
