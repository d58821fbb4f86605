// The editor driven with real pointer and keyboard events (xdotool) under a window
// manager (openbox on a display of its own), each press held about 100 ms as a person
// holds it, next to a window of another client that stays above others, as the engine's
// video window does.

#include "DesktopProbe.h"
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace
{
    constexpr int leftButton = 1, rightButton = 3, holdMs = 100;

    juce::Point<int> centreOf (juce::Component& c) { return c.getScreenBounds().getCentre(); }

    // A left click whose effect is awaited; when nothing happens the user clicks once more,
    // as a person does (on a loaded machine openbox has been seen to lose a release). A
    // control that never takes the click still fails.
    bool clickUntil (juce::Point<int> at, const std::function<bool()>& happened, int waitMs = 3000)
    {
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            if (! DesktopProbe::press (at, leftButton, holdMs))
                return false;

            if (pumpUntil (happened, waitMs))
                return true;
        }

        return false;
    }

    juce::Array<juce::Point<int>> steps (std::initializer_list<juce::Point<int>> moves) { return juce::Array<juce::Point<int>> (moves); }

    // A child button of a window, found by its text.
    juce::Button* findButton (juce::Component& parent, const juce::String& text)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* b = dynamic_cast<juce::Button*> (child); b != nullptr && b->getButtonText() == text && b->isShowing())
                return b;

            if (auto* found = findButton (*child, text))
                return found;
        }

        return nullptr;
    }

    // A top-level window of this process with this name, shown.
    juce::Component* findShownWindow (const juce::String& name)
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent (i); c->getName() == name && c->isShowing())
                return c;

        return nullptr;
    }

    // What of a press JUCE delivered to a window's components, for the failure message.
    struct PressSeen : public juce::MouseListener
    {
        explicit PressSeen (juce::Component& c) : window (&c) { c.addMouseListener (this, true); }
        ~PressSeen() override { if (window != nullptr) window->removeMouseListener (this); }

        void mouseDown (const juce::MouseEvent& e) override { seen << " down on " << e.eventComponent->getName() << "/" << e.getScreenPosition().toString(); }
        void mouseUp (const juce::MouseEvent& e) override   { seen << " up on " << e.eventComponent->getName() << "/" << e.getScreenPosition().toString(); }
        void mouseExit (const juce::MouseEvent& e) override  { seen << " exit " << e.eventComponent->getName(); }
        void mouseEnter (const juce::MouseEvent& e) override { seen << " enter " << e.eventComponent->getName(); }

        juce::Component::SafePointer<juce::Component> window;   // a message box deletes itself
        juce::String seen;
    };

    class EditorInput : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (const char* why = std::getenv ("MAROVANE_NO_WINDOW_MANAGER"))
                GTEST_SKIP() << "No window manager to test with: " << why;

            h = std::make_unique<EditorHarness>();
            ASSERT_TRUE (pumpUntil ([&] { return DesktopProbe::findWindow (h->editor->getName()) != 0; }, 5000));
            pumpFor (300);
            h->connectEngine();

            folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("editor-input");
            folder.deleteRecursively();
            folder.createDirectory();
        }

        void TearDown() override
        {
            // A window a failed case left open must not take the next test's clicks.
            for (int i = 0; i < 10 && juce::Component::getCurrentlyModalComponent() != nullptr; ++i)
            {
                juce::Component::getCurrentlyModalComponent()->exitModalState (0);
                pumpFor (100);
            }

            DesktopProbe::closeWindow (standIn);
            h.reset();
            folder.deleteRecursively();
        }

        PlaylistComponent& playlist() { return *h->page().playlistComponent; }

        // n tracks (empty files) in the playlist, the first selected; commands taken.
        void addTracks (int n, bool controlsShown = false)
        {
            juce::Array<juce::File> files;

            for (int i = 1; i <= n; ++i)
            {
                auto f = folder.getChildFile ("t" + juce::String (i) + ".wav");
                f.create();
                files.add (f);
            }

            playlist().addFiles (files);

            if (controlsShown)
            {
                for (auto& item : h->engine().playlist)
                    item.controlsVisible = true;

                playlist().rebuildList();
            }

            pumpFor (200);
            takeCommands (*h->fake);
        }

        // The stand-in video window over the middle of the screen.
        void openStandIn()
        {
            const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
            standIn = DesktopProbe::openAboveWindow (screen.withSizeKeepingCentre (1100, 760));
            ASSERT_NE (standIn, 0u);
            ASSERT_TRUE (pumpUntil ([&] { return DesktopProbe::isAbove (standIn)
                                                 && DesktopProbe::isStackedAbove (standIn, DesktopProbe::windowOf (*h->editor)); }, 5000));
        }

        // A window the editor opened stands above the stand-in, has a title bar to move it
        // by, and takes a real click on the given button of it, which closes it.
        void expectAboveAndUsable (const juce::String& title, const juce::String& button)
        {
            SCOPED_TRACE (title);
            juce::Component* window = nullptr;
            ASSERT_TRUE (pumpUntil ([&] { return (window = findShownWindow (title)) != nullptr; }, 5000));

            const auto id = DesktopProbe::windowOf (*window);
            ASSERT_TRUE (pumpUntil ([&] { return DesktopProbe::isStackedAbove (id, standIn); }, 3000))
                << "under the video window";
            ASSERT_TRUE (pumpUntil ([&] { return ! DesktopProbe::frameArea (id).isEmpty(); }, 3000));
            EXPECT_GT (DesktopProbe::frameArea (id).getHeight(), DesktopProbe::clientArea (id).getHeight()) << "no title bar";

            // Where the window manager has placed it (JUCE may learn of the move later).
            juce::Rectangle<int> placed;
            ASSERT_TRUE (pumpUntil ([&]
            {
                placed = DesktopProbe::clientArea (id);
                pumpFor (200);
                return placed == DesktopProbe::clientArea (id);
            }, 5000));

            auto* b = findButton (*window, button);
            ASSERT_NE (b, nullptr);
            const auto inWindow = window->getLocalArea (b, b->getLocalBounds()).getCentre();
            const auto at = placed.getPosition() + inWindow;
            DesktopProbe::WindowId under = 0;
            EXPECT_TRUE (pumpUntil ([&] { return (under = DesktopProbe::windowAt (at)) == id; }, 3000)) << "covered where it is clicked";
            PressSeen seen (*window);
            EXPECT_TRUE (clickUntil (at, [&] { return findShownWindow (title) == nullptr; })) << "the click did not reach it"
                << " (at " << (placed.getPosition() + inWindow).toString() << " in " << DesktopProbe::clientArea (id).toString()
                << ", modal " << (juce::Component::getCurrentlyModalComponent() == window)
                << ", focused " << (DesktopProbe::focusedWindow() == id) << ", topmost there " << (under == id)
                << ", placed by JUCE at " << window->getScreenBounds().toString() << ", events:" << seen.seen
                << ", button held " << juce::Desktop::getInstance().getMainMouseSource().isDragging() << ")";

            if (auto* left = findShownWindow (title))
                left->exitModalState (0);
        }

        std::unique_ptr<EditorHarness> h;
        DesktopProbe::WindowId standIn = 0;
        juce::File folder;
    };
}

