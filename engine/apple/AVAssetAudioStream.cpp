#include "AVAssetAudioStream.h"

// PLACEHOLDER (being replaced)
AVAssetAudioStream::AVAssetAudioStream() = default;
AVAssetAudioStream::~AVAssetAudioStream() = default;
bool AVAssetAudioStream::open (const juce::String&, double rate) { sampleRate = rate; return false; }
int AVAssetAudioStream::read (float*, float*, int) { return 0; }
bool AVAssetAudioStream::seek (double) { return false; }
