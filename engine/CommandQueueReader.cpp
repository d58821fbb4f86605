#include "CommandQueueReader.h"
#include "EngineLog.h"

#include <cstring>

namespace
{
    constexpr size_t slotTextBytes = Session::slotSize - 1;

    bool isSlotIndex (int index) noexcept { return index >= 0 && index < Session::numSlots; }
}

juce::String CommandQueueReader::readCommand (SharedMemoryManager& shm)
{
    if (shm.header == nullptr)
        return {};

    const int r = shm.commandReadIndex().load();
    const int w = shm.commandWriteIndex().load();

    if (r == w)
        return {};

    // Only the plug-in moves the write index: while it is damaged the queue stays shut.
    if (! isSlotIndex (w))
    {
        if (! loggedWriteIndex)
        {
            loggedWriteIndex = true;
            logEngine ("Command queue: damaged write index " + juce::String (w) + ", commands ignored");
        }

        return {};
    }

    // A damaged read index drops whatever waits: reading resumes at the write index.
    if (! isSlotIndex (r))
    {
        shm.commandReadIndex().exchange (w);

        if (! loggedReadIndex)
        {
            loggedReadIndex = true;
            logEngine ("Command queue: damaged read index " + juce::String (r) + ", reset to " + juce::String (w));
        }

        return {};
    }

    if (! isReady (shm.slotFlag (r).load()))
        return {};

    const char* text = shm.slotText (r);
    const auto* end = static_cast<const char*> (std::memchr (text, 0, slotTextBytes));

    juce::String command;

    if (end == nullptr)
    {
        // No terminating zero inside the slot: the slot is dropped unread.
        if (! loggedUnterminated)
        {
            loggedUnterminated = true;
            logEngine ("Command queue: slot " + juce::String (r) + " has no terminating zero, dropped");
        }
    }
    else if (! juce::CharPointer_UTF8::isValidString (text, (int) (end - text)))
    {
        // Broken UTF-8 would make JUCE's text walkers step over the terminating zero.
        if (! loggedInvalidText)
        {
            loggedInvalidText = true;
            logEngine ("Command queue: slot " + juce::String (r) + " is not UTF-8 text, dropped");
        }
    }
    else
    {
        command = juce::String::fromUTF8 (text, (int) (end - text));
    }

    shm.slotFlag (r).exchange (0);
    shm.commandReadIndex().exchange ((r + 1) % Session::numSlots);
    return command;
}
