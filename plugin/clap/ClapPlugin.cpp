/*
 * Connects the host's C function tables to one object per plug-in instance, which drives a JUCE
 * processor. Host calls arrive at free functions that recover the object through plugin_data where
 * they need it and pass the call on. init comes first, as it makes the message loop, the processor
 * and the editor view; activate comes before process, as it sets the block limit and sizes the
 * scratch buffer. Audio runs from process through processRange, which gathers the MIDI and has the
 * processor write to the host's memory or to scratch. State changes reach the host's main thread
 * through dirtyPending and a requested callback.
 */
#include "ClapPlugin.h"

#include "ClapEditorView.h"
#include "ClapEventInput.h"
#include "ClapMessageLoop.h"
#include "SavedStateBlock.h"

#include <cmath>
#include <cstring>

namespace
{
// Blocks up to this size reach the processor whole; longer ones are split.
constexpr uint32_t largestBlock = 16384;

// A state larger than this is not one of ours.
constexpr int64_t largestState = 256 * 1024 * 1024;

// JUCE's binary XML block (AudioProcessor::copyXmlToBinary): a magic number, the text's
// length, the text and a terminating zero. A block cut short is no state.
bool isWholeXmlBlock (const juce::MemoryBlock& block)
{
    // The magic number and the length take four bytes each, so a shorter block must be turned away
    // before they are read.
    if (block.getSize() < 8)
        return false;

    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    const auto magic = juce::ByteOrder::littleEndianInt (bytes);
    const auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    // The order matters: the text is parsed only once the length it declares is known to fit. A
    // declared length of 100 needs a block of at least 108 bytes.
    return magic == 0x21324356 && length + 8 <= block.getSize()
        && SavedStateBlock::read (block.getData(), (int) block.getSize()) != nullptr;
}

bool sameId (const char* a, const char* b) noexcept
{
    // Only the host's id can be null here; b is one of our own constants.
    return a != nullptr && std::strcmp (a, b) == 0;
}

ClapPlugin* instance (const clap_plugin* p) noexcept
{
    return ClapPlugin::fromClap (p);
}

//==============================================================================
// The plug-in object's functions.
bool pluginInit (const clap_plugin* p)                 { auto* i = instance (p); return i != nullptr && i->init(); }
// The clap_plugin is a member of the object deleted here, so p dangles once this returns. For a
// foreign pointer the delete gets nullptr and does nothing.
void pluginDestroy (const clap_plugin* p)              { delete instance (p); }
bool pluginActivate (const clap_plugin* p, double rate, uint32_t minFrames, uint32_t maxFrames)
{
    auto* i = instance (p);
    return i != nullptr && i->activate (rate, minFrames, maxFrames);
}
void pluginDeactivate (const clap_plugin* p)           { if (auto* i = instance (p)) i->deactivate(); }
bool pluginStartProcessing (const clap_plugin* p)      { auto* i = instance (p); return i != nullptr && i->startProcessing(); }
void pluginStopProcessing (const clap_plugin* p)       { if (auto* i = instance (p)) i->stopProcessing(); }
void pluginReset (const clap_plugin* p)                { if (auto* i = instance (p)) i->reset(); }
int32_t pluginProcess (const clap_plugin* p, const clap_process* process)
{
    auto* i = instance (p);
    return i != nullptr ? i->process (process) : clapProcessError;
}
const void* pluginGetExtension (const clap_plugin* p, const char* id)
{
    auto* i = instance (p);
    return i != nullptr ? i->getExtension (id) : nullptr;
}
void pluginOnMainThread (const clap_plugin* p)         { if (auto* i = instance (p)) i->onMainThread(); }

//==============================================================================
// Ports: no audio input, one stereo main output, one note input.
uint32_t audioPortCount (const clap_plugin*, bool isInput) { return isInput ? 0 : 1; }

bool audioPortGet (const clap_plugin*, uint32_t index, bool isInput, clap_audio_port_info* info)
{
    if (isInput || index != 0 || info == nullptr)
        return false;

    *info = {};
    info->id = 0;
    juce::String ("Output").copyToUTF8 (info->name, sizeof (info->name));
    info->flags = clapAudioPortIsMain;
    info->channel_count = 2;
    info->port_type = clapPortStereo;
    // With no audio input there is no port whose buffer this output could share.
    info->in_place_pair = clapInvalidId;
    return true;
}

uint32_t notePortCount (const clap_plugin*, bool isInput) { return isInput ? 1 : 0; }

bool notePortGet (const clap_plugin*, uint32_t index, bool isInput, clap_note_port_info* info)
{
    if (! isInput || index != 0 || info == nullptr)
        return false;

    *info = {};
    info->id = 0;
    // Both dialects are offered because ClapEventInput turns CLAP notes and raw MIDI alike into
    // MIDI bytes.
    info->supported_dialects = clapNoteDialectClap | clapNoteDialectMidi;
    info->preferred_dialect = clapNoteDialectClap;
    juce::String ("MIDI Input").copyToUTF8 (info->name, sizeof (info->name));
    return true;
}

bool stateSave (const clap_plugin* p, const clap_ostream* s) { auto* i = instance (p); return i != nullptr && i->saveState (s); }
bool stateLoad (const clap_plugin* p, const clap_istream* s) { auto* i = instance (p); return i != nullptr && i->loadState (s); }

uint32_t latencyGet (const clap_plugin*) { return 0; }

// Offline renders wait for the engine's audio; nothing here needs real time.
bool renderHasHardRealtimeRequirement (const clap_plugin*) { return false; }
bool renderSet (const clap_plugin* p, clap_plugin_render_mode mode) { auto* i = instance (p); return i != nullptr && i->setRenderMode (mode); }

//==============================================================================
// The gui extension.
ClapEditorView* view (const clap_plugin* p)
{
    // The view exists only after a successful init, so the gui functions that go through here
    // answer false, or do nothing, before that.
    auto* i = instance (p);
    return i != nullptr ? i->getEditorView() : nullptr;
}

bool guiIsApiSupported (const clap_plugin*, const char* api, bool isFloating) { return ClapEditorView::isApiSupported (api, isFloating); }

bool guiGetPreferredApi (const clap_plugin*, const char** api, bool* isFloating)
{
    // Both answers are written together, so neither is written when one pointer is missing.
    if (api == nullptr || isFloating == nullptr)
        return false;

    *api = clapWindowApiX11;
    *isFloating = false;
    return true;
}

bool guiCreate (const clap_plugin* p, const char* api, bool isFloating)
{
    // A call to create the editor shows that init() has returned, so a timer and fds still waiting
    // are registered before the editor needs its messages dispatched.
    if (auto* i = instance (p))
        i->mainThreadCall();

    auto* v = view (p);
    return v != nullptr && v->create (api, isFloating);
}
void guiDestroy (const clap_plugin* p)                                  { if (auto* v = view (p)) v->destroy(); }
bool guiSetScale (const clap_plugin*, double)                           { return false; }   // X11 sizes are physical; JUCE scales itself
// The null tests must stay ahead of getSize, since *w and *h are bound to references in the call.
bool guiGetSize (const clap_plugin* p, uint32_t* w, uint32_t* h)        { auto* v = view (p); return v != nullptr && w != nullptr && h != nullptr && v->getSize (*w, *h); }
bool guiCanResize (const clap_plugin* p)                                { auto* v = view (p); return v != nullptr && v->canResize(); }
bool guiGetResizeHints (const clap_plugin* p, clap_gui_resize_hints* h) { auto* v = view (p); return v != nullptr && h != nullptr && v->getResizeHints (*h); }
bool guiAdjustSize (const clap_plugin* p, uint32_t* w, uint32_t* h)     { auto* v = view (p); return v != nullptr && w != nullptr && h != nullptr && v->adjustSize (*w, *h); }
bool guiSetSize (const clap_plugin* p, uint32_t w, uint32_t h)          { auto* v = view (p); return v != nullptr && v->setSize (w, h); }
bool guiSetParent (const clap_plugin* p, const clap_window* window)     { auto* v = view (p); return v != nullptr && v->setParent (window); }
bool guiSetTransient (const clap_plugin*, const clap_window*)           { return false; }   // embedded only
void guiSuggestTitle (const clap_plugin*, const char*)                  {}
bool guiShow (const clap_plugin* p)                                     { auto* v = view (p); return v != nullptr && v->show(); }
bool guiHide (const clap_plugin* p)                                     { auto* v = view (p); return v != nullptr && v->hide(); }

//==============================================================================
// The host drives JUCE's message loop through these.
void onTimer (const clap_plugin* p, clap_id timerId)
{
    // There is no loop before init. The loop compares the id with its own, so a tick for another
    // timer does nothing.
    if (auto* i = instance (p))
        if (auto* loop = i->getMessageLoop())
            loop->onTimer (timerId);
}

void onFd (const clap_plugin* p, int fd, uint32_t flags)
{
    if (auto* i = instance (p))
        if (auto* loop = i->getMessageLoop())
            loop->onFd (fd, flags);
}

// These tables are filled by position, so the order of the functions must match the members in
// ClapAbi.h. They hold no instance data: all instances share them, and the pointers that
// getExtension returns outlive any one instance.
const clap_plugin_audio_ports audioPortsExtension { audioPortCount, audioPortGet };
const clap_plugin_note_ports notePortsExtension { notePortCount, notePortGet };
const clap_plugin_state stateExtension { stateSave, stateLoad };
const clap_plugin_latency latencyExtension { latencyGet };
const clap_plugin_render renderExtension { renderHasHardRealtimeRequirement, renderSet };
const clap_plugin_gui guiExtension { guiIsApiSupported, guiGetPreferredApi, guiCreate, guiDestroy, guiSetScale,
                                     guiGetSize, guiCanResize, guiGetResizeHints, guiAdjustSize, guiSetSize,
                                     guiSetParent, guiSetTransient, guiSuggestTitle, guiShow, guiHide };
const clap_plugin_timer_support timerExtension { onTimer };
const clap_plugin_posix_fd_support fdExtension { onFd };
} // namespace

