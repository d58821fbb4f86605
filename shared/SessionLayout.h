#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// Byte layout of the session file that one plug-in instance shares with its engine.
// Both programs map the same file; every header field, both queue indices and every
// slot flag is accessed as a lock-free atomic of its width.
namespace Session
{
    constexpr size_t fileSize          = 1048720;   // 0x100090
    constexpr size_t headerOffset      = 0x00000;
    constexpr size_t headerSize        = 68;
    constexpr size_t ringOffset        = 0x00044;
    constexpr int    ringFloats        = 131072;
    constexpr int    ringFrames        = ringFloats / 2;
    constexpr int    maxWaitingFrames  = ringFrames - 1;  // the writer never lets more wait
    constexpr size_t queueOffset       = 0x80044;
    constexpr size_t writeIndexOffset  = 0x80044;
    constexpr size_t readIndexOffset   = 0x80048;
    constexpr size_t slotsOffset       = 0x8004C;
    constexpr int    numSlots          = 64;
    constexpr size_t slotSize          = 8193;
    constexpr int    maxCommandBytes   = 8191;       // text bytes before the terminating zero
    constexpr size_t spareOffset       = 0x10008C;
    constexpr size_t ringRateOffset    = spareOffset;   // i32: the rate the ring's audio is made for

    constexpr int defaultSampleRate = 44100;
    constexpr int defaultBlockSize  = 512;

    // The environment variable that tells a launched engine its launch number.
    constexpr const char* launchNumberVariable = "MAROVANE_LAUNCH_NUMBER";

    constexpr const char* fileNamePrefix = "Marovane2_IPC_v5_";
    constexpr const char* fileNameSuffix = ".dat";

    static_assert (ringOffset + ringFloats * sizeof (float) == queueOffset, "ring ends where the queue starts");
    static_assert (slotsOffset + numSlots * slotSize == spareOffset, "slots end at the spare bytes");
    static_assert (spareOffset + 4 == fileSize, "spare bytes end the file");

    // Frames waiting between a write and a read index (both count floats).
    inline int framesWaiting (int writeIndex, int readIndex) noexcept
    {
        return ((writeIndex - readIndex + ringFloats) % ringFloats) / 2;
    }
}

struct SessionHeader
{
    std::atomic<uint8_t>  engineReady;          // 0x00
    std::atomic<uint8_t>  isPlaying;            // 0x01
    std::atomic<uint8_t>  hasEnded;             // 0x02
    std::atomic<uint8_t>  videoWindowVisible;   // 0x03
    std::atomic<float>    position;             // 0x04
    std::atomic<int64_t>  durationMs;           // 0x08
    std::atomic<int32_t>  engineHeartbeat;      // 0x10
    std::atomic<int32_t>  lastLoadId;           // 0x14
    std::atomic<uint8_t>  lastLoadOk;           // 0x18
    std::atomic<uint8_t>  hostRendersOffline;   // 0x19: bit 0 set while the host's blocks are offline
    std::atomic<uint16_t> launchNumber;         // 0x1A: counts the plug-in's engine launches
    std::atomic<int32_t>  hostSampleRate;       // 0x1C
    std::atomic<int32_t>  hostBlockSize;        // 0x20
    std::atomic<int32_t>  pluginHeartbeat;      // 0x24
    std::atomic<int32_t>  midiPlayPauseCount;   // 0x28
    std::atomic<int32_t>  midiStopCount;        // 0x2C
    std::atomic<int32_t>  midiShowVideoCount;   // 0x30
    std::atomic<int32_t>  audioWriteIndex;      // 0x34
    std::atomic<int32_t>  audioReadIndex;       // 0x38
    std::atomic<int32_t>  discardToIndex;       // 0x3C
    std::atomic<int32_t>  discardGeneration;    // 0x40
};

static_assert (std::atomic<uint8_t>::is_always_lock_free && sizeof (std::atomic<uint8_t>) == 1, "u8 atomics");
static_assert (std::atomic<uint16_t>::is_always_lock_free && sizeof (std::atomic<uint16_t>) == 2, "u16 atomics");
static_assert (std::atomic<int32_t>::is_always_lock_free && sizeof (std::atomic<int32_t>) == 4, "i32 atomics");
static_assert (std::atomic<int64_t>::is_always_lock_free && sizeof (std::atomic<int64_t>) == 8, "i64 atomics");
static_assert (std::atomic<float>::is_always_lock_free && sizeof (std::atomic<float>) == 4, "f32 atomics");

#if defined (__GNUC__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Winvalid-offsetof"
#endif
static_assert (offsetof (SessionHeader, isPlaying)          == 0x01, "layout");
static_assert (offsetof (SessionHeader, position)           == 0x04, "layout");
static_assert (offsetof (SessionHeader, durationMs)         == 0x08, "layout");
static_assert (offsetof (SessionHeader, engineHeartbeat)    == 0x10, "layout");
static_assert (offsetof (SessionHeader, lastLoadId)         == 0x14, "layout");
static_assert (offsetof (SessionHeader, lastLoadOk)         == 0x18, "layout");
static_assert (offsetof (SessionHeader, hostRendersOffline) == 0x19, "layout");
static_assert (offsetof (SessionHeader, launchNumber)       == 0x1A, "layout");
static_assert (offsetof (SessionHeader, hostSampleRate)     == 0x1C, "layout");
static_assert (offsetof (SessionHeader, hostBlockSize)      == 0x20, "layout");
static_assert (offsetof (SessionHeader, pluginHeartbeat)    == 0x24, "layout");
static_assert (offsetof (SessionHeader, midiPlayPauseCount) == 0x28, "layout");
static_assert (offsetof (SessionHeader, midiStopCount)      == 0x2C, "layout");
static_assert (offsetof (SessionHeader, midiShowVideoCount) == 0x30, "layout");
static_assert (offsetof (SessionHeader, audioWriteIndex)    == 0x34, "layout");
static_assert (offsetof (SessionHeader, audioReadIndex)     == 0x38, "layout");
static_assert (offsetof (SessionHeader, discardToIndex)     == 0x3C, "layout");
static_assert (offsetof (SessionHeader, discardGeneration)  == 0x40, "layout");
#if defined (__GNUC__)
 #pragma GCC diagnostic pop
#endif
