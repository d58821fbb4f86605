/*
 * Puts a real plug-in and its editor on the desktop, plays the engine's side of the shared memory
 * and turns test gestures into events at window level. The harness installs its own clock source
 * first, then builds the processor, the editor and the fake engine. A test that needs a live
 * engine calls connectEngine() next, and tick() then runs the timer callbacks by hand. What the
 * plug-in sends is read back through takeCommands() as types and positions.
 */
#include "EditorTestSupport.h"
#include "MillisecondClock.h"

#include <gtest/gtest.h>

//==============================================================================
void TestMouse::send (juce::Component& target, juce::Point<int> local, juce::ModifierKeys mods)
{
    // The target must already sit in a window. The fatal assertion leaves only this function, so
    // press() or click() carries on after a failure here.
    auto* peer = target.getPeer();
    ASSERT_NE (peer, nullptr);

    // A pen-type source: buttons judge its presses by the event positions alone, so
    // tests never depend on (or move) the display's one shared pointer.
    const auto screen = target.localPointToGlobal (local);
    // Code that asks for the global modifiers instead of reading the event sees the same buttons.
    juce::ModifierKeys::currentModifiers = mods;

    // The peer wants positions relative to its own component. With a control at (95, 652) in the
    // window, the local point (10, 10) arrives as (105, 662).
    const auto inPeer = peer->getComponent().getLocalPoint (nullptr, screen).toFloat();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::pen, inPeer, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::Time::currentTimeMillis());
}

void TestMouse::press (juce::Component& target, juce::Point<int> local, bool rightButton)
{
    // The pointer arrives before it presses, as it does on a real display.
    if (! held.isAnyMouseButtonDown())
        send (target, local, {});

    // Kept for drag(), which has to repeat the button of the press for the move to count as a
    // drag.
    held = juce::ModifierKeys (rightButton ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier);
    send (target, local, held);
}

void TestMouse::drag (juce::Component& target, juce::Point<int> local)
{
    send (target, local, held);
}

void TestMouse::release (juce::Component& target, juce::Point<int> local)
{
    // Cleared before sending, because an event without a button modifier is what ends the press.
    held = {};
    send (target, local, held);
}

void TestMouse::click (juce::Component& target, bool rightButton)
{
    const auto centre = target.getLocalBounds().getCentre();
    press (target, centre, rightButton);
    release (target, centre);
}

//==============================================================================
EditorHarness::EditorHarness()
{
    ensureGui (installQuietXErrorHandler);
    // The lambda reads clockMs on every call, so a test moves time by assigning the field. It
    // captures this, so the destructor has to take the source out again.
    MillisecondClock::setSourceForTesting ([this] { return clockMs; });

    processor = std::make_unique<MarovaneAudioProcessor>();
    editor.reset (dynamic_cast<MarovaneProcessorEditor*> (processor->createEditor()));

    if (editor != nullptr)
    {
        editor->setTopLeftPosition (20, 20);
        editor->addToDesktop (0);
        editor->setVisible (true);
        mouse.release (*editor, { 2, 2 }); // no button left held by an earlier test
    }

    fake = std::make_unique<FakeEngineSide> (processor->audioEngine.sharedMemory);
}

EditorHarness::~EditorHarness()
{
    // An engine that is not ready is not asked to quit, so teardown never waits.
    if (processor->audioEngine.sharedMemory.header != nullptr)
        fake->setReady (false);

    // An editor refers to its processor and has to be deleted before it.
    editor.reset();
    processor.reset();
    MillisecondClock::setSourceForTesting ({});
}

void EditorHarness::connectEngine()
{
    // A live child process stands in for the engine program; the test plays its
    // session side.
    ASSERT_TRUE (engine().engineProcess.start (juce::StringArray { "sleep", "600" }));
    // The ready flag and a heartbeat are in place before the callback, since that single call is
    // expected to connect.
    fake->setReady (true);
    fake->beat();
    engine().timerCallback();
    ASSERT_TRUE (engine().connected);
}

void EditorHarness::tick()
{
    engine().timerCallback();
    page().timerCallback();
}

void EditorHarness::loadTrack (const juce::String& path)
{
    PlaylistItem item;
    item.path = path;
    item.title = juce::File (path).getFileNameWithoutExtension();
    engine().loadTrack (item);
}

//==============================================================================
juce::Array<TakenCommand> takeCommands (FakeEngineSide& side)
{
    juce::Array<TakenCommand> result;

    for (auto& text : side.takeCommands())
    {
        const auto json = juce::JSON::parse (text);
        TakenCommand c;
        c.type = json.getProperty ("type", {}).toString();

        // Without a position the default of -1 stays, which keeps a missing position apart from a
        // seek to 0.
        if (json.hasProperty ("pos"))
            c.pos = (double) json.getProperty ("pos", -1.0);

        result.add (c);
    }

    return result;
}

juce::StringArray typesOf (const juce::Array<TakenCommand>& commands)
{
    juce::StringArray types;

    for (auto& c : commands)
        types.add (c.type);

    return types;
}

juce::DialogWindow* findManualWindow()
{
    auto& desktop = juce::Desktop::getInstance();

    // Looks at desktop components only, so a dialog that has left the desktop is no longer found.
    // Tests poll this to wait for the closing.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* dialog = dynamic_cast<juce::DialogWindow*> (desktop.getComponent (i)))
            if (dialog->getName() == "Marovane User Manual")
                return dialog;

    return nullptr;
}