//==============================================================================
ClapPlugin::ClapPlugin (const clap_host& h) : host (h)
{
    // fromClap recognises our objects by this address, and plugin_data leads it back to the
    // instance; both must be set before the host sees the struct.
    clapPlugin.desc = &descriptor;
    clapPlugin.plugin_data = this;
    clapPlugin.init = pluginInit;
    clapPlugin.destroy = pluginDestroy;
    clapPlugin.activate = pluginActivate;
    clapPlugin.deactivate = pluginDeactivate;
    clapPlugin.start_processing = pluginStartProcessing;
    clapPlugin.stop_processing = pluginStopProcessing;
    clapPlugin.reset = pluginReset;
    clapPlugin.process = pluginProcess;
    clapPlugin.get_extension = pluginGetExtension;
    clapPlugin.on_main_thread = pluginOnMainThread;
}

ClapPlugin::~ClapPlugin()
{
    // The processor must still exist here, because deactivate calls its releaseResources.
    if (active)
        deactivate();

    if (processor != nullptr)
    {
        // The listener goes first so that nothing the processor reports while it is torn down
        // reaches this half-destroyed object.
        processor->removeListener (this);

        // JUCE's message thread may be the plug-in's own: keep it still while the
        // editor and the processor (and their timers) go.
        const juce::MessageManagerLock lock;
        // The view was built on a reference to the processor, so it has to go before it.
        editorView.reset();
        processor.reset();
    }

    // Reverse order of init: the loop goes once the lock has been released, and JUCE itself is
    // shut down last.
    messageLoop.reset();
    juceInitialiser.reset();
}

