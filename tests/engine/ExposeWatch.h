#pragma once

#include <memory>

// Counts the server's requests to paint a window or a window inside it (Expose events), seen on an X
// connection of the test's own, so that a test can tell paints asked for (a window of
// another program moved off it) from paints of the window's own making.
class ExposeWatch
{
public:
    explicit ExposeWatch (unsigned long window);
    ~ExposeWatch();

    // The Expose events for the window and those inside it so far.
    int count();

private:
    void* display = nullptr;
    unsigned long window = 0;
    int seen = 0;
    struct Watched;
    std::unique_ptr<Watched> watched;
};
