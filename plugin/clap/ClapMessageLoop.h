#pragma once

#include "ClapAbi.h"

#include <memory>

// JUCE's message loop for one plug-in instance. When the host offers timer support, the
// host's main thread becomes JUCE's message thread: a host timer dispatches whatever is
// pending, and JUCE's file descriptors (its message queue, the X display) are handed to
// the host's fd support, when offered, so that events are dispatched as they arrive.
// Without timer support JUCE keeps its own plug-in message thread. The timer and the fds
// are registered on the first main-thread call after init(): a callback the loop asks
// for, or registerWithHost.
class ClapMessageLoop
{
public:
    explicit ClapMessageLoop (const clap_host& host);
    ~ClapMessageLoop();

    // Host callbacks, on the main thread.
    void onTimer (clap_id timerId);
    void onFd (int fd, uint32_t flags);
    void onMainThread();

    // Registers the timer and the fds now, if that is still to be done (main thread,
    // after init() has returned).
    void registerWithHost();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