ClapPlugin* ClapPlugin::fromClap (const clap_plugin* plugin) noexcept
{
    // Compares the descriptor's address, not its contents, before plugin_data is cast. The pointer
    // must still lead to a readable clap_plugin, as desc is read from it.
    return plugin != nullptr && plugin->desc == &descriptor ? static_cast<ClapPlugin*> (plugin->plugin_data) : nullptr;
}

bool ClapPlugin::init()
{
    // A second init would replace a processor that the view and the listener still refer to.
    if (processor != nullptr)
        return false;

    // JUCE has to be up before the loop is made, and the loop settles which thread is the message
    // thread before the lock below is taken. On that thread the lock is granted at once; elsewhere
    // it holds the message thread still while the processor is built.
    juceInitialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    messageLoop = std::make_unique<ClapMessageLoop> (host);

    {
        const juce::MessageManagerLock lock;
        processor.reset (createPluginFilter());
    }

    if (processor == nullptr)
        return false;

    if (host.get_extension != nullptr)
        hostState = static_cast<const clap_host_state*> (host.get_extension (&host, clapExtState));

    // Kept only when it can be called, so later code need test nothing but hostState.
    if (hostState != nullptr && hostState->mark_dirty == nullptr)
        hostState = nullptr;

    // Listening starts after hostState is settled, since audioProcessorChanged reads it and may
    // run on another thread.
    processor->addListener (this);
    editorView = std::make_unique<ClapEditorView> (*processor, host);
    // Reserved here because processRange refills this buffer on the audio thread, where it must
    // not allocate.
    midi.ensureSize (ClapEventInput::midiBytesPerBlock);
    return true;
}

