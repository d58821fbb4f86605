#pragma once

#include <juce_core/juce_core.h>

class SharedMemoryManager;

// The plug-in's only writer of engine commands, and the holder of the status snapshot
// that the editor reads.
class RemotePlayerFacade
{
public:
    explicit RemotePlayerFacade (SharedMemoryManager& memory) noexcept : sharedMemory (memory) {}

    void send (const juce::String& type);
    void send (const juce::String& type, const juce::String& key, float value);
    bool loadFile (const juce::String& path, float volume, float speed, unsigned int id);
    void setVolume (float v);
    void setRate (float r);
    void setPosition (float p);
    void pause();

    // Copies the status from the session header while the engine is ready, else zeros.
    void refreshStatus();

    // The command texts, exactly as they are queued.
    static juce::String makeCommand (const juce::String& type);
    static juce::String makeCommand (const juce::String& type, const juce::String& key, float value);
    static juce::String makeLoadCommand (const juce::String& path, float volume, float speed, unsigned int id);

    SharedMemoryManager& sharedMemory;

    bool isPlaying = false;
    bool hasEnded = false;
    bool loadOk = false;             // the engine's last load opened its file
    juce::uint32 statusLoadId = 0;   // the load the engine had taken when this status was copied
    bool videoWindowVisible = false;
    float position = 0.0f;
    juce::int64 durationMs = 0;
};
