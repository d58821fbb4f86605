/*
 * Creates, maps and tears down the session file, and runs the plug-in's end of the two streams in
 * it: audio leaves the ring through popAudio, commands enter the slot queue through sendCommand.
 * Both depend on the header that mapFile sets; without it popAudio gives silence and sendCommand
 * refuses. Between engines, resetForNewEngine clears the old engine's state and hands popAudio a
 * point to resume from through atomics, so that popAudio alone moves the audio read index.
 */
#include "SharedMemoryManager.h"
#include "OwnerOnlyFile.h"
#include "SessionFileClaim.h"

#include <cstring>

SharedMemoryManager::~SharedMemoryManager()
{
    // The pointer into the mapping goes first, then the mapping, and the claim only once nothing
    // here uses the file any more.
    header = nullptr;
    mappedFile.reset();
    releaseSessionFileClaim (claim);

    if (role == SessionRole::creator && sessionFile != juce::File())
        sessionFile.deleteFile();
}

juce::File SharedMemoryManager::getFallbackFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
               .getChildFile ("Marovane")
               .getChildFile ("Session");
}

bool SharedMemoryManager::createSession()
{
    if (header != nullptr)
        return true;

    if (createSessionIn (juce::File::getSpecialLocation (juce::File::tempDirectory)))
        return true;

    return createSessionIn (getFallbackFolder());
}

bool SharedMemoryManager::createSessionIn (const juce::File& folder)
{
    if (! folder.isDirectory() && ! folder.createDirectory())
        return false;

    deleteAbandonedSessions (folder);

    auto name = juce::String (Session::fileNamePrefix) + juce::Uuid().toString() + Session::fileNameSuffix;
    auto file = folder.getChildFile (name);

    // Media paths and audio pass through it: only its user may read it.
    if (! createOwnerOnlyZeroFile (file, Session::fileSize))
        return false;

    // mapFile reads sessionFile, so it is set before the call and emptied again on failure, which
    // leaves the destructor nothing to delete.
    sessionFile = file;

    if (! mapFile())
    {
        file.deleteFile();
        sessionFile = juce::File();
        return false;
    }

    // Held until this object goes: an engine never takes the file for abandoned before.
    claim = claimSessionFile (file);

    header->hostSampleRate.exchange (Session::defaultSampleRate);
    header->hostBlockSize.exchange (Session::defaultBlockSize);
    return true;
}

void SharedMemoryManager::deleteAbandonedSessions (const juce::File& folder)
{
    auto cutoff = juce::Time::getCurrentTime() - juce::RelativeTime::days (7);
    auto pattern = juce::String (Session::fileNamePrefix) + "*" + Session::fileNameSuffix;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, pattern, juce::File::findFiles))
    {
        const auto& f = entry.getFile();

        if (f.getLastModificationTime() < cutoff)
            f.deleteFile();
    }
}

bool SharedMemoryManager::mapFile()
{
    // The new mapping stays local until it proves large enough, so a failed try leaves mappedFile
    // and header as they were. In a shorter file the last slots would lie outside the mapping.
    auto mapping = std::make_unique<juce::MemoryMappedFile> (sessionFile, juce::MemoryMappedFile::readWrite, false);

    if (mapping->getData() == nullptr || mapping->getSize() < Session::fileSize)
        return false;

    mappedFile = std::move (mapping);
    header = static_cast<SessionHeader*> (mappedFile->getData());
    return true;
}

void SharedMemoryManager::resetForNewEngine()
{
    if (header == nullptr)
        return;

    header->engineReady.exchange (0);
    header->isPlaying.exchange (0);
    header->hasEnded.exchange (0);
    header->videoWindowVisible.exchange (0);
    header->position.exchange (0.0f);
    header->durationMs.exchange (0);

    for (int k = 0; k < Session::numSlots; ++k)
        slotFlag (k).exchange (0);

    // Moving the read index up to the write index empties the queue: with read 5 and write 9, the
    // four waiting commands are dropped.
    commandReadIndex().exchange (commandWriteIndex().load());

    previousEngineEnd.exchange (header->audioWriteIndex.load());
    previousEngineDiscards.exchange (header->discardGeneration.load());
    // Counted last, so that once popAudio sees the new number, the end index and discard count
    // above are already stored.
    engineGeneration.fetch_add (1);
}

