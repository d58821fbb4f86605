// A misbehaving host: the plug-in is called out of order, with null and foreign
// pointers, broken streams and bad events, and its answers are written down.

#include "clap/ClapConnection.h"
#include "clap/ClapStreams.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ClapHosting
{
// Makes the calls in a fixed order, where many depend on the state left by those before. A plug-in
// that survives them all gives a list ending in "PROBE done=1"; a module or plug-in that cannot be
// made ends it early with an error line.
juce::StringArray probe (const juce::File& file)
{
    juce::StringArray lines;
    auto add = [&lines] (const juce::String& name, const juce::String& value) { lines.add ("PROBE " + name + "=" + value); };
    auto flag = [] (bool b) { return juce::String (b ? 1 : 0); };

    juce::String error;
    auto module = ClapModule::open (file, error);

    if (module == nullptr)
    {
        add ("error", error.quoted());
        return lines;
    }

    const auto* factory = module->factory;
    add ("unknownFactory", module->entry->get_factory ("clap.no-such-factory") == nullptr ? "null" : "set");
    add ("nullFactoryId", module->entry->get_factory (nullptr) == nullptr ? "null" : "set");
    // Index 1 is past the end for a factory that holds one plug-in.
    add ("descriptorPastEnd", factory->get_plugin_descriptor (factory, 1) == nullptr ? "null" : "set");

    Settings quiet;
    quiet.offerExtensions = false;
    // Declared after module, so it is destroyed first and the library is still loaded while the
    // plug-in goes.
    Connection c (module, quiet);

    add ("createUnknownId", factory->create_plugin (factory, &c.host, "com.example.other") == nullptr ? "null" : "set");
    add ("createNullId", factory->create_plugin (factory, &c.host, nullptr) == nullptr ? "null" : "set");
    add ("createNullHost", factory->create_plugin (factory, nullptr, "com.keldrith.marovane2") == nullptr ? "null" : "set");

    if (! c.create ("com.keldrith.marovane2", error))
    {
        add ("error", error.quoted());
        return lines;
    }

    const auto* p = c.plugin;
    add ("secondInit", flag (p->init (p)));
    add ("unknownExtension", p->get_extension (p, "clap.no-such-extension") == nullptr ? "null" : "set");
    add ("nullExtension", p->get_extension (p, nullptr) == nullptr ? "null" : "set");

    // Render modes: the two the ABI names, and one it does not.
    const auto* render = static_cast<const clap_plugin_render*> (p->get_extension (p, clapExtRender));
    // "none" means that the extension is absent, which differs from a 0 for a mode the plug-in
    // refused.
    add ("renderOffline", render != nullptr ? flag (render->set (p, clapRenderOffline)) : "none");
    add ("renderRealtime", render != nullptr ? flag (render->set (p, clapRenderRealtime)) : "none");
    add ("renderUnknownMode", render != nullptr ? flag (render->set (p, 7)) : "none");

    // Processing out of order.
    std::vector<float> left (4096), right (4096);
    // Both channels hold 4096 samples, the longest block sent below, so a plug-in that fills all
    // the frames it is told of stays within them.
    float* channels[] = { left.data(), right.data() };
    clap_audio_buffer out { channels, nullptr, 2, 0, 0 };

    clap_event_note note {};
    note.header = { sizeof (clap_event_note), 0, clapCoreEventSpaceId, clapEventNoteOn, 0 };
    note.port_index = 0;
    note.key = 16;
    note.velocity = 0.8;
    const clap_event_header* noteEvents[] = { &note.header };
    // ctx points to the array of event pointers, which get reads back by index. The same note is
    // sent with several blocks.
    clap_input_events in { noteEvents, [] (const clap_input_events*) { return 1u; },
                           [] (const clap_input_events* l, uint32_t i) { return i == 0 ? static_cast<const clap_event_header* const*> (l->ctx)[0] : nullptr; } };
    clap_input_events none { nullptr, [] (const clap_input_events*) { return 0u; }, [] (const clap_input_events*, uint32_t) -> const clap_event_header* { return nullptr; } };

    // The struct starts zeroed, so these blocks carry no inputs and no output event list. The
    // returned text is the plug-in's status as a number.
    auto process = [&] (uint32_t frames, clap_audio_buffer* outputs, uint32_t outputCount, const clap_input_events* events)
    {
        clap_process pr {};
        pr.frames_count = frames;
        pr.audio_outputs = outputs;
        pr.audio_outputs_count = outputCount;
        pr.in_events = events;
        return juce::String (p->process (p, &pr));
    };

    add ("processBeforeActivate", process (256, &out, 1, &none));
    add ("processNull", juce::String (p->process (p, nullptr)));
    add ("startBeforeActivate", flag (p->start_processing (p)));
    // These two should be turned down: a rate of 0, and a maximum of 0 frames below the minimum of
    // 1. If one were accepted, the proper activate after them would meet a plug-in that is already
    // active.
    add ("activateZeroRate", flag (p->activate (p, 0.0, 1, 512)));
    add ("activateNoFrames", flag (p->activate (p, 48000.0, 1, 0)));
    add ("activate", flag (p->activate (p, 48000.0, 1, 512)));
    // Asks for another rate without a deactivate in between.
    add ("secondActivate", flag (p->activate (p, 44100.0, 1, 512)));
    add ("startProcessing", flag (p->start_processing (p)));

    // Blocks a host should not send: longer than the maximum (with a note past its end),
    // without outputs, mono, empty; a note that arrives in any of them still counts.
    note.header.time = 5000;
    // Ones instead of zeros, so that a buffer the plug-in never touched cannot pass for one it
    // silenced.
    std::fill (left.begin(), left.end(), 1.0f);
    // 4096 frames against the 512 given to activate, with the note at 5000, beyond even this
    // block.
    add ("processTooLong", process (4096, &out, 1, &in));
    add ("tooLongSilent", flag (std::all_of (left.begin(), left.end(), [] (float v) { return v == 0.0f; })));
    add ("processNoOutputs", process (256, nullptr, 0, &in));
    // The channel array still has two entries, but the count tells the plug-in to use only the
    // first.
    clap_audio_buffer mono { channels, nullptr, 1, 0, 0 };
    add ("processMono", process (256, &mono, 1, &in));
    // Claims two channels while both the float and the double pointers are null, so a check of the
    // count alone is not enough.
    clap_audio_buffer nullChannels { nullptr, nullptr, 2, 0, 0 };
    add ("processNullChannels", process (256, &nullChannels, 1, &in));
    add ("processEmpty", process (0, &out, 1, &in));
    add ("processNullEvents", process (256, &out, 1, nullptr));

    // Bad events: wrong sizes, foreign spaces, keys and channels out of range, MIDI that is not.
    struct BadEvents
    {
        clap_event_note shortNote {}, foreign {}, badKey {}, badChannel {};
        clap_event_midi badMidi {}, sysexStart {};
        const clap_event_header* list[6] {};
    } bad;
    // A size of 8 is smaller than the event header itself, so reading the note's fields would go
    // past what the event claims to hold.
    bad.shortNote.header = { 8, 0, clapCoreEventSpaceId, clapEventNoteOn, 0 };
    // An ordinary note-on apart from its space: 7 is not the core space, so its type number must
    // not be read as a core one.
    bad.foreign.header = { sizeof (clap_event_note), 0, 7, clapEventNoteOn, 0 };
    bad.badKey.header = { sizeof (clap_event_note), 0, clapCoreEventSpaceId, clapEventNoteOn, 0 };
    // Keys run from 0 to 127.
    bad.badKey.key = 300;
    bad.badChannel.header = bad.badKey.header;
    bad.badChannel.key = 15;
    // The key is valid here, so only the channel is wrong: they run from 0 to 15.
    bad.badChannel.channel = 40;
    bad.badMidi.header = { sizeof (clap_event_midi), 0, clapCoreEventSpaceId, clapEventMidi, 0 };
    // 0x90 is a note-on status, but 0x8f has its top bit set and cannot be a MIDI data byte.
    bad.badMidi.data[0] = 0x90;
    bad.badMidi.data[1] = 0x8f;
    bad.sysexStart.header = bad.badMidi.header;
    // The first byte of a sysex message, with no end following it.
    bad.sysexStart.data[0] = 0xf0;
    bad.list[0] = &bad.shortNote.header;
    bad.list[1] = &bad.foreign.header;
    bad.list[2] = &bad.badKey.header;
    bad.list[3] = &bad.badChannel.header;
    bad.list[4] = &bad.badMidi.header;
    bad.list[5] = &bad.sysexStart.header;
    // The count says 7 but index 6 gives null, so a plug-in that trusts the count without looking
    // at the pointer would crash.
    clap_input_events badList { bad.list, [] (const clap_input_events*) { return 7u; },   // one more than there are
                                [] (const clap_input_events* l, uint32_t i) { return i < 6 ? static_cast<const clap_event_header* const*> (l->ctx)[i] : nullptr; } };
    add ("processBadEvents", process (256, &out, 1, &badList));

    p->reset (p);
    // The second stop finds nothing running. Neither call returns a value, so getting past them is
    // the whole result.
    p->stop_processing (p);
    p->stop_processing (p);

    // State through broken streams.
    auto load = [p, &c] (const clap_istream* s) { return juce::String (c.state->load (p, s) ? 1 : 0); };
    WriteStream full;
    // Makes the plug-in carry on after partial writes; one that takes a single write for the whole
    // state would save too little.
    full.chunk = 1;   // one byte a call
    add ("saveByteByByte", flag (c.state->save (p, &full.stream)));
    // Kept as the good state from which the short and the whole load below are made.
    const auto saved = full.out.getMemoryBlock();
    add ("savedSize", juce::String ((int) saved.getSize()));

    clap_ostream failing { nullptr, [] (const clap_ostream*, const void*, uint64_t) -> int64_t { return -1; } };
    // Takes nothing and reports no error, so a save that loops until all its bytes are gone would
    // never come back.
    clap_ostream stuck { nullptr, [] (const clap_ostream*, const void*, uint64_t) -> int64_t { return 0; } };
    add ("saveNullStream", flag (c.state->save (p, nullptr)));
    add ("saveFailingStream", flag (c.state->save (p, &failing)));
    add ("saveStuckStream", flag (c.state->save (p, &stuck)));

    clap_istream erroring { nullptr, [] (const clap_istream*, void*, uint64_t) -> int64_t { return -1; } };
    // Claims ten bytes more than were asked for and writes none: a request for 64 is answered with
    // 74. A plug-in that adds this to its position would run past its buffer.
    clap_istream overlong { nullptr, [] (const clap_istream*, void*, uint64_t size) -> int64_t { return (int64_t) size + 10; } };
    ReadStream empty;
    ReadStream shortState;
    shortState.data = static_cast<const char*> (saved.getData());
    // Cut at half the length, rounded down, so the beginning is genuine and the end is missing.
    shortState.size = (int64_t) saved.getSize() / 2;
    ReadStream garbage;
    garbage.data = "this is not a state block at all";
    garbage.size = (int64_t) std::strlen (garbage.data);
    ReadStream whole;
    whole.data = static_cast<const char*> (saved.getData());
    whole.size = (int64_t) saved.getSize();
    whole.chunk = 7;

    add ("loadNullStream", load (nullptr));
    add ("loadErroringStream", load (&erroring));
    add ("loadOverlongRead", load (&overlong));
    add ("loadEmptyStream", load (&empty.stream));
    add ("loadShortState", load (&shortState.stream));
    add ("loadGarbage", load (&garbage.stream));
    // Comes after the broken loads, so it also shows that they left the plug-in able to take a
    // good state.
    add ("loadWholeState", load (&whole.stream));

    // Ports asked for what is not there.
    clap_audio_port_info portInfo {};
    clap_note_port_info noteInfo {};
    // Index 1 is past the end when there is one output port; the next call asks for an input port
    // instead.
    add ("audioPortPastEnd", flag (c.audioPorts->get (p, 1, false, &portInfo)));
    add ("audioInputPort", flag (c.audioPorts->get (p, 0, true, &portInfo)));
    add ("audioPortNullInfo", flag (c.audioPorts->get (p, 0, false, nullptr)));
    add ("noteOutputPort", flag (c.notePorts->get (p, 0, false, &noteInfo)));
    add ("notePortNullInfo", flag (c.notePorts->get (p, 0, true, nullptr)));

    // The gui asked for what it does not do.
    const auto* gui = c.gui;
    add ("guiFloating", flag (gui->is_api_supported (p, clapWindowApiX11, true)));
    add ("guiWin32", flag (gui->is_api_supported (p, "win32", false)));
    add ("guiNullApi", flag (gui->is_api_supported (p, nullptr, false)));
    add ("guiCreateCocoa", flag (gui->create (p, "cocoa", false)));
    // There is no gui yet and both pointers are null. guiSizeNullOut repeats the call once the gui
    // exists, where only the pointers are wrong.
    add ("guiSizeBeforeCreate", flag (gui->get_size (p, nullptr, nullptr)));
    add ("guiCreate", flag (gui->create (p, clapWindowApiX11, false)));
    // The first gui is still there, so a second create must not replace it unnoticed.
    add ("guiSecondCreate", flag (gui->create (p, clapWindowApiX11, false)));
    add ("guiNullParent", flag (gui->set_parent (p, nullptr)));
    clap_window wrongApi {};
    // The api name is wrong for a gui created for X11, and the window pointer is null besides. The
    // same struct serves for the transient call.
    wrongApi.api = "win32";
    wrongApi.ptr = nullptr;
    add ("guiWrongParentApi", flag (gui->set_parent (p, &wrongApi)));
    add ("guiTransient", flag (gui->set_transient (p, &wrongApi)));
    add ("guiSizeNullOut", flag (gui->get_size (p, nullptr, nullptr)));
    // The second destroy comes when the gui is already gone.
    gui->destroy (p);
    gui->destroy (p);

    // Foreign and null plug-in pointers.
    clap_plugin foreign = *p;
    // The copy keeps the function pointers but has no plugin_data, so the plug-in cannot get from
    // it to an instance. The calls go through p's functions with the copy as their argument.
    foreign.plugin_data = nullptr;
    foreign.desc = nullptr;
    add ("foreignPluginProcess", juce::String (p->process (&foreign, nullptr)));
    add ("foreignPluginExtension", p->get_extension (&foreign, clapExtState) == nullptr ? "null" : "set");

    // The second call comes when the plug-in is no longer active, and the block after it repeats
    // the one sent before the first activate.
    p->deactivate (p);
    p->deactivate (p);
    add ("processAfterDeactivate", process (256, &out, 1, &none));

    // Destroyed while active: the plug-in deactivates itself.
    add ("reactivate", flag (p->activate (p, 48000.0, 1, 512)));
    // Written before c is destroyed, so this line does not vouch for the destruction of the active
    // plug-in, which follows on return.
    add ("done", "1");
    return lines;
}
} // namespace ClapHosting
