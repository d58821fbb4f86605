/*
 * Tests a file's extension against the shared pattern list.
 */
#include "MediaFormats.h"

bool MediaFormats::isSupported (const juce::File& file)
{
    // hasFileExtension takes a list: "*.mp3;*.wav" becomes ".mp3;.wav".
    return file.hasFileExtension (juce::String (filePatterns).removeCharacters ("*"));
}
