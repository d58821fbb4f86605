#pragma once

#include <functional>

// Starts JUCE's GUI once for the test process (it is shut down after the last test).
// beforeStart runs just before the first start, e.g. to quiet Xlib.
void ensureGui (const std::function<void()>& beforeStart = {});

// Runs the message loop until the condition holds or the time runs out.
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 10000);

// Runs the message loop for a while.
void pumpFor (int milliseconds);
