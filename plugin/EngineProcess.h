#pragma once

#include <juce_core/juce_core.h>

// The engine process the plug-in starts. The child gets only its standard streams
// (all on /dev/null), none of the host's other descriptors, and default signal
// handling; every child started is reaped by isRunning, waitForProcessToFinish or
// the next start.
class EngineProcess
{
public:
    EngineProcess() = default;
    ~EngineProcess();

    EngineProcess (const EngineProcess&) = delete;
    EngineProcess& operator= (const EngineProcess&) = delete;

    // args[0] is the program (searched on PATH when it holds no slash); each entry of
    // environment is "NAME=value", added to the host's environment for the child.
    bool start (const juce::StringArray& args, const juce::StringArray& environment = {});

    // False once the child has exited; the exited child is reaped here.
    bool isRunning();

    bool kill();
    bool waitForProcessToFinish (int timeoutMs);

    int getProcessId() const noexcept { return pid; }

private:
    int pid = 0;
};
