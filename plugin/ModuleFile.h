#pragma once

#include <juce_core/juce_core.h>

// The file of the loaded module that holds the plug-in's code (its .so inside the VST3
// bundle, or a .clap file), or an empty file when the loader does not tell.
juce::File ownModuleFile();

// The first of the candidates that exists as a file; a warning is logged for each one
// tried before it. An empty file when none exists.
juce::File firstExistingEngine (const juce::Array<juce::File>& candidates);
