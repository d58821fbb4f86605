#pragma once

// Host time in seconds from a monotonic clock (seconds since boot), the time base of the
// video players and their outputs. Tests pass a clock of their own.
class HostClock
{
public:
    virtual ~HostClock() = default;
    virtual double now() const = 0;

    // The machine's monotonic clock.
    static const HostClock& system();
};
