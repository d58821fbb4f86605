// CLAP input events as the processor receives them: the MIDI a VST3 host's note events
// become in JUCE, at the right offsets within each piece of a block, never more than
// the reserved room.

#include "ClapEventInput.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A host's event list: notes and MIDI events kept alive in a vector of slots.
class EventList
{
public:
    EventList()
    {
        list.ctx = this;
        list.size = [] (const clap_input_events* l) { return (uint32_t) static_cast<EventList*> (l->ctx)->events.size(); };
        list.get = [] (const clap_input_events* l, uint32_t i) -> const clap_event_header*
        {
            auto& self = *static_cast<EventList*> (l->ctx);
            return i < self.events.size() ? &self.events[i].header : nullptr;
        };
    }

    clap_event_note& note (uint16_t type, uint32_t time, int key, int channel = 0, double velocity = 0.8, int port = 0)
    {
        auto& e = add();
        e.note.header = { sizeof (clap_event_note), time, clapCoreEventSpaceId, type, 0 };
        e.note.note_id = -1;
        e.note.port_index = (int16_t) port;
        e.note.channel = (int16_t) channel;
        e.note.key = (int16_t) key;
        e.note.velocity = velocity;
        return e.note;
    }

    clap_event_midi& midi (uint32_t time, juce::uint8 a, juce::uint8 b, juce::uint8 c, int port = 0)
    {
        auto& e = add();
        e.midi.header = { sizeof (clap_event_midi), time, clapCoreEventSpaceId, clapEventMidi, 0 };
        e.midi.port_index = (uint16_t) port;
        e.midi.data[0] = a;
        e.midi.data[1] = b;
        e.midi.data[2] = c;
        return e.midi;
    }

    const clap_input_events* get() const { return &list; }

private:
    union Slot
    {
        clap_event_header header;
        clap_event_note note;
        clap_event_midi midi;
    };

    Slot& add()
    {
        events.emplace_back();
        std::memset (&events.back(), 0, sizeof (Slot));
        return events.back();
    }

    std::vector<Slot> events;
    clap_input_events list {};
};

struct Seen
{
    int time;
    juce::MidiMessage message;
};

std::vector<Seen> collect (const EventList& events, uint32_t start, uint32_t length, uint32_t blockFrames)
{
    juce::MidiBuffer midi;
    midi.ensureSize (ClapEventInput::midiBytesPerBlock);
    ClapEventInput::addToMidiBuffer (events.get(), start, length, blockFrames, midi);

    std::vector<Seen> seen;

    for (const auto meta : midi)
        seen.push_back ({ meta.samplePosition, meta.getMessage() });

    return seen;
}
} // namespace