//==============================================================================
// The right button shows a control's help where it has one, and never does what the
// control's click does.
TEST_F (EditorInput, RightButtonNeverTriggersAControl)
{
    addTracks (3);
    auto& view = playlist();

    struct Case
    {
        const char* name;
        std::function<juce::Component&()> control;
    };

    const Case cases[] = {
        { "Clear Playlist",    [&]() -> juce::Component& { return view.clearButton; } },
        { "Add Media Files",   [&]() -> juce::Component& { return view.addButton; } },
        { "Load Playlist",     [&]() -> juce::Component& { return view.loadButton; } },
        { "Save Playlist",     [&]() -> juce::Component& { return view.saveButton; } },
        { "Folder",            [&]() -> juce::Component& { return view.folderButton; } },
        { "Auto-Play",         [&]() -> juce::Component& { return view.autoPlayToggle; } },
        { "Manual",            [&]() -> juce::Component& { return h->header().manualButton; } },
        { "third triangle",    [&]() -> juce::Component& { return view.banners[2]->triangleButton; } },
        { "PLAY",              [&]() -> juce::Component& { return h->page().playButton; } },
        { "STOP",              [&]() -> juce::Component& { return h->page().stopButton; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (DesktopProbe::press (centreOf (c.control()), rightButton, holdMs));
        pumpFor (300);

        EXPECT_EQ (h->engine().playlist.size(), 3u);
        EXPECT_EQ (view.selectedIndex, 0);
        EXPECT_TRUE (view.autoPlayEnabled);
        EXPECT_TRUE (view.autoPlayToggle.getToggleState());
        EXPECT_EQ (typesOf (takeCommands (*h->fake)), juce::StringArray()) << "a command was sent";
        EXPECT_EQ (findManualWindow(), nullptr);
        EXPECT_EQ (findShownWindow ("Select Media Files"), nullptr);
        EXPECT_EQ (findShownWindow ("Load Playlist"), nullptr);
        EXPECT_EQ (findShownWindow ("Save Playlist"), nullptr);
        EXPECT_EQ (findShownWindow ("Choose Default Media Folder"), nullptr);
    }

    // The triangle's right button shows its banner's help; the left button still works.
    ASSERT_NE (getSharedMidiTooltip(), nullptr);
    ASSERT_TRUE (DesktopProbe::press (centreOf (view.banners[1]->triangleButton), rightButton, holdMs));
    EXPECT_EQ (getSharedMidiTooltip()->shownText, view.banners[1]->getHelpText());

    ASSERT_TRUE (DesktopProbe::press (centreOf (view.clearButton), leftButton, holdMs));
    EXPECT_TRUE (pumpUntil ([&] { return h->engine().playlist.empty(); }, 2000));
}

//==============================================================================
// Every window the editor opens comes above the video window, with a title bar, and takes
// the user's clicks: the four file choosers, a message box and the manual.
TEST_F (EditorInput, DialogsComeAboveTheVideoWindowAndTakeClicks)
{
    openStandIn();

    struct Case { const char* title; std::function<juce::Component&()> opener; const char* closeWith; };
    auto& view = playlist();

    const Case cases[] = {
        { "Select Media Files",          [&]() -> juce::Component& { return view.addButton; },    "Cancel" },
        { "Save Playlist",               [&]() -> juce::Component& { return view.saveButton; },   "Cancel" },
        { "Load Playlist",               [&]() -> juce::Component& { return view.loadButton; },   "Cancel" },
        { "Choose Default Media Folder", [&]() -> juce::Component& { return view.folderButton; }, "Cancel" },
        { "Marovane User Manual",        [&]() -> juce::Component& { return h->header().manualButton; }, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);

        // The user turns back to the editor once the last window has gone.
        ASSERT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }, 3000));
        pumpFor (300);
        ASSERT_TRUE (clickUntil (centreOf (c.opener()), [&] { return juce::Component::getCurrentlyModalComponent() != nullptr
                                                                  || findManualWindow() != nullptr; }));

        if (juce::String (c.closeWith).isNotEmpty())
        {
            expectAboveAndUsable (c.title, c.closeWith);
            continue;
        }

        // The manual: above, with its title bar; its page buttons take clicks.
        juce::DialogWindow* manual = nullptr;
        ASSERT_TRUE (pumpUntil ([&] { return (manual = findManualWindow()) != nullptr && manual->isShowing(); }, 5000));
        const auto id = DesktopProbe::windowOf (*manual);
        EXPECT_TRUE (pumpUntil ([&] { return DesktopProbe::isStackedAbove (id, standIn); }, 3000)) << "under the video window";

        auto* content = dynamic_cast<ManualComponent*> (manual->getContentComponent());
        ASSERT_NE (content, nullptr);
        ASSERT_TRUE (pumpUntil ([&] { return ! DesktopProbe::frameArea (id).isEmpty(); }, 3000));
        pumpFor (300);
        const auto placed = DesktopProbe::clientArea (id);
        const auto inWindow = manual->getLocalArea (content->pageButtons[3], content->pageButtons[3]->getLocalBounds()).getCentre();
        EXPECT_TRUE (clickUntil (placed.getPosition() + inWindow, [&] { return content->pageTitleLabel.getText() == content->pageTitles[3]; }))
            << "the click did not reach it";

        manual->exitModalState (0);
        ASSERT_TRUE (pumpUntil ([] { return findManualWindow() == nullptr; }));
    }

    // A message box (here for a file that is not media) likewise.
    view.addFiles ({ folder.getChildFile ("notes.txt") });
    expectAboveAndUsable ("Unsupported Files", "OK");
}

