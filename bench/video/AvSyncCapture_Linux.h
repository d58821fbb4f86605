#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// Screenshots of one top-level window of the X display, as the screen shows it.
class AvSyncCapture
{
public:
    AvSyncCapture();
    ~AvSyncCapture();

    struct Shot
    {
        int width = 0, height = 0;
        std::vector<uint32_t> pixels;   // 0x00RRGGBB, rows from the top
    };

    // Waits up to timeoutMs for a mapped window of that title.
    bool findWindow (const char* title, int timeoutMs);

    // The window's area of the screen now; empty when it cannot be read.
    Shot grab();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