void SharedMemoryManager::popAudio (juce::AudioBuffer<float>& dest, int numFrames) noexcept
{
    const int n = juce::jmax (0, juce::jmin (numFrames, dest.getNumSamples()));
    const int numChannels = dest.getNumChannels();

    if (header == nullptr || numChannels == 0)
    {
        dest.clear();
        return;
    }

    const auto engine = engineGeneration.load();

    // Runs once for each new engine number seen: what the earlier engine left in the ring is
    // skipped, and its discards count as already done.
    if (engine != readerEngineGeneration)
    {
        readerEngineGeneration = engine;
        lastDiscardGeneration = previousEngineDiscards.load();
        header->audioReadIndex.store (previousEngineEnd.load(), std::memory_order_release);
    }

    // Audio made for another rate than the DAW's is never played: after a rate change the
    // reader stays silent until the engine says its audio is for the new rate. The rate is
    // read before the discard generation, which the engine moves before it stores the rate.
    const auto ringRate = ringSampleRate().load();

    if (ringRate != 0 && ringRate != header->hostSampleRate.load())
    {
        for (int ch = 0; ch < juce::jmin (2, numChannels); ++ch)
            juce::FloatVectorOperations::clear (dest.getWritePointer (ch), n);

        return;
    }

    const auto generation = header->discardGeneration.load();

    if (generation != lastDiscardGeneration)
    {
        lastDiscardGeneration = generation;
        header->audioReadIndex.store (header->discardToIndex.load(), std::memory_order_release);
    }

    // Indices from the other process are kept inside the ring and even.
    int r = header->audioReadIndex.load (std::memory_order_acquire);
    const int w = header->audioWriteIndex.load (std::memory_order_acquire);
    r = (r & ~1) & (Session::ringFloats - 1);
    const int wr = (w & ~1) & (Session::ringFloats - 1);

    const int available = Session::framesWaiting (wr, r);
    const int copied = juce::jmin (n, available);

    const float* samples = ring();
    float* left = dest.getWritePointer (0);
    float* right = numChannels > 1 ? dest.getWritePointer (1) : nullptr;

    // At most two runs: up to the ring's end, then on from its start.
    for (int done = 0; done < copied;)
    {
        // With r at 131068 and the write index at 4, four frames wait: the first run takes the 2
        // before the ring's end, r wraps to 0, and the second takes the other 2 and leaves r at 4.
        const int run = juce::jmin (copied - done, (Session::ringFloats - r) / 2);
        const float* from = samples + r;
        float* l = left + done;

        if (right != nullptr)
        {
            float* rt = right + done;

            for (int i = 0; i < run; ++i)
            {
                l[i] = from[2 * i];
                rt[i] = from[2 * i + 1];
            }
        }
        else
        {
            for (int i = 0; i < run; ++i)
                l[i] = from[2 * i];
        }

        done += run;
        r = (r + 2 * run) & (Session::ringFloats - 1);
    }

    if (copied < n)
    {
        juce::FloatVectorOperations::clear (left + copied, n - copied);

        if (right != nullptr)
            juce::FloatVectorOperations::clear (right + copied, n - copied);
    }

    header->audioReadIndex.store (r, std::memory_order_release);
}

bool SharedMemoryManager::sendCommand (const juce::String& text)
{
    const juce::ScopedLock sl (commandLock);

    if (! isEngineReady())
        return false;

    auto utf8 = text.toUTF8();
    const auto numBytes = std::strlen (utf8.getAddress());

    if (numBytes > (size_t) Session::maxCommandBytes)
        return false;

    const int w = commandWriteIndex().load();

    if (w < 0 || w >= Session::numSlots)
        return false;

    // One slot stays empty, so that equal indices can only mean an empty queue. At most 63
    // commands wait: with write 63 and read 0, next is 0 and the command is refused.
    const int next = (w + 1) % Session::numSlots;

    if (next == commandReadIndex().load())
        return false;

    // Text, then flag, then index: a reader that sees the new index finds the slot filled. The
    // longest text, 8191 bytes, takes up the 8193-byte slot together with its zero and the flag.
    std::memcpy (slotText (w), utf8.getAddress(), numBytes + 1);
    slotFlag (w).exchange (1);
    commandWriteIndex().exchange (next);
    return true;
}
