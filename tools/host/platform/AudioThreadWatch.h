#pragma once

// While an AudioThreadWatch lives, the heap calls (malloc, free and their kin) and mutex
// locks that its thread makes are counted, whichever module makes them. Not available
// in sanitizer builds, whose allocator stands in front of everything.
class AudioThreadWatch
{
public:
    AudioThreadWatch() noexcept;
    ~AudioThreadWatch();

    struct Counts
    {
        long watchedCalls = 0, heapCalls = 0, lockCalls = 0;
    };

    static bool isAvailable() noexcept;
    static Counts counts() noexcept;

    AudioThreadWatch (const AudioThreadWatch&) = delete;
    AudioThreadWatch& operator= (const AudioThreadWatch&) = delete;
};