TEST (ClapEventInput, NoteEventsBecomeTheMidiAVst3HostsNotesBecome)
{
    // JUCE's VST3 client: channel + 1, the key, velocity * 127 rounded and clamped.
    struct Case { uint16_t type; int channel; int key; double velocity; juce::MidiMessage expected; };
    const Case cases[] = {
        { clapEventNoteOn,  0,  15, 100.0 / 127.0, juce::MidiMessage::noteOn (1, 15, (juce::uint8) 100) },
        { clapEventNoteOn,  15, 16, 1.0,           juce::MidiMessage::noteOn (16, 16, (juce::uint8) 127) },
        { clapEventNoteOn,  3,  17, 2.5,           juce::MidiMessage::noteOn (4, 17, (juce::uint8) 127) },
        { clapEventNoteOn,  0,  15, 0.002,         juce::MidiMessage::noteOn (1, 15, (juce::uint8) 0) },
        { clapEventNoteOn,  -1, 60, 0.5,           juce::MidiMessage::noteOn (1, 60, (juce::uint8) 64) },
        { clapEventNoteOff, 2,  15, 0.0,           juce::MidiMessage::noteOff (3, 15, (juce::uint8) 0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected.getDescription());
        EventList events;
        events.note (c.type, 7, c.key, c.channel, c.velocity);

        const auto seen = collect (events, 0, 64, 64);
        ASSERT_EQ (seen.size(), 1u);
        EXPECT_EQ (seen[0].time, 7);
        ASSERT_EQ (seen[0].message.getRawDataSize(), 3);
        EXPECT_EQ (std::memcmp (seen[0].message.getRawData(), c.expected.getRawData(), 3), 0)
            << seen[0].message.getDescription();
    }
}

TEST (ClapEventInput, MidiEventsPassAsTheyAreAndBrokenOnesAreLeftOut)
{
    EventList events;
    events.midi (0, 0x90, 15, 100);        // note-on
    events.midi (1, 0x9f, 16, 1);          // note-on, channel 16
    events.midi (2, 0xc3, 5, 0);           // program change: two bytes
    events.midi (3, 0x90, 0x8f, 100);      // a data byte with its top bit set
    events.midi (4, 0x0f, 15, 100);        // no status byte
    events.midi (5, 0xf0, 1, 2);           // the start of a system exclusive message
    events.midi (6, 0xff, 0, 0);           // reset: a meta event inside JUCE's buffer
    events.midi (7, 0x90, 17, 100, 1);     // another port
    events.midi (8, 0xf8, 0, 0);           // clock: one byte

    const auto seen = collect (events, 0, 64, 64);
    ASSERT_EQ (seen.size(), 4u);
    EXPECT_TRUE (seen[0].message.isNoteOn());
    EXPECT_EQ (seen[0].message.getNoteNumber(), 15);
    EXPECT_EQ (seen[1].message.getChannel(), 16);
    EXPECT_TRUE (seen[2].message.isProgramChange());
    EXPECT_EQ (seen[2].message.getRawDataSize(), 2);
    EXPECT_EQ (seen[3].time, 8);
    EXPECT_EQ (seen[3].message.getRawDataSize(), 1);
}

TEST (ClapEventInput, EventsLandAtTheirOffsetsInEachPieceOfABlock)
{
    // A 1000-frame block taken in pieces of 400: each piece gets its own events.
    EventList events;
    events.note (clapEventNoteOn, 0, 15);
    events.note (clapEventNoteOn, 399, 16);
    events.note (clapEventNoteOn, 400, 17);
    events.midi (999, 0x90, 15, 1);
    events.note (clapEventNoteOn, 5000, 16);   // past the block's end: its last frame

    struct Piece { uint32_t start, length; std::vector<std::pair<int, int>> expected; };
    const Piece pieces[] = {
        { 0, 400,   { { 0, 15 }, { 399, 16 } } },
        { 400, 400, { { 0, 17 } } },
        { 800, 200, { { 199, 15 }, { 199, 16 } } },
    };

    for (const auto& piece : pieces)
    {
        SCOPED_TRACE ("piece at " + juce::String (piece.start));
        const auto seen = collect (events, piece.start, piece.length, 1000);
        ASSERT_EQ (seen.size(), piece.expected.size());

        for (size_t i = 0; i < seen.size(); ++i)
        {
            EXPECT_EQ (seen[i].time, piece.expected[i].first);
            EXPECT_EQ (seen[i].message.getNoteNumber(), piece.expected[i].second);
        }
    }

    // An empty block still delivers its notes, at 0.
    const auto empty = collect (events, 0, 0, 0);
    EXPECT_EQ (empty.size(), 5u);
}

TEST (ClapEventInput, NotesThatNoProcessorCouldReadAreLeftOut)
{
    EventList events;
    events.note (clapEventNoteOn, 0, -1);                  // any key
    events.note (clapEventNoteOn, 0, 128);
    events.note (clapEventNoteOn, 0, 15, 16);              // channel 17
    events.note (clapEventNoteOn, 0, 15, -2);
    events.note (clapEventNoteOn, 0, 15, 0, 0.8, 1);       // a port we do not have
    events.note (clapEventNoteChoke, 0, 15);
    events.note (clapEventNoteOn, 0, 15).header.size = 16; // too short for a note
    events.note (clapEventNoteOn, 0, 15).header.space_id = 3;
    events.note (clapEventNoteOn, 0, 16, 0, 0.8, -1);      // any port: ours

    const auto seen = collect (events, 0, 64, 64);
    ASSERT_EQ (seen.size(), 1u);
    EXPECT_EQ (seen[0].message.getNoteNumber(), 16);

    // Broken lists give nothing and do not crash.
    juce::MidiBuffer midi;
    midi.ensureSize (ClapEventInput::midiBytesPerBlock);
    ClapEventInput::addToMidiBuffer (nullptr, 0, 64, 64, midi);
    clap_input_events noFunctions {};
    ClapEventInput::addToMidiBuffer (&noFunctions, 0, 64, 64, midi);
    EXPECT_TRUE (midi.isEmpty());
}

TEST (ClapEventInput, AFloodOfEventsFillsTheReservedRoomAndNoMore)
{
    EventList events;

    for (int i = 0; i < 10000; ++i)
        events.note (clapEventNoteOn, (uint32_t) (i % 512), 15);

    juce::MidiBuffer midi;
    midi.ensureSize (ClapEventInput::midiBytesPerBlock);
    const auto* before = midi.data.begin();
    ClapEventInput::addToMidiBuffer (events.get(), 0, 512, 512, midi);

    // 3 bytes of MIDI and 6 of JUCE's bookkeeping per note; the buffer never moved.
    EXPECT_EQ (midi.getNumEvents(), ClapEventInput::midiBytesPerBlock / 9);
    EXPECT_LE (midi.data.size(), ClapEventInput::midiBytesPerBlock);
    EXPECT_EQ (midi.data.begin(), before);
}
