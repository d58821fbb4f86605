#pragma once

// A plug-in instance with a playlist view, the engine's side of its session played by
// the test, message boxes captured, and small fixture files under the test's TMPDIR.

#include "FakeEngineSide.h"
#include "GuiTestSession.h"
#include "PlaylistComponent.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>


struct CapturedBox
{
    juce::MessageBoxIconType icon;
    juce::String title, text;
};

class PlaylistTest : public ::testing::Test
{
protected:
    PlaylistTest();
    ~PlaylistTest() override;

    AudioEngine& engine() { return processor->audioEngine; }
    std::vector<PlaylistItem>& items() { return processor->audioEngine.playlist; }

    // Creates the view (as a new editor would) and gives it a size.
    void openView (int width = 600, int height = 500);

    // Marks the engine ready and connected, so every command is queued for it.
    void connectEngine();

    // The engine publishes its status (having taken the current load), the core copies
    // it, then the view ticks once. With statusLagTicks above 0 the copy the view sees
    // is that many ticks old, as when the view's tick runs before the core's copy.
    void tick (bool ended, bool playing = false);
    void ticks (int n, bool ended, bool playing = false);
    int statusLagTicks = 0;

    // Which current tracks the engine fails to open (none unless set).
    std::function<bool (const juce::String& path)> loadFails;

    juce::StringArray takeTypes() { return fake->takeCommandTypes(); }
    juce::StringArray takeCommands() { return fake->takeCommands(); }

    // A file (parent folders made) below the fixture folder, empty unless given text.
    juce::File makeFile (const juce::String& relativePath, const juce::String& content = {});
    // n tracks t1..tn added to the playlist, the first selected.
    void addTracks (int n);

    std::unique_ptr<MarovaneAudioProcessor> processor;
    std::unique_ptr<FakeEngineSide> fake;
    std::unique_ptr<PlaylistComponent> view;
    std::vector<CapturedBox> boxes;
    juce::File root;

private:
    struct PublishedStatus { bool ended, playing; juce::uint32 loadId; bool ok; };
    std::vector<PublishedStatus> published;
};
