#pragma once

#include <string>
#include <vector>

// Starting, watching and measuring child processes for the benchmarks.
namespace ProcessTools
{
    // Starts the program with its arguments; returns its process id, or -1.
    int spawn (const std::vector<std::string>& command, bool quiet = true);

    // Waits up to timeoutMs for the process to end; true when it did.
    bool waitForExit (int pid, int timeoutMs);

    void kill (int pid);

    // Freezes a process (SIGSTOP) and lets it go on (SIGCONT).
    void pause (int pid);
    void resume (int pid);

    // CPU time the process has used so far, user plus system, in seconds; -1 when the
    // process cannot be read.
    double cpuSeconds (int pid);

    // CPU time of this process's children that have ended and been waited for.
    double childrenCpuSeconds();

    // CPU time of a running process from its kernel CPU clock, to the nanosecond
    // (threads that have ended included); -1 when it cannot be read.
    double preciseCpuSeconds (int pid);

    int currentProcessId();
    int currentThreadId();

    // One thread of a process as the kernel counts it: its name, time on a CPU and
    // context switches (each voluntary one is a sleep, so about one wake-up).
    struct ThreadSample
    {
        int tid = 0;
        std::string name;
        double cpuSeconds = 0.0;
        long long voluntarySwitches = 0, involuntarySwitches = 0;
    };

    std::vector<ThreadSample> sampleThreads (int pid);
}
