/*
 * Provides what the session tests share: creating a session in the temporary folder, reading its
 * raw bytes and playing the engine's part in filling the ring. Sessions land wherever the
 * temporary folder points at that moment, so a changed environment variable has to be in place
 * before the session is created.
 */
#pragma once

#include "SharedMemoryManager.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace SessionTest
{
    inline juce::File tempFolder()
    {
        return juce::File::getSpecialLocation (juce::File::tempDirectory);
    }

    // A plug-in side session in the test's temporary folder.
    inline std::unique_ptr<SharedMemoryManager> makeCreator()
    {
        auto manager = std::make_unique<SharedMemoryManager> (SessionRole::creator);
        // EXPECT is used because ASSERT returns without a value and cannot stand in a function
        // that returns one. A failure is recorded, but the manager is still handed to the caller.
        EXPECT_TRUE (manager->createSession());
        EXPECT_NE (manager->header, nullptr);
        return manager;
    }

    inline juce::MemoryBlock readBytes (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    inline juce::int32 readInt32 (const void* data, size_t offset)
    {
        // Copying the bytes works at any offset, whereas a cast pointer would need the address to
        // be aligned for an int.
        juce::int32 v;
        std::memcpy (&v, static_cast<const char*> (data) + offset, sizeof (v));
        return v;
    }

    // Writes frames to the ring the way the engine does: samples first, then the index.
    inline void writeFrames (SharedMemoryManager& m, const float* interleaved, int numFrames)
    {
        // There is no check for free space: the caller must not write more frames than the ring
        // has room for.
        int w = m.header->audioWriteIndex.load();

        for (int i = 0; i < numFrames; ++i)
        {
            m.ring()[w] = interleaved[2 * i];
            m.ring()[w + 1] = interleaved[2 * i + 1];
            w = (w + 2) % Session::ringFloats;
        }

        m.header->audioWriteIndex.store (w, std::memory_order_release);
    }

    // Changes one environment variable for the life of the object.
    struct ScopedEnv
    {
        ScopedEnv (const char* nameToUse, const juce::String& value) : name (nameToUse)
        {
            if (const char* old = std::getenv (name))
            {
                // A variable that was set but empty is told apart from one that was not set, so
                // the destructor restores exactly that state.
                hadValue = true;
                // Copied into a String because the pointer from getenv may no longer be valid
                // after setenv.
                oldValue = old;
            }

            setenv (name, value.toRawUTF8(), 1);
        }

        ~ScopedEnv()
        {
            if (hadValue)
                setenv (name, oldValue.toRawUTF8(), 1);
            else
                unsetenv (name);
        }

        // Only the pointer is kept, so the name must outlive the object, as a string literal does.
        const char* name;
        bool hadValue = false;
        juce::String oldValue;
    };
}
