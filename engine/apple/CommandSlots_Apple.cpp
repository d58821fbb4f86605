// The apple form's command slots: bit 0 of a slot flag marks a complete command.

#include "CommandQueueReader.h"

bool CommandQueueReader::isReady (juce::uint8 flag) noexcept
{
    return (flag & 1) != 0;
}
