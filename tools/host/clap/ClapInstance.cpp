// A CLAP plug-in driven through JUCE's plug-in instance interface, so the rest of the
// host treats both formats alike: blocks on the audio thread, state through streams.

#include "clap/ClapInstance.h"

#include "clap/ClapEditor.h"
#include "clap/ClapStreams.h"
#include "platform/AudioThreadWatch.h"

#include <cstring>

namespace ClapHosting
{
// The base class is built first, so busesFor reads the connection before the move empties c.
ClapInstance::ClapInstance (std::unique_ptr<Connection> c, const juce::File& f)
    : juce::AudioPluginInstance (busesFor (*c)), connection (std::move (c)), file (f)
{
    // All the room for events is taken here, so processBlock fills existing slots and does not
    // allocate for them on the audio thread.
    events.resize (4096);
    // The callbacks are plain function pointers and cannot capture, so they find the instance
    // through ctx. The object must therefore stay at its address while the plug-in can call them.
    list.ctx = this;
    list.size = [] (const clap_input_events* l) { return (uint32_t) static_cast<ClapInstance*> (l->ctx)->numEvents; };
    list.get = [] (const clap_input_events* l, uint32_t i) -> const clap_event_header*
    {
        auto& self = *static_cast<ClapInstance*> (l->ctx);
        return i < (uint32_t) self.numEvents ? &self.events[i].header : nullptr;
    };
    outList.ctx = this;
    // Events the plug-in sends out are refused; nothing takes them further.
    outList.try_push = [] (const clap_output_events*, const clap_event_header*) { return false; };

    if (connection->latency != nullptr)
        setLatencySamples ((int) connection->latency->get (connection->plugin));

    // The host hears of the plug-in's mark_dirty as a JUCE host hears of a VST3 plug-in's.
    connection->onMarkDirty = [this] { updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true)); };
}

// Processing is stopped and the plug-in deactivated while the connection still exists. The
// connection then goes before the other members, as its callback holds this.
ClapInstance::~ClapInstance()
{
    releaseResources();
    connection.reset();
}

void ClapInstance::fillInPluginDescription (juce::PluginDescription& d) const
{
    const auto& desc = *connection->plugin->desc;
    d.name = text (desc.name);
    d.descriptiveName = text (desc.description);
    d.pluginFormatName = "CLAP";
    d.category = featureList (desc);
    d.manufacturerName = text (desc.vendor);
    d.version = text (desc.version);
    d.fileOrIdentifier = file.getFullPathName();
    // A hash of the descriptor's id, so the same plug-in gets the same number wherever its file
    // lies.
    d.uniqueId = d.deprecatedUid = juce::String (desc.id).hashCode();
    d.isInstrument = d.category.contains ("instrument");
    d.numInputChannels = connection->audioChannels (true);
    d.numOutputChannels = connection->audioChannels (false);
    d.hasSharedContainer = false;
}

// Releasing first means activate is not called on a plug-in that is still active, for instance
// when the host changes the rate without a release. A block size of 0 is passed as 1, to keep the
// maximum from falling below the minimum of 1. If activate fails, active stays false and
// processBlock gives silence.
void ClapInstance::prepareToPlay (double rate, int block)
{
    releaseResources();
    setRateAndBufferSizeDetails (rate, block);
    active = connection->plugin->activate (connection->plugin, rate, 1, (uint32_t) juce::jmax (1, block));
}

// An export: the render extension tells the plug-in (main thread).
void ClapInstance::setNonRealtime (bool isNonRealtime) noexcept
{
    juce::AudioPluginInstance::setNonRealtime (isNonRealtime);

    // The base class has the mode already; a plug-in without the render extension is simply not
    // told.
    if (connection->render != nullptr)
        connection->render->set (connection->plugin, isNonRealtime ? clapRenderOffline : clapRenderRealtime);
}

// Undoes the two steps in reverse, as CLAP wants processing stopped before deactivate. The flags
// make a second call harmless, which matters because prepareToPlay and the destructor call this
// too.
void ClapInstance::releaseResources()
{
    // The audio thread has stopped by now: its last duty is done here.
    if (processing)
        connection->plugin->stop_processing (connection->plugin);

    processing = false;

    if (active)
        connection->plugin->deactivate (connection->plugin);

    active = false;
}

