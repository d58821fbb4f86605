// Form for systems without flock: no claim is taken, and no session file is ever
// taken for abandoned.

#include "SessionFileClaim.h"

int claimSessionFile (const juce::File&)                                      { return -1; }
void releaseSessionFileClaim (int)                                            {}
SessionFileIdentity identifySessionFile (const juce::File&)                   { return {}; }
bool removeAbandonedSessionFile (const juce::File&, const SessionFileIdentity&) { return false; }