bool ClapPlugin::activate (double sampleRate, uint32_t, uint32_t maxFrames)
{
    // maxFrames must not be 0: maxBlock would then be 0, and the loop in process would take pieces
    // of length 0 without ever advancing.
    if (processor == nullptr || active || ! std::isfinite (sampleRate) || sampleRate <= 0.0 || maxFrames == 0)
        return false;

    mainThreadCall();

    // A host maximum of 512 stays 512, while 48000 becomes 16384 and process splits the longer
    // blocks. The processor is prepared for this figure, not the host's.
    maxBlock = juce::jmin (maxFrames, largestBlock);
    // Sized for the longest piece, so that processRange can use it without allocating.
    scratch.setSize (2, (int) maxBlock);
    processor->setRateAndBufferSizeDetails (sampleRate, (int) maxBlock);
    processor->prepareToPlay (sampleRate, (int) maxBlock);
    // Set last: process and reset take this flag as proof that the processor is prepared and that
    // maxBlock and scratch are valid.
    active = true;
    return true;
}

void ClapPlugin::deactivate()
{
    if (! active)
        return;

    // Cleared before the resources go, so that a later process call returns an error instead of
    // reaching an unprepared processor.
    active = false;
    processor->releaseResources();
}

// The processor needs no notice of the audio thread's coming and going; only a plug-in
// that is not active refuses to start.
bool ClapPlugin::startProcessing() noexcept
{
    return active;
}

void ClapPlugin::stopProcessing() noexcept
{
}

void ClapPlugin::reset() noexcept
{
    if (active)
        processor->reset();
}

int32_t ClapPlugin::process (const clap_process* p) noexcept
{
    // active also stands for a non-null processor, so that needs no test of its own.
    if (p == nullptr || ! active)
        return clapProcessError;

    const auto frames = p->frames_count;
    float* outputs[2] {};
    int numOutputs = 0;

    if (p->audio_outputs_count > 0 && p->audio_outputs != nullptr && p->audio_outputs[0].data32 != nullptr)
    {
        auto& out = p->audio_outputs[0];
        numOutputs = (int) juce::jmin (out.channel_count, 2u);

        // One missing channel pointer sets the count to 0, which also ends the loop, and the block
        // is then rendered into scratch.
        for (int c = 0; c < numOutputs; ++c)
            if ((outputs[c] = out.data32[c]) == nullptr)
                numOutputs = 0;

        // Channels beyond the stereo pair a host might add stay silent.
        for (uint32_t c = 2; c < out.channel_count; ++c)
            if (out.data32[c] != nullptr)
                std::fill_n (out.data32[c], frames, 0.0f);

        // No channel is declared constant, not even those just filled with zeros.
        out.constant_mask = 0;
    }

    // A block longer than the prepared maximum is taken in pieces; an empty one still
    // delivers its notes.
    uint32_t start = 0;

    // With maxBlock 16384, a block of 40000 frames is taken as 16384, 16384 and 7232. start never
    // passes frames, so the unsigned subtraction cannot wrap. A block of 0 frames makes one pass
    // of length 0.
    do
    {
        const auto length = juce::jmin (maxBlock, frames - start);
        processRange (*p, outputs, numOutputs, start, length);
        start += length;
    }
    while (start < frames);

    return clapProcessContinue;
}

void ClapPlugin::processRange (const clap_process& p, float* const* outputs, int numOutputs, uint32_t start, uint32_t length) noexcept
{
    // Without this the events of the previous piece would be played again.
    midi.clear();
    // Offsets count from the start of the piece: an event at frame 20000 lands at 3616 in the
    // piece that starts at 16384. The full frame count goes along so that a late event is pinned
    // to the end of the block, not of the piece.
    ClapEventInput::addToMidiBuffer (p.in_events, start, length, p.frames_count, midi);

    // The processor writes a stereo pair: the host's, or the scratch pair when it gave none.
    float* channels[2];
    const bool direct = numOutputs == 2;

    // The host's buffers span the whole block and need the offset; scratch is filled from its
    // beginning for each piece.
    for (int c = 0; c < 2; ++c)
        channels[c] = direct ? outputs[c] + start : scratch.getWritePointer (c);

    // Only refers to the channel memory, without copying or clearing it, so processBlock meets
    // whatever that memory held before.
    outputView.setDataToReferTo (channels, 2, (int) length);
    processor->processBlock (outputView, midi);

    // A mono output gets the left channel alone, not a mix of the two.
    if (! direct && numOutputs == 1)
        std::copy_n (channels[0], length, outputs[0] + start);
}