void ClapInstance::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto n = buffer.getNumSamples();

    if (! active)
    {
        buffer.clear();
        return;
    }

    // Noted before the first call into the plug-in, and for every active block, because the host
    // may move its audio work to another thread.
    connection->audioThread = std::this_thread::get_id();

    // CLAP wants start_processing on the audio thread, so it waits for the first block after
    // activate. If it returns false, the next block asks again.
    if (! processing)
        processing = connection->plugin->start_processing (connection->plugin);

    numEvents = 0;

    for (const auto meta : midi)
    {
        // Messages beyond the 4096 slots are dropped for this block, since growing the vector
        // would allocate.
        if (numEvents >= (int) events.size())
            break;

        const auto m = meta.getMessage();
        // Keeps the time inside the block: with 256 frames, position 300 becomes 255, and with 0
        // frames the time is 0.
        const auto time = (uint32_t) juce::jlimit (0, juce::jmax (0, n - 1), meta.samplePosition);
        auto& e = events[(size_t) numEvents];

        // JUCE counts a note-on with velocity 0 as a note-off, so it goes out as a CLAP note-off.
        if (! connection->settings.midiEvents && (m.isNoteOn() || m.isNoteOff()))
        {
            e.note = {};
            e.note.header = { sizeof (clap_event_note), time, clapCoreEventSpaceId,
                              m.isNoteOn() ? clapEventNoteOn : clapEventNoteOff, clapEventIsLive };
            // -1 means that no note id is given; the plug-in matches the note-off by port, channel
            // and key. JUCE's channels run from 1 to 16 and CLAP's from 0 to 15, so channel 1
            // becomes 0.
            e.note.note_id = -1;
            e.note.port_index = 0;
            e.note.channel = (int16_t) (m.getChannel() - 1);
            e.note.key = (int16_t) m.getNoteNumber();
            e.note.velocity = m.getFloatVelocity();
        }
        else if (m.getRawDataSize() <= 3)
        {
            e.midi = {};
            e.midi.header = { sizeof (clap_event_midi), time, clapCoreEventSpaceId, clapEventMidi, clapEventIsLive };
            std::memcpy (e.midi.data, m.getRawData(), (size_t) m.getRawDataSize());
        }
        else
        {
            continue;
        }

        ++numEvents;
    }

    // The buffer is handed over in place as the single output port, so the plug-in writes straight
    // into the host's memory.
    clap_audio_buffer out {};
    out.data32 = const_cast<float**> (buffer.getArrayOfWritePointers());
    out.channel_count = (uint32_t) buffer.getNumChannels();

    clap_process p {};
    p.steady_time = steadyTime;
    p.frames_count = (uint32_t) n;
    p.audio_outputs = &out;
    p.audio_outputs_count = 1;
    p.in_events = &list;
    p.out_events = &outList;

    int32_t status = clapProcessError;

    {
        // The inner braces end the watch right after process, so the event conversion above and
        // the clearing below are not counted.
        const AudioThreadWatch watch;
        status = connection->plugin->process (connection->plugin, &p);
    }

    // After an error the buffer may hold old or half-written samples, so silence goes out instead.
    if (status == clapProcessError)
        buffer.clear();

    // Counts the frames handed to the plug-in and is not reset by prepareToPlay, so the time does
    // not jump back between activations.
    steadyTime += n;
}

bool ClapInstance::hasEditor() const
{
    return connection->gui != nullptr && connection->gui->is_api_supported (connection->plugin, clapWindowApiX11, false);
}

// The caller owns the editor. If the plug-in's create failed, the editor is deleted here and the
// host sees none.
juce::AudioProcessorEditor* ClapInstance::createEditor()
{
    if (! hasEditor())
        return nullptr;

    auto editor = std::make_unique<EmbeddedEditor> (*this, *connection);
    return editor->isCreated() ? editor.release() : nullptr;
}

// A failed save gives an empty block, so bytes written before the failure are not mistaken for a
// state.
void ClapInstance::getStateInformation (juce::MemoryBlock& dest)
{
    WriteStream w;
    const bool ok = connection->state != nullptr && connection->state->save (connection->plugin, &w.stream);
    dest = ok ? w.out.getMemoryBlock() : juce::MemoryBlock();
}

// JUCE's call returns nothing, so the plug-in's answer is kept in lastLoadOk for lastStateLoadOk.
// A negative size is read as 0.
void ClapInstance::setStateInformation (const void* data, int size)
{
    ReadStream r;
    r.data = static_cast<const char*> (data);
    r.size = juce::jmax (0, size);
    lastLoadOk = connection->state != nullptr && connection->state->load (connection->plugin, &r.stream);
}

bool ClapInstance::isBusesLayoutSupported (const BusesLayout& layout) const
{
    // A CLAP plug-in's ports are what it declares.
    return layout.getMainOutputChannelSet().size() == connection->audioChannels (false)
        && layout.getMainInputChannelSet().size() == connection->audioChannels (true);
}

// Static because it runs before the object exists. A direction without channels gets no bus: 0 in
// and 2 out gives a single stereo "Output".
juce::AudioProcessor::BusesProperties ClapInstance::busesFor (const Connection& c)
{
    BusesProperties buses;
    const auto inputs = c.audioChannels (true), outputs = c.audioChannels (false);

    if (inputs > 0)
        buses = buses.withInput ("Input", juce::AudioChannelSet::canonicalChannelSet (inputs), true);

    if (outputs > 0)
        buses = buses.withOutput ("Output", juce::AudioChannelSet::canonicalChannelSet (outputs), true);

    return buses;
}

int ClapInstance::notePortCount (bool isInput) const
{
    return connection->notePorts != nullptr ? (int) connection->notePorts->count (connection->plugin, isInput) : 0;
}

ClapInstance* asClap (juce::AudioPluginInstance& instance)
{
    return dynamic_cast<ClapInstance*> (&instance);
}

std::unique_ptr<juce::AudioPluginInstance> createInstance (const juce::File& file, const Settings& settings, juce::String& error)
{
    auto connection = connect (file, settings, error);

    if (connection == nullptr)
        return nullptr;

    return std::make_unique<ClapInstance> (std::move (connection), file);
}

bool lastStateLoadOk (juce::AudioPluginInstance& instance)
{
    auto* clap = asClap (instance);
    return clap != nullptr && clap->lastLoadOk;
}
} // namespace ClapHosting