//==============================================================================
// A banner slider: a click without movement, anywhere on its row, never changes it; a drag
// moves it from where it was by the distance moved, however small; a long press leaves it
// exactly as it was; its value box still takes typed values.
TEST_F (EditorInput, BannerSlidersMoveOnlyByDragging)
{
    addTracks (1, true);
    auto& banner = *playlist().banners[0];
    ASSERT_NE (banner.gainSlider, nullptr);

    auto trackOf = [] (StyledSlider& s)
    {
        auto& lf = dynamic_cast<juce::Slider::LookAndFeelMethods&> (s.getLookAndFeel());
        return lf.getSliderLayout (s).sliderBounds + s.getScreenPosition();
    };

    auto boxOf = [] (StyledSlider& s) -> juce::Label*
    {
        for (auto* child : s.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;

        return nullptr;
    };

    auto onTrack = [&] (StyledSlider& s, double fraction)
    {
        const auto track = trackOf (s);
        return juce::Point<int> { track.getX() + (int) (fraction * track.getWidth()), track.getCentreY() };
    };

    auto aboveBox = [&] (StyledSlider& s)
    {
        const auto box = boxOf (s)->getScreenBounds();
        return juce::Point<int> { box.getCentreX(), box.getY() - 4 };
    };

    ASSERT_NE (boxOf (*banner.gainSlider), nullptr);

    struct Press { const char* name; StyledSlider* slider; juce::Point<int> at; int clicks; };
    const Press clicks[] = {
        { "click on Vol's track",        banner.gainSlider.get(),  onTrack (*banner.gainSlider, 0.9),   1 },
        { "click 4 px above Vol's box",  banner.gainSlider.get(),  aboveBox (*banner.gainSlider),       1 },
        { "click at Pitch's far end",    banner.pitchSlider.get(), onTrack (*banner.pitchSlider, 0.99), 1 },
        { "click above Pitch's box",     banner.pitchSlider.get(), aboveBox (*banner.pitchSlider),      1 },
        { "double click on Speed",       banner.speedSlider.get(), onTrack (*banner.speedSlider, 0.15), 2 },
        { "click on Wait",               banner.waitSlider.get(),  onTrack (*banner.waitSlider, 0.7),   1 },
    };

    for (const auto& c : clicks)
    {
        SCOPED_TRACE (c.name);
        const auto before = c.slider->getValue();
        ASSERT_TRUE (c.slider->getScreenBounds().contains (c.at));

        ASSERT_TRUE (DesktopProbe::press (c.at, leftButton, holdMs, {}, c.clicks));
        pumpFor (200);
        EXPECT_EQ (c.slider->getValue(), before);
    }

    // Drags, small and large, from points away from the thumb.
    struct Drag { const char* name; StyledSlider* slider; double fraction; int dx; };
    const Drag drags[] = {
        { "Vol by 6 px",     banner.gainSlider.get(),  0.25, 6 },
        { "Speed by 9 px",   banner.speedSlider.get(), 0.8,  9 },
        { "Speed by -4 px",  banner.speedSlider.get(), 0.1,  -4 },
        { "Pitch by 60 px",  banner.pitchSlider.get(), 0.1,  60 },
    };

    for (const auto& d : drags)
    {
        SCOPED_TRACE (d.name);
        auto& s = *d.slider;
        const auto before = s.getValue();
        const auto track = trackOf (s);
        const juce::Point<int> at { track.getX() + (int) (d.fraction * track.getWidth()), track.getCentreY() };

        // Two steps, as a hand moves.
        ASSERT_TRUE (DesktopProbe::press (at, leftButton, holdMs, steps ({ { d.dx / 2, 0 }, { d.dx - d.dx / 2, 0 } })));
        pumpFor (200);

        const auto range = s.getMaximum() - s.getMinimum();
        const auto expected = before + range * d.dx / track.getWidth();
        EXPECT_NEAR (s.getValue(), expected, s.getInterval() * 1.01 + range * 1.0 / track.getWidth())
            << "from " << before;
        EXPECT_NE (s.getValue(), before);
    }

    // What the banner stored follows the sliders.
    EXPECT_EQ (h->engine().playlist[0].pitch, (int) banner.pitchSlider->getValue());
    EXPECT_FLOAT_EQ (h->engine().playlist[0].speed, (float) banner.speedSlider->getValue());

    // Typing into the speed box.
    auto* box = boxOf (*banner.speedSlider);
    ASSERT_NE (box, nullptr);
    ASSERT_TRUE (DesktopProbe::press (centreOf (*box), leftButton, holdMs));
    ASSERT_TRUE (pumpUntil ([&] { return box->isBeingEdited(); }, 2000));
    pumpFor (300);
    ASSERT_TRUE (DesktopProbe::type ("1.5", true));
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (banner.speedSlider->getValue() - 1.5) < 1.0e-9; }, 2000))
        << banner.speedSlider->getValue();
    EXPECT_FLOAT_EQ (h->engine().playlist[0].speed, 1.5f);

    // A long press with a hand's jitter shows the help and leaves the value exactly.
    const auto gain = banner.gainSlider->getValue();
    ASSERT_TRUE (DesktopProbe::press (onTrack (*banner.gainSlider, 0.2), leftButton, 500, steps ({ { 3, 0 }, { -1, 1 } })));
    pumpFor (200);
    EXPECT_EQ (banner.gainSlider->getValue(), gain);
    ASSERT_NE (getSharedMidiTooltip(), nullptr);
    EXPECT_EQ (getSharedMidiTooltip()->shownText, banner.gainSlider->midiTooltipText) << "the long press showed no help";
}

