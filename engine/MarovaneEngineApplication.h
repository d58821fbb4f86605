#pragma once

#include "EngineCore.h"
#include "SingleDeckPlayer.h"
#include "VideoWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

// The engine program: attaches the plug-in's session file, opens the video window and
// runs the pump thread "AudioPumpThread" that joins the session to the player.
class MarovaneEngineApplication : public juce::JUCEApplication,
                                  public juce::Thread
{
public:
    MarovaneEngineApplication();
    ~MarovaneEngineApplication() override;

    const juce::String getApplicationName() override    { return "MarovaneEngine"; }
    const juce::String getApplicationVersion() override { return "2.0.1"; }
    bool moreThanOneInstanceAllowed() override          { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void run() override;

    void handleCommand (const juce::String& text) { core.handleCommand (text); }
    void stopPlayer()                             { core.stopPlayer(); }
    void discardPendingAudio()                    { core.discardPendingAudio(); }
    void publishStatus()                          { core.publishStatus(); }
    void showVideoWindow (bool force);

    // The session path from the command line: the argument after "--ipc", unquoted.
    static juce::String sessionPathFromArguments (const juce::StringArray& args);

    SharedMemoryManager sharedMemory { SessionRole::attached };
    SingleDeckPlayer player;
    std::unique_ptr<VideoWindow> videoWindow;
    std::atomic<bool> windowVisible { false };

private:
    bool attachSession (const juce::StringArray& args, const juce::String& path);

    // The form's own start-up steps: the process settings before the window is built,
    // and how the player reaches the video window once it is.
    void prepareProcess();
    void bindPlayerToWindow();

    EngineCore core { sharedMemory, player, windowVisible };
};
