#pragma once

#include "SessionLayout.h"

#include <juce_core/juce_core.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

enum class SessionRole : int32_t
{
    creator  = 0,   // the plug-in: creates the file and deletes it at the end
    attached = 1    // the engine: maps an existing file and never deletes it
};

// Creates, maps, reads, writes and releases the session file. One class for the
// plug-in (creator) and the engine (attached).
class SharedMemoryManager
{
public:
    explicit SharedMemoryManager (SessionRole roleToUse) noexcept : role (roleToUse) {}
    ~SharedMemoryManager();

    SharedMemoryManager (const SharedMemoryManager&) = delete;
    SharedMemoryManager& operator= (const SharedMemoryManager&) = delete;

    // Plug-in side
    bool createSession();
    bool createSessionIn (const juce::File& folder);
    static void deleteAbandonedSessions (const juce::File& folder);
    void resetForNewEngine();
    void popAudio (juce::AudioBuffer<float>& dest, int numFrames) noexcept;
    bool sendCommand (const juce::String& text);

    // Both sides
    bool mapFile();

    const SessionRole role;
    juce::File sessionFile;
    std::unique_ptr<juce::MemoryMappedFile> mappedFile;
    SessionHeader* header = nullptr;
    int lastDiscardGeneration = 0;
    juce::CriticalSection commandLock;
    int claim = -1;   // plug-in side: the claim on the file while it lives

    // Plug-in side: where the engine before the current one stopped writing. Each
    // resetForNewEngine counts a new engine; popAudio then continues from that point,
    // so no audio of an earlier engine is played.
    std::atomic<juce::uint32> engineGeneration { 0 };
    std::atomic<int32_t> previousEngineEnd { 0 };
    std::atomic<int32_t> previousEngineDiscards { 0 };
    juce::uint32 readerEngineGeneration = 0;   // audio thread only

    // Views into the mapping; only valid while header is set.
    char* base() const noexcept                       { return reinterpret_cast<char*> (header); }
    float* ring() const noexcept                      { return reinterpret_cast<float*> (base() + Session::ringOffset); }
    std::atomic<int32_t>& commandWriteIndex() const noexcept { return *reinterpret_cast<std::atomic<int32_t>*> (base() + Session::writeIndexOffset); }
    std::atomic<int32_t>& commandReadIndex() const noexcept  { return *reinterpret_cast<std::atomic<int32_t>*> (base() + Session::readIndexOffset); }
    char* slot (int k) const noexcept                 { return base() + Session::slotsOffset + (size_t) k * Session::slotSize; }
    std::atomic<uint8_t>& slotFlag (int k) const noexcept { return *reinterpret_cast<std::atomic<uint8_t>*> (slot (k)); }
    char* slotText (int k) const noexcept             { return slot (k) + 1; }

    // The DAW rate the engine makes the ring's audio for, 0 while it does not say: the
    // engine stores it after the discard that drops audio made for an earlier rate.
    std::atomic<int32_t>& ringSampleRate() const noexcept { return *reinterpret_cast<std::atomic<int32_t>*> (base() + Session::ringRateOffset); }

    bool isEngineReady() const noexcept { return header != nullptr && (header->engineReady.load() & 1) != 0; }

    // The fallback folder when the temporary folder cannot hold the session.
    static juce::File getFallbackFolder();
};
