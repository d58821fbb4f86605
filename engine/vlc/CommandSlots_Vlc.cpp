// The vlc form's command slots: any non-zero slot flag marks a complete command.

#include "CommandQueueReader.h"

bool CommandQueueReader::isReady (juce::uint8 flag) noexcept
{
    return flag != 0;
}
