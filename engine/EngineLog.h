#pragma once

#include <juce_core/juce_core.h>

// Appends one line, "[local time] message", to the log that every engine process
// shares. Callable from any thread; fails silently.
void logEngine (const juce::String& message);

// Where the engine log lives: "Marovane"/"Logs"/"Marovane_Engine_Log.txt" in the
// user's application-data folder.
juce::File getEngineLogFile();
