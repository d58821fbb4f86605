/*
 * Maps JUCE's calls onto the CLAP life cycle of one plug-in. prepareToPlay activates it, the first
 * processBlock after that starts processing, and releaseResources takes both back, with active and
 * processing recording how far it has come. For each block the MIDI is turned into entries of
 * events, which the plug-in reads through list during its process call. The plug-in and its
 * extensions are reached through the connection that the instance owns.
 */
#pragma once

#include "clap/ClapConnection.h"
#include "clap/ClapText.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace ClapHosting
{
// A CLAP plug-in behind JUCE's plug-in instance interface: prepare as activate, blocks as
// process calls with the MIDI as CLAP events, state through streams, the gui as its editor.
class ClapInstance : public juce::AudioPluginInstance
{
public:
    ClapInstance (std::unique_ptr<Connection> c, const juce::File& f);
    ~ClapInstance() override;

    Connection& getConnection() { return *connection; }
    // The answer to the latest setStateInformation; false until one has succeeded.
    bool lastLoadOk = false;

    //==============================================================================
    const juce::String getName() const override { return text (connection->plugin->desc->name); }
    void fillInPluginDescription (juce::PluginDescription& d) const override;

    void prepareToPlay (double rate, int block) override;
    void setNonRealtime (bool isNonRealtime) noexcept override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioPluginInstance::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return notePortCount (true) > 0; }
    bool producesMidi() const override { return notePortCount (false) > 0; }

    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    // A single unnamed program, since JUCE advises against reporting none.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& dest) override;
    void setStateInformation (const void* data, int size) override;

    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

private:
    static BusesProperties busesFor (const Connection& c);
    int notePortCount (bool isInput) const;

    // One slot fits either kind of event. Both kinds begin with the header, so its address serves
    // for the whole event and its type tells the plug-in which one to read.
    union Event
    {
        clap_event_header header;
        clap_event_note note;
        clap_event_midi midi;
    };

    std::unique_ptr<Connection> connection;
    juce::File file;
    // processing is true only while active is.
    bool active = false, processing = false;
    int64_t steadyTime = 0;
    std::vector<Event> events;
    // How many slots of events belong to the current block; what lies beyond is left from earlier
    // ones.
    int numEvents = 0;
    clap_input_events list {};
    clap_output_events outList {};
};

// The instance behind a plug-in that createInstance made; nullptr for any other.
ClapInstance* asClap (juce::AudioPluginInstance& instance);
} // namespace ClapHosting
