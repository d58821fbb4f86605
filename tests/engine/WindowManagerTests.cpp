// The engine's video window on a desktop with a window manager (openbox, on a display of
// its own): a stand-in DAW window holds the keyboard while the real engine program
// shows, raises, hides and shows its window as MIDI note 17 and the close button ask.

#include "DesktopProbe.h"
#include "EngineProcessSupport.h"
#include "EngineTestSupport.h"
#include "GuiTestSupport.h"

#include <cstdlib>

using namespace EngineTest;

namespace
{
    const juce::String videoTitle ("Marovane2 Video Output");

    // Share of the area's pixels that are not (nearly) black.
    float litShare (const juce::Image& screen, juce::Rectangle<int> area)
    {
        int lit = 0, total = 0;

        for (int y = area.getY() + 4; y < area.getBottom() - 4; y += 6)
            for (int x = area.getX() + 4; x < area.getRight() - 4; x += 6)
            {
                ++total;
                lit += screen.getPixelAt (x, y).getBrightness() > 0.15f ? 1 : 0;
            }

        return total > 0 ? (float) lit / (float) total : 0.0f;
    }
}

class WindowManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const char* why = std::getenv ("MAROVANE_NO_WINDOW_MANAGER"))
            GTEST_SKIP() << "No window manager to test with: " << why;

        installQuietXErrorHandler();
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        ASSERT_TRUE (session.ok);
        session.header().hostSampleRate.exchange (48000);

        // The DAW: a window of another program that the user has clicked into.
        daw = std::make_unique<juce::DocumentWindow> ("Stand-in DAW", juce::Colours::darkgrey, juce::DocumentWindow::allButtons);
        daw->setUsingNativeTitleBar (true);
        daw->setBounds (60, 80, 700, 500);
        daw->setVisible (true);
        ASSERT_TRUE (waitUntil ([&] { return DesktopProbe::findWindow ("Stand-in DAW") != 0; }));
        dawWindow = DesktopProbe::findWindow ("Stand-in DAW");
        focusDaw();
    }

    void TearDown() override
    {
        if (engine.isRunning())
        {
            session.shm.sendCommand (makeCommand ("quit"));

            if (! engine.waitForProcessToFinish (20000))
                engine.kill();
        }

        daw.reset();
        gui.reset();
    }

    void focusDaw()
    {
        ASSERT_TRUE (DesktopProbe::clickAt (DesktopProbe::clientArea (dawWindow).getCentre()));
        ASSERT_TRUE (wait ([&] { return DesktopProbe::focusedWindow() == dawWindow; }))
            << "the stand-in DAW did not get the focus by a click";
    }

    // The message loop runs (the stand-in DAW is a live window) and the plug-in's
    // heartbeat goes on while waiting.
    bool wait (const std::function<bool()>& condition, int timeoutMs = 15000)
    {
        return waitUntil (condition, timeoutMs, [&] { session.header().pluginHeartbeat.fetch_add (1); });
    }

    void settle (int ms) { wait ([] { return false; }, ms); }

    DesktopProbe::WindowId startEngine()
    {
        EXPECT_TRUE (EngineTest::startEngine (engine, { "--ipc", session.shm.sessionFile.getFullPathName() }));
        EXPECT_TRUE (wait ([&] { return session.header().engineReady.load() == 1; }, 30000));
        EXPECT_TRUE (wait ([&] { return DesktopProbe::findWindow (videoTitle) != 0; }));
        settle (500);
        return DesktopProbe::findWindow (videoTitle);
    }

    void noteSeventeen()
    {
        session.header().midiShowVideoCount.fetch_add (1);
    }

    TestSession session;
    juce::ChildProcess engine;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<juce::DocumentWindow> daw;
    DesktopProbe::WindowId dawWindow = 0;
};

