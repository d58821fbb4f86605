// Linux: the pump thread waits about 1 ms per pass. The kernel may let such a wait run
// up to the timer slack late (50 us by default, more for background processes), so
// the slack of the calling thread is lowered to 1 ns; the threads it starts later
// (the pump thread, the OpenGL thread) inherit it.

#include "KeepProcessResponsive.h"
#include "EngineLog.h"

#include <sys/prctl.h>

void keepProcessResponsive()
{
    static const bool applied = []
    {
        const bool ok = prctl (PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;

        if (! ok)
            logEngine ("keepProcessResponsive: could not lower the timer slack");

        return ok;
    }();

    juce::ignoreUnused (applied);
}
