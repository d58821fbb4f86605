/*
 * Turns the steady clock's count into seconds, through one shared object that is created on the
 * first call.
 */
#include "HostClock.h"

#include <chrono>

namespace
{
    struct MonotonicClock final : HostClock
    {
        double now() const override
        {
            using namespace std::chrono;
            return duration<double> (steady_clock::now().time_since_epoch()).count();
        }
    };
}

const HostClock& HostClock::system()
{
    static const MonotonicClock clock;
    return clock;
}
