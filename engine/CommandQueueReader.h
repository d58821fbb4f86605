#pragma once

#include "SharedMemoryManager.h"

// The engine's side of the command queue. Never reads outside the queue or a slot,
// whatever a damaged session file holds in its indices or slots.
class CommandQueueReader
{
public:
    // Takes the next completed command from the queue. Empty when there is none, when
    // the slot's text is empty, or when a damaged index or slot was just repaired (a slot
    // without its terminating zero, or whose text is not UTF-8, is dropped).
    juce::String readCommand (SharedMemoryManager& shm);

    // Whether a slot flag marks the slot's command as complete (the form's own test).
    static bool isReady (juce::uint8 flag) noexcept;

private:
    // Each kind of damage is logged once per engine run.
    bool loggedWriteIndex = false;
    bool loggedReadIndex = false;
    bool loggedUnterminated = false;
    bool loggedInvalidText = false;
};
