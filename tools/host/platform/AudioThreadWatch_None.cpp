// Sanitizer builds: nothing is counted.

#include "platform/AudioThreadWatch.h"

AudioThreadWatch::AudioThreadWatch() noexcept {}
AudioThreadWatch::~AudioThreadWatch() {}
// False tells the constant zeros of counts() apart from a measured zero.
bool AudioThreadWatch::isAvailable() noexcept { return false; }
AudioThreadWatch::Counts AudioThreadWatch::counts() noexcept { return {}; }