const void* ClapPlugin::getExtension (const char* id) const noexcept
{
    if (sameId (id, clapExtAudioPorts))      return &audioPortsExtension;
    if (sameId (id, clapExtNotePorts))       return &notePortsExtension;
    if (sameId (id, clapExtState))           return &stateExtension;
    if (sameId (id, clapExtLatency))         return &latencyExtension;
    if (sameId (id, clapExtRender))          return &renderExtension;
    if (sameId (id, clapExtGui))             return &guiExtension;
    if (sameId (id, clapExtTimerSupport))    return &timerExtension;
    if (sameId (id, clapExtPosixFdSupport))  return &fdExtension;
    return nullptr;
}

bool ClapPlugin::setRenderMode (clap_plugin_render_mode mode) noexcept
{
    // An unknown mode leaves the processor's flag as it was.
    if (processor == nullptr || (mode != clapRenderRealtime && mode != clapRenderOffline))
        return false;

    processor->setNonRealtime (mode == clapRenderOffline);
    return true;
}

void ClapPlugin::mainThreadCall()
{
    // Cheap to repeat: once registration has been done, the loop returns at once.
    if (messageLoop != nullptr)
        messageLoop->registerWithHost();
}

void ClapPlugin::onMainThread()
{
    // The loop and the dirty flag share the host's one callback, so both are looked at whichever
    // of them asked for it.
    if (messageLoop != nullptr)
        messageLoop->onMainThread();

    // The flag is cleared before mark_dirty, so a change that arrives during that call asks for a
    // new callback and is not lost.
    if (hostState != nullptr && dirtyPending.exchange (false))
        hostState->mark_dirty (&host);
}

// Several changes before the callback make one request: the first turns dirtyPending on and the
// rest find it set. Changes reported without nonParameterStateChanged are passed over.
void ClapPlugin::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    if (! details.nonParameterStateChanged || hostState == nullptr || host.request_callback == nullptr)
        return;

    // JUCE's message thread need not be the host's main thread: mark_dirty waits for the
    // callback on it.
    if (! dirtyPending.exchange (true))
        host.request_callback (&host);
}

bool ClapPlugin::saveState (const clap_ostream* stream)
{
    if (processor == nullptr || stream == nullptr || stream->write == nullptr)
        return false;

    juce::MemoryBlock block;
    processor->getStateInformation (block);

    const auto* data = static_cast<const char*> (block.getData());
    auto remaining = (uint64_t) block.getSize();

    // The stream may take less than it is offered: of 100000 bytes it might accept 65536, and the
    // next turn offers the other 34464. An empty state writes nothing and succeeds.
    while (remaining > 0)
    {
        const auto written = stream->write (stream, data, remaining);

        // A write of 0 bytes counts as failure, as the loop could otherwise go on for ever; a
        // count above remaining would wrap the subtraction below.
        if (written <= 0 || (uint64_t) written > remaining)
            return false;

        data += written;
        remaining -= (uint64_t) written;
    }

    return true;
}

bool ClapPlugin::loadState (const clap_istream* stream)
{
    if (processor == nullptr || stream == nullptr || stream->read == nullptr)
        return false;

    juce::MemoryBlock block;
    char chunk[65536];

    // Gathers the state piece by piece until a read returns 0, the end of the stream. The
    // processor is not touched until then, so a failed read leaves its state as it was.
    for (;;)
    {
        const auto n = stream->read (stream, chunk, sizeof (chunk));

        if (n == 0)
            break;

        // Tested before the append, so the block never grows past largestState, which also keeps
        // its size within the int that setStateInformation takes.
        if (n < 0 || n > (int64_t) sizeof (chunk) || (int64_t) block.getSize() + n > largestState)
            return false;

        block.append (chunk, (size_t) n);
    }

    // Only a whole binary XML block is a state of ours; anything else is refused untouched.
    if (! isWholeXmlBlock (block))
        return false;

    processor->setStateInformation (block.getData(), (int) block.getSize());
    return true;
}
