#pragma once

#include "ClapAbi.h"

#include <juce_audio_basics/juce_audio_basics.h>

// Turns the host's CLAP input events into the MIDI that the processor reads, on the audio
// thread: CLAP note-on and note-off events become the MIDI messages a VST3 host's note
// events become, raw MIDI events are taken as they are. Nothing here allocates.
namespace ClapEventInput
{
    // Room the caller reserves in the buffer (MidiBuffer::ensureSize) for one block's
    // events; what does not fit is dropped.
    constexpr int midiBytesPerBlock = 32768;

    // Adds every usable event whose time falls in [start, start + length) at its offset
    // from start; an event timed past the block's end counts as its last frame
    // (blockFrames), so a note is never lost to a host's off-by-one.
    void addToMidiBuffer (const clap_input_events* events, uint32_t start, uint32_t length,
                          uint32_t blockFrames, juce::MidiBuffer& midi) noexcept;

    // The MIDI bytes of one CLAP event; false for events the processor has no use for.
    bool toMidiBytes (const clap_event_header& event, juce::uint8 (&bytes)[3], int& numBytes) noexcept;
}
