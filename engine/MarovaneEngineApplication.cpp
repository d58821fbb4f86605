/*
 * Runs the engine process from start-up to shutdown. initialise() maps the session file named on
 * the command line, quits if that fails or a newer engine has the session, then makes the window
 * if there is a display, binds the player, starts the pump thread and raises engineReady. run() is
 * that thread: it repeats core.runPass() until told to stop or the core ends it. shutdown() stops
 * the thread before it takes the window down.
 */
#include "MarovaneEngineApplication.h"
#include "EngineLog.h"

MarovaneEngineApplication::MarovaneEngineApplication()
    : juce::Thread ("AudioPumpThread")
{
    core.onShowVideoWindow = [this] (bool force) { showVideoWindow (force); };
    core.onQuit = [] { juce::MessageManager::callAsync ([] { juce::JUCEApplicationBase::quit(); }); };
}

MarovaneEngineApplication::~MarovaneEngineApplication() = default;

juce::String MarovaneEngineApplication::sessionPathFromArguments (const juce::StringArray& args)
{
    // Without "--ipc" indexOf() gives -1 and this returns the first argument, so attachSession()
    // checks for the flag itself. With the flag last, the index is past the end and StringArray
    // returns an empty string, which is no absolute path.
    return args[args.indexOf ("--ipc") + 1].unquoted();
}

bool MarovaneEngineApplication::attachSession (const juce::StringArray& args, const juce::String& path)
{
    if (! args.contains ("--ipc") || ! juce::File::isAbsolutePath (path))
        return false;

    const juce::File file (path);

    if (! file.existsAsFile() || file.getSize() != (juce::int64) Session::fileSize)
        return false;

    sharedMemory.sessionFile = file;

    if (! sharedMemory.mapFile())
        return false;

    core.attachedFile = identifySessionFile (file);

    // The plug-in names the launch; an engine started by hand takes the current one.
    const auto launch = juce::SystemStats::getEnvironmentVariable (Session::launchNumberVariable, {});
    // The cast keeps the low 16 bits of the variable: 65537 becomes 1.
    core.launchNumber = launch.isNotEmpty() ? (juce::uint16) launch.getIntValue() : sharedMemory.header->launchNumber.load();
    return true;
}

void MarovaneEngineApplication::initialise (const juce::String&)
{
    logEngine ("=== Engine Process Started ===");

    const auto args = getCommandLineParameterArray();
    const auto path = sessionPathFromArguments (args);

    if (! attachSession (args, path))
    {
        logEngine ("FATAL: no usable IPC session: " + path);
        setApplicationReturnValue (1);
        juce::JUCEApplicationBase::quit();
        return;
    }

    if (core.isSuperseded())
    {
        logEngine ("A newer engine serves this session. Quitting engine.");
        juce::JUCEApplicationBase::quit();
        return;
    }

    prepareProcess();

    int rate = sharedMemory.header->hostSampleRate.load();

    // 1000 becomes 44100, 1001 stays. The result goes only into the log line below;
    // followHostRate() gets no rate from here.
    if (rate < 1001)
        rate = 44100;

    logEngine ("DAW sample rate from IPC: " + juce::String (rate));

    // Without a display (a render on a server, DISPLAY unset or unreachable) there is no
    // window to make: the engine plays audio only and the window requests do nothing.
    const bool hasDisplay = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;

    if (hasDisplay)
    {
        videoWindow = std::make_unique<VideoWindow>();
        videoWindow->onVisibilityChanged = [this] (bool visible) { windowVisible.store (visible); };
        windowVisible.store (videoWindow->isVisible());

        logEngine ("VideoWindow created, binding player...");
    }
    else
    {
        windowVisible.store (false);
        logEngine ("No display available: running without the video window");
    }

    core.followHostRate();
    // Stays null without a display; bindPlayerToWindow() is called either way.
    player.videoTarget = videoWindow.get();
    bindPlayerToWindow();

    logEngine ("Starting audio pump thread...");
    startThread (juce::Thread::Priority::highest);

    // Raised only once the player is bound and the pump thread started. The check is repeated
    // because a newer engine may have taken over during start-up.
    if (! core.isSuperseded())
        sharedMemory.header->engineReady.exchange (1);

    logEngine ("Engine initialization complete");
}

void MarovaneEngineApplication::shutdown()
{
    logEngine ("Engine shutting down...");

    signalThreadShouldExit();
    stopThread (5000);

    // A superseded engine leaves the session to the engine that serves it now.
    if (sharedMemory.header != nullptr && ! core.superseded && ! core.isSuperseded())
        sharedMemory.header->engineReady.exchange (0);

    // Cleared before the window is destroyed, so that the player keeps no pointer to it.
    player.videoTarget = nullptr;
    videoWindow.reset();

    logEngine ("Engine shutdown complete");
}

void MarovaneEngineApplication::run()
{
    juce::AudioBuffer<float> block (2, 512);
    core.beginRun();

    while (! threadShouldExit())
    {
        if (! core.runPass (block))
            break;

        // A wait rather than a sleep: stopThread() wakes it early.
        wait (1);
    }
}

void MarovaneEngineApplication::showVideoWindow (bool force)
{
    // The window belongs to the message thread. It is tested there, when the call runs, since it
    // may be absent or already reset by then.
    juce::MessageManager::callAsync ([this, force]
    {
        if (videoWindow != nullptr)
            videoWindow->showOnRequest (force);
    });
}
