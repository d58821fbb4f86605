/*
 * Turns CLAP note and MIDI events into JUCE MIDI messages for one slice of a block.
 * addToMidiBuffer picks the events whose time falls in the slice, toMidiBytes translates each into
 * up to three bytes or refuses it, and accepted ones join the buffer at times counted from the
 * slice's start. Refused events are dropped silently, and the buffer is held to a fixed byte
 * limit.
 */
#include "ClapEventInput.h"

namespace
{
// 0.5 gives 63.5, rounded to 64; values outside 0 to 1 end at 0 or 127.
int velocityByte (double velocity) noexcept
{
    return juce::roundToInt (juce::jlimit (0.0f, 127.0f, (float) velocity * 127.0f));
}

bool isOurPort (int portIndex) noexcept
{
    return portIndex == 0 || portIndex == -1;
}

bool noteBytes (const clap_event_note& note, juce::uint8 status, juce::uint8 (&bytes)[3]) noexcept
{
    if (! isOurPort (note.port_index) || note.key < 0 || note.key > 127 || note.channel < -1 || note.channel > 15)
        return false;

    const auto channel = note.channel < 0 ? 0 : note.channel;   // "any channel": the first
    bytes[0] = (juce::uint8) (status | channel);
    bytes[1] = (juce::uint8) note.key;
    bytes[2] = (juce::uint8) velocityByte (note.velocity);
    return true;
}

int midiLength (juce::uint8 status) noexcept
{
    // Channel messages and the short system messages; system exclusive and the reset
    // byte (a meta event in JUCE's buffer) have no place in a three-byte event.
    if (status < 0x80 || status == 0xf0 || status == 0xf7 || status == 0xff)
        return 0;

    return juce::MidiMessage::getMessageLengthFromFirstByte (status);
}
} // namespace

bool ClapEventInput::toMidiBytes (const clap_event_header& event, juce::uint8 (&bytes)[3], int& numBytes) noexcept
{
    if (event.space_id != clapCoreEventSpaceId)
        return false;

    switch (event.type)
    {
        case clapEventNoteOn:
        case clapEventNoteOff:
        {
            // The size is checked before the cast, or a short event would be read past its end.
            if (event.size < sizeof (clap_event_note))
                return false;

            const auto& note = reinterpret_cast<const clap_event_note&> (event);
            numBytes = 3;
            return noteBytes (note, event.type == clapEventNoteOn ? 0x90 : 0x80, bytes);
        }

        case clapEventMidi:
        {
            if (event.size < sizeof (clap_event_midi))
                return false;

            const auto& m = reinterpret_cast<const clap_event_midi&> (event);

            if (m.port_index != 0)
                return false;

            // Program change 0xC0 gives 2, so the third byte is cleared below; a refused status
            // gives 0 and ends in false.
            numBytes = midiLength (m.data[0]);

            for (int i = 0; i < 3; ++i)
                bytes[i] = i < numBytes ? m.data[i] : 0;

            // Data bytes keep their top bit clear, or the message is not MIDI.
            for (int i = 1; i < numBytes; ++i)
                if (bytes[i] >= 0x80)
                    return false;

            return numBytes > 0;
        }

        default:
            return false;
    }
}

void ClapEventInput::addToMidiBuffer (const clap_input_events* events, uint32_t start, uint32_t length,
                                      uint32_t blockFrames, juce::MidiBuffer& midi) noexcept
{
    if (events == nullptr || events->size == nullptr || events->get == nullptr)
        return;

    const auto lastFrame = blockFrames > 0 ? blockFrames - 1 : 0;
    const auto count = events->size (events);

    for (uint32_t i = 0; i < count; ++i)
    {
        const auto* event = events->get (events, i);

        if (event == nullptr)
            continue;

        // A time past the block moves to its last frame: 600 in 512 frames becomes 511.
        const auto time = juce::jmin (event->time, lastFrame);

        // The slice is half open: start 128 and length 64 take 128 to 191, so an event on a border
        // lands in one slice only. An empty slice takes events exactly at its start.
        if (time < start || (time >= start + length && ! (length == 0 && time == start)))
            continue;

        juce::uint8 bytes[3] {};
        int numBytes = 0;

        if (! toMidiBytes (*event, bytes, numBytes))
            continue;

        // Past the reserved room the buffer would grow: drop the event instead.
        const auto itemSize = numBytes + (int) sizeof (juce::int32) + (int) sizeof (juce::uint16);

        // A three-byte note takes 3 + 4 + 2 = 9 bytes, as JUCE stores a time and a length beside
        // it.
        if (midi.data.size() + itemSize > midiBytesPerBlock)
            continue;

        midi.addEvent (bytes, numBytes, (int) (time - start));
    }
}
