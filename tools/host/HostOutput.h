#pragma once

#include "HostOptions.h"
#include "clap/ClapHosting.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

struct HostedInstance;

// What the host writes (its stdout lines, the errors on stderr, the recorded WAV files, the
// editor's snapshot) and its exit codes; and the message loop it keeps running meanwhile.
enum ExitCode
{
    exitOk = 0,
    exitUsage = 1,
    exitPlugin = 2,
    exitNotReady = 3,
    exitFile = 4,
    exitDisplay = 5
};

void emit (const juce::String& line);
void fail (const juce::String& message);

// Runs `work` on a background thread while the message loop keeps running here.
void runOffMessageThread (std::function<void()> work);
void dispatchFor (int ms);

// The SCAN lines of --scan, with the format's own lines after them.
void printScan (const HostOptions& options, const juce::PluginDescription& description, const ClapHosting::Settings& clapSettings);

// The LAYOUT line of --layouts.
void printLayouts (juce::AudioPluginInstance& plugin);

// The editor's window as a PNG (--snapshot), and its EMBED and GUISIZE lines for CLAP.
bool takeSnapshot (const HostOptions& options, HostedInstance& inst);

// The recorded output of instance `index` as a WAV file (--out).
bool writeOutput (const HostOptions& options, int index, HostedInstance& inst);
