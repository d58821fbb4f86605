// Starting, watching, greeting, relaunching and stopping the media engine process.

#include "AudioEngine.h"
#include "AppLogger.h"
#include "MillisecondClock.h"

namespace
{
    // Kills the child and reaps it, so that no zombie is left behind in the host.
    void killAndReap (EngineProcess& process)
    {
        process.kill();
        process.waitForProcessToFinish (1000);
    }
}

bool AudioEngine::isEngineProcessGone()
{
    const auto t = MillisecondClock::now();
    const int h = sharedMemory.header != nullptr ? sharedMemory.header->engineHeartbeat.load() : 0;

    if (h != lastEngineHeartbeat)
    {
        lastEngineHeartbeat = h;
        lastHeartbeatChangeMs = t;
    }

    if (launchedViaOpener)
        return (juce::uint32) (t - lastHeartbeatChangeMs) > openerSilenceMs;

    return ! engineProcess.isRunning();
}

void AudioEngine::superviseEngine()
{
    const auto now = MillisecondClock::now();

    // A child that has exited is reaped at once: the engine, or the launcher of a
    // detached engine, which ends as soon as it has started it.
    engineProcess.isRunning();

    if (sharedMemory.isEngineReady())
    {
        if (! isEngineProcessGone())
        {
            if (! connected)
            {
                connected = true;
                connectedSinceMs = now;
                engineConnected();
            }
            else if (launchAttempts > 0 && (juce::uint32) (now - connectedSinceMs) > connectedResetMs)
            {
                launchAttempts = 0;
            }

            return;
        }

        AppLogger::getInstance().log (AppLogger::Level::error, "AudioEngine: the engine process died");
        sharedMemory.resetForNewEngine();
    }

    connected = false;

    if (! engineWanted || sharedMemory.header == nullptr || launchAttempts > maxLaunchesInARow - 1)
        return;

    if (launchAttempts <= 0)
    {
        launchEngine();
        return;
    }

    const auto elapsed = (juce::uint32) (now - lastLaunchMs);

    if (elapsed < relaunchMinMs)
        return;

    if (launchedViaOpener)
    {
        if (elapsed >= relaunchStuckMs)
            launchEngine();
    }
    else if (elapsed >= relaunchStuckMs || ! engineProcess.isRunning())
    {
        launchEngine();
    }
}

void AudioEngine::engineConnected()
{
    AppLogger::getInstance().log (AppLogger::Level::info, "AudioEngine: engine connected");

    if (currentPath.isNotEmpty())
    {
        // A relaunched engine's answer must be told apart from the dead one's report of
        // the same load: give the load a new id.
        if ((juce::uint32) sharedMemory.header->lastLoadId.load() == loadId)
            ++loadId;

        playPauseHold.exchange ((juce::int64) loadId);
    }
    else
    {
        playPauseHold.exchange (playPauseHoldOff);
        heldPlayPauses.exchange (0);
    }

    sendCurrentTrack();

    if (playPending && ! loadRefused)
        remotePlayer->send ("play");

    playPending = false;
    remotePlayer->send ("show_window");
}

void AudioEngine::launchEngine()
{
    auto& logger = AppLogger::getInstance();
    const auto exe = findEngineExecutable();

    ++launchAttempts;
    lastLaunchMs = MillisecondClock::now();
    launchedViaOpener = false;

    if (exe == juce::File())
    {
        logger.log (AppLogger::Level::error, "AudioEngine: CRITICAL - MarovaneEngine was not found");
        launchAttempts = maxLaunchesInARow;
        return;
    }

    if (engineProcess.isRunning())
        killAndReap (engineProcess);

    sharedMemory.resetForNewEngine();
    heldPlayPauses.exchange (0);
    playPauseHold.exchange (playPauseHoldUntilConnected);

    lastEngineHeartbeat = sharedMemory.header != nullptr ? sharedMemory.header->engineHeartbeat.load() : 0;
    lastHeartbeatChangeMs = lastLaunchMs;

    juce::StringArray args;

    if (launchesThroughOpener())
    {
        // A launch through the opener detaches the engine from the plug-in, so that it
        // is not our child; its liveness is then judged by its heartbeat alone.
        launchedViaOpener = true;
        args.add ("/usr/bin/setsid");
        args.add ("--fork");
        args.add (exe.getFullPathName());
    }
    else
    {
        args.add (exe.getFullPathName());
    }

    args.add ("--ipc");
    args.add (sharedMemory.sessionFile.getFullPathName());

    // A new launch number: any engine of an earlier launch that is still about stops
    // serving the session as soon as it sees it.
    const auto launchNumber = sharedMemory.header != nullptr ? (juce::uint16) (sharedMemory.header->launchNumber.fetch_add (1) + 1) : (juce::uint16) 0;
    const juce::StringArray environment { juce::String (Session::launchNumberVariable) + "=" + juce::String (launchNumber) };

    logger.log (AppLogger::Level::info, "AudioEngine: launching (attempt " + juce::String (launchAttempts) + "): "
                                            + args.joinIntoString (" "));

    if (! engineProcess.start (args, environment))
        logger.log (AppLogger::Level::error, "AudioEngine: failed to start the engine process");
}

void AudioEngine::terminateEngine()
{
    if (sharedMemory.isEngineReady())
    {
        remotePlayer->send ("stop");
        remotePlayer->send ("quit");

        auto isDone = [this]
        {
            if (launchedViaOpener)
                return ! sharedMemory.isEngineReady();

            return ! engineProcess.isRunning();
        };

        bool done = false;

        for (int i = 0; i < 100 && ! done; ++i)
        {
            if (isDone())
                done = true;
            else
                juce::Thread::sleep (20);
        }

        if (! done)
            AppLogger::getInstance().log (AppLogger::Level::warn, "AudioEngine: the engine did not quit by itself");
    }

    if (engineProcess.isRunning())
        killAndReap (engineProcess);
}

juce::String AudioEngine::getProblemDescription() const
{
    auto* h = sharedMemory.header;

    if (h == nullptr)
        return "Could not create the media engine's shared memory";

    const bool ready = (h->engineReady.load() & 1) != 0;

    if (engineWanted && ! ready && launchAttempts >= maxLaunchesInARow
        && (juce::uint32) (MillisecondClock::now() - lastLaunchMs) > problemAfterMs)
        return "The media engine could not be started - please reinstall Marovane2";

    if (currentPath.isNotEmpty() && loadRefused)
        return "Cannot play: " + juce::File (currentPath).getFileName();

    if (currentPath.isNotEmpty() && ready
        && (juce::uint32) h->lastLoadId.load() == loadId
        && (h->lastLoadOk.load() & 1) == 0)
        return "Cannot play: " + juce::File (currentPath).getFileName();

    return {};
}
