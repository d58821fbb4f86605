#pragma once

// A plug-in instance with its editor on an Xvfb desktop, the engine's side of its
// session played by the test, a frozen supervision clock, and a pointer driven through
// the editor window as the windowing system would drive it.

#include "FakeEngineSide.h"
#include "GuiTestSession.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// Keeps Xlib's default error handler from killing a console program on a bare X server.
void installQuietXErrorHandler();

// Presses, drags and releases for any component on the desktop, sent through its
// window as the windowing system sends them (from a pen-type pointer, with the
// mouse-button modifiers of the press).
struct TestMouse
{
    void press (juce::Component& target, juce::Point<int> local, bool rightButton = false);
    void drag (juce::Component& target, juce::Point<int> local);
    void release (juce::Component& target, juce::Point<int> local);
    void click (juce::Component& target, bool rightButton = false);

private:
    void send (juce::Component& target, juce::Point<int> local, juce::ModifierKeys mods);
    juce::ModifierKeys held;
};

struct EditorHarness
{
    EditorHarness();
    ~EditorHarness();

    AudioEngine& engine() { return processor->audioEngine; }
    MainComponent& main() { return *editor->mainComponent; }
    MediaPage& page() { return *editor->mainComponent->mediaPage; }
    HeaderBar& header() { return editor->mainComponent->headerBar; }

    // Plays an engine that has started and set its ready flag.
    void connectEngine();
    // The core's timer tick (heartbeat, supervision, status copy) then the page's.
    void tick();
    // Sets a current track, as selecting one in the playlist would.
    void loadTrack (const juce::String& path);

    juce::uint32 clockMs = 5000000;
    std::unique_ptr<MarovaneAudioProcessor> processor;
    std::unique_ptr<MarovaneProcessorEditor> editor;
    std::unique_ptr<FakeEngineSide> fake;
    TestMouse mouse;
};

// The "type" and, for a seek, the "pos" of the commands the engine side takes.
struct TakenCommand
{
    juce::String type;
    double pos = -1.0;
};

juce::Array<TakenCommand> takeCommands (FakeEngineSide& side);

// The open manual dialog, or nullptr.
juce::DialogWindow* findManualWindow();
juce::StringArray typesOf (const juce::Array<TakenCommand>& commands);
