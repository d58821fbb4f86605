#pragma once

#include "SessionLayout.h"

#include <juce_core/juce_core.h>

#include <memory>

// A read-only view of one plug-in instance's session file: the "Marovane2_IPC_v5_*.dat"
// file that the instance has mapped into this process.
class HostSessionView
{
public:
    // Every session file mapped in this process.
    static juce::Array<juce::File> listSessionFiles();

    // The newest file of `now` that is not in `before`; an empty File when none.
    static juce::File findNewSession (const juce::Array<juce::File>& before, const juce::Array<juce::File>& now);

    bool open (const juce::File& sessionFile);
    void close();
    bool isOpen() const noexcept { return header != nullptr; }
    const juce::File& getFile() const noexcept { return file; }

    bool isEngineReady() const noexcept;
    int lastLoadId() const noexcept;

    // "ready=1 playing=0 ..." for STATUS lines.
    juce::String statusFields() const;
    // Every header field as key=value, for SESSIONINFO lines.
    juce::String infoFields() const;
    // hostSampleRate and hostBlockSize.
    juce::String prepareFields() const;

private:
    juce::File file;
    std::unique_ptr<juce::MemoryMappedFile> mapping;
    const SessionHeader* header = nullptr;
};
