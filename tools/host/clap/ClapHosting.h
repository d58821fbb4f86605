#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// CLAP hosting: a .clap file is opened with dlopen and its clap_entry, as a DAW does, and
// its plug-in is driven through JUCE's plug-in instance interface, so the rest of the host
// treats both forms alike. In files by job: the module (ClapModule), the host's side of a
// plug-in with its extensions and callbacks (ClapConnection), the plug-in instance
// (ClapInstance), the embedded editor (ClapEditor), --scan's lines (ClapDescribe), the
// misbehaving host (ClapProbe) and the counts (ClapStatistics).
namespace ClapHosting
{
struct Settings
{
    bool midiEvents = false;        // note-ons as raw MIDI events instead of CLAP note events
    bool offerExtensions = true;    // timer and fd support, gui, log, thread check, state, latency
    bool strict = false;            // end the run when a timer or fd is registered before init() returned
                                    // and the plug-in's timer and fd support were read, as strict hosts do
};

std::unique_ptr<juce::AudioPluginInstance> createInstance (const juce::File& file, const Settings& settings, juce::String& error);

// The module's entry, descriptor, ports and extensions as CLAP* lines; false (with a
// reason) when the file is no usable CLAP module.
bool describe (const juce::File& file, const Settings& settings, juce::StringArray& lines, juce::String& error);

// The answers to a misbehaving host's calls, as PROBE name=value lines.
juce::StringArray probe (const juce::File& file);

// For instances made by createInstance: whether the last state restore was taken, and
// how often the plug-in's timers and fds were served ("timers=.. timerCalls=.. ...").
bool lastStateLoadOk (juce::AudioPluginInstance& instance);
juce::String loopStatistics (juce::AudioPluginInstance& instance);

// What the plug-in's process calls did on the audio thread, all instances together:
// "counted=1 processCalls=.. heapCalls=.. lockCalls=.." ("counted=0" where nothing is counted).
juce::String audioThreadStatistics();

// For an open editor: whether the plug-in's gui took its parent, and how many windows
// the host's embedding window holds ("attached=1 hostWindowChildren=1").
juce::String embeddingInfo (juce::AudioPluginInstance& instance);

// For an open editor: its size, resize hints and limits as the gui extension answers,
// a size the host sets and gets back, hiding and showing ("size=1000x700 canResize=1 ...").
juce::String editorSizes (juce::AudioPluginInstance& instance);
} // namespace ClapHosting
