/*
 * Backs CLAP's input and output stream structs with memory. Each struct's ctx points at the object
 * that holds it, and the static callback uses ctx to get back to that object's state, so a copied
 * object would still drive the original.
 */
#pragma once

#include "ClapAbi.h"

#include <juce_core/juce_core.h>

#include <cstring>

namespace ClapHosting
{
// Streams over memory, moving at most `chunk` bytes a call, as some DAWs do.
struct ReadStream
{
    const char* data = nullptr;
    int64_t size = 0, position = 0, chunk = 1000;
    clap_istream stream { this, read };

    static int64_t read (const clap_istream* s, void* buffer, uint64_t wanted)
    {
        auto& r = *static_cast<ReadStream*> (s->ctx);
        // With size 2500 and the default chunk, large requests return 1000, 1000, 500 and then 0,
        // the end of the stream.
        const auto n = juce::jmin ((int64_t) wanted, r.chunk, r.size - r.position);

        if (n > 0)
            std::memcpy (buffer, r.data + r.position, (size_t) n);

        r.position += n;
        return n;
    }
};

struct WriteStream
{
    juce::MemoryOutputStream out;
    int64_t chunk = 4096;
    clap_ostream stream { this, write };

    static int64_t write (const clap_ostream* s, const void* buffer, uint64_t size)
    {
        auto& w = *static_cast<WriteStream*> (s->ctx);
        const auto n = juce::jmin ((int64_t) size, w.chunk);
        // May be less than size; the caller must offer the rest again.
        return w.out.write (buffer, (size_t) n) ? n : -1;
    }
};
} // namespace ClapHosting
