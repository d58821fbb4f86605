// Form for systems whose temporary folder belongs to the user alone (Windows): the
// file is written with JUCE.

#include "OwnerOnlyFile.h"

bool createOwnerOnlyZeroFile (const juce::File& file, size_t numBytes)
{
    if (file.exists())
        return false;

    juce::MemoryBlock zeros (numBytes, true);

    if (file.replaceWithData (zeros.getData(), zeros.getSize()))
        return true;

    file.deleteFile();
    return false;
}
