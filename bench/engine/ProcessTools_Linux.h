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

    // CPU time the process has used so far, user plus system, in seconds; -1 when the
    // process cannot be read.
    double cpuSeconds (int pid);

    // CPU time of this process's children that have ended and been waited for.
    double childrenCpuSeconds();
}