// The window appears, and note 17 raises it, without taking the keyboard from the DAW;
// a click into it still focuses it.
TEST_F (WindowManagerTest, VideoWindowLeavesTheKeyboardWithTheDaw)
{
    const auto video = startEngine();
    ASSERT_NE (video, 0u);
    EXPECT_EQ (DesktopProbe::focusedWindow(), dawWindow) << "the video window took the focus when it appeared";

    for (int i = 0; i < 2; ++i)
    {
        noteSeventeen();
        settle (600);
        EXPECT_EQ (DesktopProbe::focusedWindow(), dawWindow) << "note 17 took the focus";
        EXPECT_NE (DesktopProbe::findWindow (videoTitle), 0u);
    }

    ASSERT_TRUE (DesktopProbe::clickAt (DesktopProbe::clientArea (video).getCentre()));
    EXPECT_TRUE (wait ([&] { return DesktopProbe::focusedWindow() == video; }, 5000)) << "a click did not focus it";

    // Hidden by its close button and shown again by note 17: still not focused.
    focusDaw();
    ASSERT_TRUE (DesktopProbe::closeWithWindowManager (video));
    ASSERT_TRUE (wait ([&] { return session.header().videoWindowVisible.load() == 0; }));
    noteSeventeen();
    ASSERT_TRUE (wait ([&] { return DesktopProbe::findWindow (videoTitle) != 0; }));
    settle (600);
    EXPECT_EQ (DesktopProbe::focusedWindow(), dawWindow) << "showing it again took the focus";
}

// Hidden with the close button and shown again (note 17, then "show_window"): on top,
// where and as large as the user left it, and showing the paused picture at once.
TEST_F (WindowManagerTest, ReShownVideoWindowKeepsItsPlaceSizeStackingAndPicture)
{
    auto video = startEngine();
    ASSERT_NE (video, 0u);
    EXPECT_TRUE (DesktopProbe::isAbove (video));

    juce::NamedValueSet load;
    load.set ("path", makeVideo ("wm-picture.mp4", false, 2.0).getFullPathName());
    load.set ("vol", 1.0);
    load.set ("speed", 1.0);
    load.set ("id", (juce::int64) 3);
    ASSERT_TRUE (session.shm.sendCommand (makeCommand ("load", load)));
    ASSERT_TRUE (wait ([&] { return session.header().lastLoadId.load() == 3; }));

    // The user moves and resizes it.
    ASSERT_TRUE (DesktopProbe::moveAndResize (video, { 900, 420, 480, 270 }));
    ASSERT_TRUE (wait ([&] { return DesktopProbe::clientArea (video).getWidth() == 480; }, 5000));
    settle (300);
    const auto place = DesktopProbe::clientArea (video);
    EXPECT_EQ (place.getHeight(), 270);

    ASSERT_TRUE (wait ([&] { return litShare (DesktopProbe::screenshot(), place) > 0.5f; }, 10000))
        << "the loaded picture never showed";

    for (const juce::String how : { "note 17", "show_window" })
    {
        SCOPED_TRACE (how);
        ASSERT_TRUE (DesktopProbe::closeWithWindowManager (video));
        ASSERT_TRUE (wait ([&] { return session.header().videoWindowVisible.load() == 0
                                        && DesktopProbe::findWindow (videoTitle) == 0; }));
        settle (300);

        if (how == "note 17")
            noteSeventeen();
        else
            ASSERT_TRUE (session.shm.sendCommand (makeCommand ("show_window")));

        ASSERT_TRUE (wait ([&] { return DesktopProbe::findWindow (videoTitle) != 0; }));
        video = DesktopProbe::findWindow (videoTitle);
        settle (700);

        EXPECT_TRUE (DesktopProbe::isAbove (video)) << "no longer on top";
        const auto area = DesktopProbe::clientArea (video);
        EXPECT_EQ (area.getPosition(), place.getPosition()) << "not where the user left it";
        EXPECT_EQ (area.getWidth(), place.getWidth()) << "not at the size the user left";
        EXPECT_EQ (area.getHeight(), place.getHeight()) << "not at the size the user left";
        const auto share = litShare (DesktopProbe::screenshot(), area);
        EXPECT_GT (share, 0.5f) << "the paused picture did not come back";
    }
}
