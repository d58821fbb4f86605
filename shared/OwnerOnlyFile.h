#pragma once

#include <juce_core/juce_core.h>

// Creates `file`, which must not exist yet, as `numBytes` zero bytes that only the
// current user may read or write. False (and no file left) when that fails.
bool createOwnerOnlyZeroFile (const juce::File& file, size_t numBytes);
