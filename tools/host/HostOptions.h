#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The host's command line.
struct HostNoteOn
{
    int note = 0;
    int block = 0;
    int channel = 1;
    int velocity = 100;
};

struct HostPrepare
{
    double rate = 0.0;
    int block = 0;
};

struct HostRateChange
{
    double rate = 0.0;
    int block = 0;
};

struct HostWindowClose
{
    juce::String title;
    int block = 0;
};

struct HostOptions
{
    juce::File plugin;
    bool help = false;
    bool scan = false;
    bool layouts = false;

    double rate = 48000.0;
    int block = 512;
    int blocks = 0;
    double seconds = -1.0;
    bool fast = false;                    // blocks as fast as they go (a real-time host running fast)
    bool offline = false;                 // fast, and flagged non-realtime (an export)
    std::vector<int> blockSizes;          // sizes used in turn instead of --block
    std::vector<HostPrepare> reprepare;   // further prepare calls after the run
    std::vector<HostRateChange> rateChanges;   // prepare calls in the middle of the run

    std::vector<HostNoteOn> notes;
    double waitReadySeconds = -1.0;
    bool waitEngineOnly = false;          // --wait-engine: the ready flag alone

    juce::File out;
    juce::File stateXml, loadState, saveState;
    bool printState = false;
    bool stateThread = false;

    bool editor = false;
    int editorCycles = 0;
    juce::File snapshot;
    std::vector<HostWindowClose> closeWindows;

    bool printSession = false;
    int statusEvery = 0;

    int instances = 1;
    int repeat = 1;

    // CLAP plug-ins (a .clap file): how note-ons travel, whether the host offers its
    // extensions (timer and fd support, gui, log...), and the misbehaving-host checks.
    bool clapMidiEvents = false;
    bool clapHostExtensions = true;
    bool clapProbe = false;
    bool clapStrict = false;

    bool isClap() const { return plugin.hasFileExtension ("clap"); }

    // The blocks to process after the wait for the engine.
    int totalBlocks() const;
    int blockSizeAt (int index) const;
    bool needsDisplay() const { return editor || editorCycles > 0 || snapshot != juce::File() || ! closeWindows.empty(); }
};

// Parses argv into options; on failure returns false with a message in error.
bool parseHostOptions (const juce::StringArray& args, HostOptions& options, juce::String& error);

// Parses "15@0,16@400:ch16,15@9:v0" into note-ons.
bool parseNoteList (const juce::String& text, std::vector<HostNoteOn>& notes, juce::String& error);

juce::String hostUsage();
