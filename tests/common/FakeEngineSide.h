#pragma once

// The engine's side of a session file, played by a test inside its own process: it can
// mark the engine ready, publish status fields and take the commands the plug-in queued.

#include "SharedMemoryManager.h"

#include <juce_core/juce_core.h>

struct FakeEngineSide
{
    explicit FakeEngineSide (SharedMemoryManager& plugInSide) : memory (plugInSide) {}

    void setReady (bool ready)               { memory.header->engineReady.exchange (ready ? 1 : 0); }
    void setPlaying (bool playing)           { memory.header->isPlaying.exchange (playing ? 1 : 0); }
    void setEnded (bool ended)               { memory.header->hasEnded.exchange (ended ? 1 : 0); }
    void setWindowVisible (bool visible)     { memory.header->videoWindowVisible.exchange (visible ? 1 : 0); }
    void setPosition (float fraction)        { memory.header->position.exchange (fraction); }
    void setDurationMs (juce::int64 ms)      { memory.header->durationMs.exchange (ms); }
    void beat()                              { memory.header->engineHeartbeat.fetch_add (1); }

    void reportLoad (int id, bool ok)
    {
        memory.header->lastLoadOk.exchange (ok ? 1 : 0);
        memory.header->lastLoadId.exchange (id);
    }

    // Takes every completed command from the queue, oldest first.
    juce::StringArray takeCommands()
    {
        juce::StringArray result;

        for (;;)
        {
            const int r = memory.commandReadIndex().load();

            if (r == memory.commandWriteIndex().load() || (memory.slotFlag (r).load() & 1) == 0)
                break;

            result.add (juce::String::fromUTF8 (memory.slotText (r)));
            memory.slotFlag (r).exchange (0);
            memory.commandReadIndex().exchange ((r + 1) % Session::numSlots);
        }

        return result;
    }

    // Only the "type" of each command taken.
    juce::StringArray takeCommandTypes()
    {
        juce::StringArray types;

        for (auto& text : takeCommands())
            types.add (juce::JSON::parse (text).getProperty ("type", {}).toString());

        return types;
    }

    SharedMemoryManager& memory;
};