// The media page's position slider is a seek bar: a click there seeks to the click point.
TEST_F (EditorInput, PositionSliderStillSeeksOnAClick)
{
    addTracks (1);
    h->fake->setDurationMs (100000);
    auto& slider = h->page().positionSlider;
    const auto area = slider.getScreenBounds();

    ASSERT_TRUE (DesktopProbe::press ({ area.getX() + area.getWidth() * 3 / 4, area.getCentreY() }, leftButton, holdMs));
    pumpFor (200);

    const auto taken = takeCommands (*h->fake);
    ASSERT_FALSE (taken.isEmpty());
    EXPECT_EQ (taken.getLast().type, "seek");
    EXPECT_NEAR (taken.getLast().pos, 0.75, 0.02);
}

//==============================================================================
// After another track is selected, or the list is cleared, the position slider goes back
// to the start with the times.
TEST_F (EditorInput, PositionSliderReturnsToTheStartWithTheTimes)
{
    addTracks (2);
    auto& page = h->page();
    auto& fake = *h->fake;

    auto engineReports = [&] (bool playing, float position, juce::int64 durationMs)
    {
        fake.reportLoad ((int) h->engine().loadId, true);
        fake.setPlaying (playing);
        fake.setPosition (position);
        fake.setDurationMs (durationMs);
        fake.beat();
        h->tick();
    };

    struct Case { const char* name; std::function<void()> act; };
    const Case cases[] = {
        { "second track selected", [&] { ASSERT_TRUE (DesktopProbe::press (centreOf (playlist().banners[1]->triangleButton), leftButton, holdMs)); } },
        { "list cleared",          [&] { ASSERT_TRUE (DesktopProbe::press (centreOf (playlist().clearButton), leftButton, holdMs)); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        engineReports (true, 0.6f, 200000);
        engineReports (false, 0.6f, 200000);   // paused at 02:00
        ASSERT_EQ (page.elapsedLabel.getText(), "02:00");
        ASSERT_NEAR (page.positionSlider.getValue(), 0.6, 0.001);

        const auto before = h->engine().loadId;
        c.act();
        pumpFor (200);

        if (h->engine().currentPath.isEmpty())
            engineReports (false, 0.0f, 0);         // unloaded
        else
        {
            ASSERT_NE (h->engine().loadId, before);
            engineReports (false, 0.0f, 180000);    // the new track taken, at its start
        }

        EXPECT_EQ (page.elapsedLabel.getText(), "00:00");
        EXPECT_EQ (page.positionSlider.getValue(), 0.0);
    }
}

//==============================================================================
// A set started with a real click on PLAY runs past tracks whose files have gone and past
// one whose path is too long for a command (every quote in it costs two bytes), each after
// its wait; the engine is played by the test, opening what exists and ending each track
// it plays a moment after its start.
TEST_F (EditorInput, AutoPlayRunsPastTracksThatCannotLoad)
{
    addTracks (6);
    auto& items = h->engine().playlist;

    for (int i : { 1, 2, 3 })
        juce::File (items[(size_t) i].path).deleteFile();

    juce::String quotes;

    while (quotes.length() < 4080)
        quotes << "/" << juce::String::repeatedString ("\"", 254);

    items[4].path = quotes + "/q.wav";
    playlist().rebuildList();

    auto& fake = *h->fake;
    juce::StringArray loadsTaken, playsTaken;
    juce::String loaded;
    juce::uint32 playingSince = 0;

    auto serveEngine = [&]
    {
        for (auto& text : fake.takeCommands())
        {
            const auto command = juce::JSON::parse (text);
            const auto type = command["type"].toString();

            if (type == "load")
            {
                loaded = command["path"].toString();
                const bool ok = juce::File (loaded).existsAsFile();
                loadsTaken.add (juce::File (loaded).getFileName());
                fake.setPlaying (false);
                fake.setEnded (false);
                fake.setDurationMs (ok ? 1000 : 0);
                fake.reportLoad ((int) (juce::int64) command["id"], ok);
            }
            else if (type == "play" && juce::File (loaded).existsAsFile())
            {
                playsTaken.add (juce::File (loaded).getFileName());
                fake.setPlaying (true);
                playingSince = juce::Time::getMillisecondCounter();
            }
            else if (type == "pause" || type == "stop" || type == "unload")
            {
                fake.setPlaying (false);
            }
        }

        if (playingSince != 0 && juce::Time::getMillisecondCounter() - playingSince > 300)
        {
            playingSince = 0;
            fake.setPlaying (false);
            fake.setEnded (true);
        }

        fake.beat();
    };

    playlist().selectTrack (0);   // loaded again, now with the test serving the engine
    serveEngine();
    ASSERT_TRUE (DesktopProbe::press (centreOf (h->page().playButton), leftButton, holdMs));

    const auto started = juce::Time::getMillisecondCounter();
    EXPECT_TRUE (pumpUntil ([&] { serveEngine(); return playlist().selectedIndex == 5 && playsTaken.size() >= 2; }, 20000))
        << "stalled at track " << playlist().selectedIndex + 1;
    const auto runMs = juce::Time::getMillisecondCounter() - started;

    // Three missing tracks with no wait set: about half a second each, after the first
    // track's 0.3 s and the pause and wait that follow it.
    EXPECT_LT (runMs, 8000u);
    EXPECT_EQ (playsTaken, juce::StringArray ({ "t1.wav", "t6.wav" }));
    EXPECT_EQ (loadsTaken, juce::StringArray ({ "t1.wav", "t2.wav", "t3.wav", "t4.wav", "t6.wav" }));
    EXPECT_TRUE (playlist().banners[1]->cannotPlay);
    EXPECT_FALSE (playlist().banners[5]->cannotPlay);

    // The last one ends: the list stops there; back on the unsendable one, the page says so.
    pumpFor (1500);
    serveEngine();
    EXPECT_EQ (playlist().selectedIndex, 5);

    ASSERT_TRUE (DesktopProbe::press (centreOf (playlist().banners[4]->triangleButton), leftButton, holdMs));
    EXPECT_TRUE (pumpUntil ([&] { serveEngine(); return h->page().statusLabel.isVisible(); }, 2000));
    EXPECT_EQ (h->page().statusLabel.getText(), "Cannot play: q.wav");
    EXPECT_TRUE (playlist().banners[4]->cannotPlay);
}

//==============================================================================
// Saving through the chooser as a user does: a name typed into it, its Save button
// clicked; the playlist is written and the "Success" box comes above the video window.
TEST_F (EditorInput, PlaylistSavedThroughTheChooser)
{
    addTracks (2);
    openStandIn();

    ASSERT_TRUE (DesktopProbe::press (centreOf (playlist().saveButton), leftButton, holdMs));
    juce::Component* window = nullptr;
    ASSERT_TRUE (pumpUntil ([&] { return (window = findShownWindow ("Save Playlist")) != nullptr; }, 5000));
    const auto id = DesktopProbe::windowOf (*window);
    ASSERT_TRUE (pumpUntil ([&] { return ! DesktopProbe::frameArea (id).isEmpty(); }, 3000));
    pumpFor (500);

    // JUCE's own chooser components, in a window of ours.
    ASSERT_NE (dynamic_cast<juce::FileChooserDialogBox*> (window), nullptr);
    ASSERT_NE (playlist().fileChooser, nullptr);
    auto* browser = &playlist().fileChooser->getBrowser();

    juce::TextEditor* nameBox = nullptr;
    std::function<void (juce::Component&)> find = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (auto* t = dynamic_cast<juce::TextEditor*> (child); t != nullptr && t->isShowing()
                && browser->getLocalArea (t, t->getLocalBounds()).getY() > browser->getHeight() / 2)
                nameBox = t;

            find (*child);
        }
    };
    find (*browser);
    ASSERT_NE (nameBox, nullptr) << "no file name box";

    const auto placed = DesktopProbe::clientArea (id);
    auto pointIn = [&] (juce::Component& c) { return placed.getPosition() + window->getLocalArea (&c, c.getLocalBounds()).getCentre(); };

    ASSERT_TRUE (DesktopProbe::press (pointIn (*nameBox), leftButton, holdMs));
    ASSERT_TRUE (pumpUntil ([&] { return nameBox->hasKeyboardFocus (true); }, 2000));
    nameBox->selectAll();
    ASSERT_TRUE (DesktopProbe::type ("set1", false));
    ASSERT_TRUE (pumpUntil ([&] { return nameBox->getText() == "set1"; }, 2000)) << nameBox->getText();

    auto* save = findButton (*window, "Save");
    ASSERT_NE (save, nullptr);
    const auto written = browser->getRoot().getChildFile ("set1.json");
    EXPECT_TRUE (clickUntil (pointIn (*save), [&] { return written.existsAsFile(); })) << written.getFullPathName();
    EXPECT_TRUE (written.loadFileAsString().contains ("t2.wav"));
    expectAboveAndUsable ("Success", "OK");
    written.deleteFile();
}
