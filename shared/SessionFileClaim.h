#pragma once

#include <juce_core/juce_core.h>

// The plug-in holds a shared claim on its session file for as long as it lives, so
// that an engine can tell a plug-in that has stopped beating from one that is gone.
// A claim ends with the plug-in's process, however that ends.

// A claim on the file, or -1 when none could be taken.
int claimSessionFile (const juce::File& file);
void releaseSessionFileClaim (int claim);

// Which file a path names at this moment (device and inode); invalid when none.
struct SessionFileIdentity
{
    juce::int64 device = -1, inode = -1;

    bool isValid() const noexcept { return inode >= 0; }
    bool operator== (const SessionFileIdentity& other) const noexcept { return device == other.device && inode == other.inode; }
};

SessionFileIdentity identifySessionFile (const juce::File& file);

// Deletes the file when it still is `attached` and nobody claims it any more; true
// when it was deleted.
bool removeAbandonedSessionFile (const juce::File& file, const SessionFileIdentity& attached);
