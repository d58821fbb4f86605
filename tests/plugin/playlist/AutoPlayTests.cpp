#include "PlaylistTestSupport.h"

// Auto-Play, selection and removal on the view's 30 Hz tick, stepped one tick at a time.

namespace
{
    juce::StringArray list (std::initializer_list<const char*> types)
    {
        juce::StringArray a;

        for (auto* t : types)
            a.add (t);

        return a;
    }
}

class AutoPlayTest : public PlaylistTest
{
protected:
    void SetUp() override
    {
        openView();
        connectEngine();
    }

    // Ticks until a command appears (at most limit ticks); returns the tick count.
    int ticksUntilCommand (bool ended, int limit, juce::StringArray& types)
    {
        for (int i = 1; i <= limit; ++i)
        {
            tick (ended);
            types = takeTypes();

            if (! types.isEmpty())
                return i;
        }

        return -1;
    }
};

TEST_F (AutoPlayTest, PausesOnSeventhEndedTickAndStartsNextAfterItsWait)
{
    struct Case { int delay; int ticksAfterPause; };

    for (auto c : { Case { 0, 16 }, Case { 3, 91 } })
    {
        SCOPED_TRACE (c.delay);
        view->clearPlaylist();
        addTracks (2);
        items()[0].delay = c.delay;
        takeTypes();

        juce::StringArray types;
        EXPECT_EQ (ticksUntilCommand (true, 50, types), 7);
        EXPECT_EQ (types, list ({ "pause" }));
        EXPECT_TRUE (view->waitingForNext);

        // The engine keeps reporting the end while paused; the wait runs regardless.
        EXPECT_EQ (ticksUntilCommand (true, 200, types), c.ticksAfterPause);
        EXPECT_EQ (types, list ({ "load", "play" }));
        EXPECT_EQ (view->selectedIndex, 1);
        EXPECT_EQ (engine().currentIndex, 1);
        EXPECT_FALSE (view->waitingForNext);
    }
}

TEST_F (AutoPlayTest, EndReportedSixTicksThenNotDoesNothing)
{
    addTracks (2);
    takeTypes();

    ticks (6, true);
    tick (false);
    EXPECT_TRUE (takeTypes().isEmpty());
    EXPECT_FALSE (view->waitingForNext);

    // The count starts again: six more ended ticks are still not enough.
    ticks (6, true);
    EXPECT_TRUE (takeTypes().isEmpty());
    tick (true);
    EXPECT_EQ (takeTypes(), list ({ "pause" }));
}

TEST_F (AutoPlayTest, LastTrackEndingSendsNothing)
{
    addTracks (2);
    view->selectTrack (1);
    takeTypes();

    ticks (100, true);
    EXPECT_TRUE (takeTypes().isEmpty());
    EXPECT_EQ (view->selectedIndex, 1);
    EXPECT_FALSE (view->waitingForNext);
}

// After the last track has ended, the user cues an earlier one while the status the
// view sees still shows the old track's end for a tick or more (a slow load: more).
TEST_F (AutoPlayTest, ReCueAfterTheLastTrackEndedWaitsForTheNewTracksOwnEnd)
{
    for (int lag : { 1, 2, 8 })
    {
        SCOPED_TRACE (lag);
        view->clearPlaylist();
        addTracks (3);
        view->selectTrack (2);
        statusLagTicks = lag;
        ticks (100, true);
        takeTypes();

        view->banners[0]->triangleButton.onClick();
        EXPECT_EQ (takeTypes(), list ({ "load" }));
        engine().play();
        EXPECT_EQ (takeTypes(), list ({ "play" }));

        ticks (60, false, true);
        EXPECT_TRUE (takeTypes().isEmpty());
        EXPECT_EQ (view->selectedIndex, 0);
        EXPECT_FALSE (view->waitingForNext);

        // Its own end still advances, as soon as the view sees it for 7 ticks.
        juce::StringArray types;
        EXPECT_EQ (ticksUntilCommand (true, 50, types), 7 + lag);
        EXPECT_EQ (types, list ({ "pause" }));
        statusLagTicks = 0;
    }
}

// A run of tracks whose files have gone between two good ones: each costs its wait and
// a tick or two, then the next one is loaded and played; nothing is paused for them.
TEST_F (AutoPlayTest, TracksThatCannotLoadArePassedAfterTheirWait)
{
    struct Case { int missing; int delay; };

    for (auto c : { Case { 198, 0 }, Case { 3, 2 } })
    {
        SCOPED_TRACE (c.missing);
        view->clearPlaylist();
        addTracks (c.missing + 2);

        for (int i = 1; i <= c.missing; ++i)
        {
            items()[(size_t) i].delay = c.delay;
            juce::File (items()[(size_t) i].path).deleteFile();
        }

        loadFails = [] (const juce::String& path) { return ! juce::File (path).existsAsFile(); };
        engine().play();
        takeTypes();

        juce::StringArray types;
        ASSERT_EQ (ticksUntilCommand (true, 50, types), 7);
        ASSERT_EQ (ticksUntilCommand (true, 50, types), 16);
        ASSERT_EQ (types, list ({ "load", "play" }));

        const int allowed = (c.delay > 0 ? 30 * c.delay : 15) + 2;   // the wait, and the tick that sees the failure

        for (int i = 1; i <= c.missing; ++i)
        {
            SCOPED_TRACE (i);
            ASSERT_EQ (view->selectedIndex, i);
            const int t = ticksUntilCommand (true, 10 * allowed, types);
            ASSERT_GT (t, 0) << "stalled";
            EXPECT_LE (t, allowed);
            ASSERT_EQ (types, list ({ "load", "play" }));
        }

        EXPECT_EQ (view->selectedIndex, c.missing + 1);
        EXPECT_TRUE (engine().getProblemDescription().isEmpty());

        // The last one plays to its end; the list stops there.
        ticks (100, true);
        EXPECT_TRUE (takeTypes().isEmpty());
        EXPECT_EQ (view->selectedIndex, c.missing + 1);
        loadFails = nullptr;
    }
}

// The media page says why; a missing track at the end of the list is where it stops;
// one that was only selected, not played, is not skipped.
TEST_F (AutoPlayTest, TrackThatCannotLoadIsShownAndSkippedOnlyWhenAskedToPlay)
{
    addTracks (3);
    juce::File (items()[1].path).deleteFile();
    juce::File (items()[2].path).deleteFile();
    loadFails = [] (const juce::String& path) { return ! juce::File (path).existsAsFile(); };
    view->rebuildList();

    EXPECT_FALSE (view->banners[0]->cannotPlay);
    EXPECT_TRUE (view->banners[1]->cannotPlay);
    EXPECT_TRUE (view->banners[2]->cannotPlay);

    view->banners[1]->triangleButton.onClick();
    takeTypes();
    ticks (100, false);
    EXPECT_TRUE (takeTypes().isEmpty());
    EXPECT_EQ (view->selectedIndex, 1);
    EXPECT_EQ (engine().getProblemDescription(), "Cannot play: t2.wav");

    // Asked to play, it is done at once; the last one, missing too, is where it stops.
    engine().play();
    takeTypes();
    juce::StringArray types;
    EXPECT_EQ (ticksUntilCommand (false, 50, types), 17);
    EXPECT_EQ (types, list ({ "load", "play" }));
    EXPECT_EQ (view->selectedIndex, 2);
    ticks (100, false);
    EXPECT_TRUE (takeTypes().isEmpty());
    EXPECT_EQ (view->selectedIndex, 2);
    loadFails = nullptr;
}

// A path whose command text would pass the command limit (every quote costs two bytes):
// the engine is told to unload rather than keep the previous track, the track shows as
// unplayable, nothing plays, and Auto-Play goes on to the next track.
TEST_F (AutoPlayTest, TrackWhoseLoadCannotBeSentIsUnplayableAndPassed)
{
    addTracks (3);
    juce::String path;   // 4,086 bytes: a path the file system takes

    while (path.length() < 4080)
        path << "/" << juce::String::repeatedString ("\"", 254);

    items()[1].path = path + "/q.wav";
    takeTypes();

    view->banners[1]->triangleButton.onClick();
    EXPECT_EQ (takeTypes(), list ({ "unload" }));
    EXPECT_TRUE (engine().loadRefused);
    EXPECT_EQ (engine().getProblemDescription(), "Cannot play: q.wav");

    engine().play();
    EXPECT_TRUE (takeTypes().isEmpty());

    juce::StringArray types;
    tick (false);
    EXPECT_TRUE (view->banners[1]->cannotPlay);
    EXPECT_EQ (ticksUntilCommand (false, 50, types), 16);
    EXPECT_EQ (types, list ({ "load", "play" }));
    EXPECT_EQ (view->selectedIndex, 2);
    EXPECT_FALSE (engine().loadRefused);
    EXPECT_TRUE (engine().getProblemDescription().isEmpty());
}

TEST_F (AutoPlayTest, TracksRemovedDuringTheWaitGiveStop)
{
    addTracks (3);
    takeTypes();
    ticks (7, true);
    ASSERT_EQ (takeTypes(), list ({ "pause" }));

    view->removeTrack (2);
    view->removeTrack (1);
    EXPECT_TRUE (takeTypes().isEmpty());   // removing tracks after the current one sends nothing

    ticks (16, true);
    EXPECT_EQ (takeTypes(), list ({ "stop" }));
    EXPECT_EQ (view->selectedIndex, 0);
}

TEST_F (AutoPlayTest, SelectingDuringTheWaitAbandonsIt)
{
    addTracks (3);
    takeTypes();
    ticks (7, true);
    ASSERT_EQ (takeTypes(), list ({ "pause" }));

    view->banners[2]->triangleButton.onClick();
    EXPECT_EQ (takeTypes(), list ({ "load" }));
    EXPECT_FALSE (view->waitingForNext);

    ticks (40, false);
    EXPECT_TRUE (takeTypes().isEmpty());
    EXPECT_EQ (view->selectedIndex, 2);
}

TEST_F (AutoPlayTest, SwitchedOffFreezesTheWait)
{
    addTracks (2);
    takeTypes();
    ticks (7, true);
    ASSERT_EQ (takeTypes(), list ({ "pause" }));
    ticks (5, true);
    const int left = view->waitTicksLeft;

    view->autoPlayToggle.setToggleState (false, juce::sendNotificationSync);
    ASSERT_FALSE (view->autoPlayEnabled);
    ticks (100, true);
    EXPECT_TRUE (takeTypes().isEmpty());
    EXPECT_EQ (view->waitTicksLeft, left);
    EXPECT_TRUE (view->waitingForNext);

    // On again: the wait goes on from where it stood.
    view->autoPlayToggle.setToggleState (true, juce::sendNotificationSync);
    ticks (left, true);
    EXPECT_TRUE (takeTypes().isEmpty());
    tick (true);
    EXPECT_EQ (takeTypes(), list ({ "load", "play" }));
}

TEST_F (AutoPlayTest, RemovingTracks)
{
    addTracks (4);
    view->selectTrack (2);
    takeTypes();

    // Before the selected one: same track, one index lower, nothing sent.
    view->removeTrack (0);
    EXPECT_EQ (view->selectedIndex, 1);
    EXPECT_EQ (engine().currentIndex, 1);
    EXPECT_EQ (items()[1].title, "t3");
    EXPECT_TRUE (takeTypes().isEmpty());

    // After it: nothing changes.
    view->removeTrack (2);
    EXPECT_EQ (view->selectedIndex, 1);
    EXPECT_TRUE (takeTypes().isEmpty());

    // The selected one: unload, no selection, and the next tick selects nothing.
    view->removeTrack (1);
    EXPECT_EQ (view->selectedIndex, -1);
    EXPECT_EQ (engine().currentIndex, -1);
    EXPECT_EQ (takeTypes(), list ({ "unload" }));
    tick (false);
    EXPECT_EQ (view->selectedIndex, -1);
    EXPECT_TRUE (takeTypes().isEmpty());

    // Out of range: ignored.
    view->removeTrack (5);
    view->removeTrack (-1);
    EXPECT_EQ (items().size(), 1u);

    // The last remaining one.
    view->removeTrack (0);
    EXPECT_TRUE (items().empty());
    EXPECT_EQ (view->banners.size(), 0);
    EXPECT_EQ (view->listContainer.getHeight(), 50);
}

TEST_F (AutoPlayTest, ClearEmptiesAtOnceAndUnloads)
{
    addTracks (3);
    takeTypes();
    view->clearButton.onClick();
    EXPECT_TRUE (items().empty());
    EXPECT_EQ (view->banners.size(), 0);
    EXPECT_EQ (view->selectedIndex, -1);
    EXPECT_EQ (engine().currentIndex, -1);
    EXPECT_EQ (takeTypes(), list ({ "unload" }));
}

TEST_F (AutoPlayTest, TrackControlsReachTheEngineOnlyForTheSelectedTrack)
{
    addTracks (2);
    items()[0].controlsVisible = true;
    items()[1].controlsVisible = true;
    view->rebuildList();
    takeTypes();

    auto& other = *view->banners[1];
    other.gainSlider->setValue (2.0, juce::sendNotificationSync);
    other.speedSlider->setValue (1.5, juce::sendNotificationSync);
    other.pitchSlider->setValue (-5.0, juce::sendNotificationSync);
    EXPECT_TRUE (takeTypes().isEmpty());
    EXPECT_EQ (engine().pitchSemitones.load(), 0);
    EXPECT_NEAR (items()[1].volume, 12.5893f, 1.0e-3f);
    EXPECT_FLOAT_EQ (items()[1].speed, 1.5f);
    EXPECT_EQ (items()[1].pitch, -5);

    auto& selected = *view->banners[0];
    selected.gainSlider->setValue (1.5, juce::sendNotificationSync);
    selected.speedSlider->setValue (0.5, juce::sendNotificationSync);
    selected.pitchSlider->setValue (7.0, juce::sendNotificationSync);
    EXPECT_EQ (takeTypes(), list ({ "volume", "rate" }));
    EXPECT_EQ (engine().pitchSemitones.load(), 7);

    // The track not selected brings its values along when it is loaded.
    view->selectTrack (1);
    const auto load = juce::JSON::parse (takeCommands()[0]);
    EXPECT_EQ (load.getProperty ("type", {}).toString(), "load");
    EXPECT_NEAR ((double) load.getProperty ("vol", {}), 12.5893, 1.0e-3);
    EXPECT_EQ (engine().pitchSemitones.load(), -5);
}

//==============================================================================
class OpenViewTest : public PlaylistTest {};

TEST_F (OpenViewTest, OnAListWithoutValidCurrentIndexSelectsAndLoadsTheFirst)
{
    connectEngine();

    for (int current : { -1, 5 })
    {
        SCOPED_TRACE (current);
        items().clear();

        for (int i = 0; i < 3; ++i)
            items().push_back ({ makeFile ("a" + juce::String (i) + ".wav").getFullPathName(), "a" + juce::String (i) });

        engine().currentIndex = current;
        openView();
        EXPECT_EQ (view->selectedIndex, 0);
        EXPECT_EQ (engine().currentIndex, 0);
        EXPECT_EQ (takeTypes(), list ({ "load" }));
        EXPECT_TRUE (view->banners[0]->isCurrent);
        EXPECT_TRUE (view->autoPlayEnabled);
        EXPECT_TRUE (view->autoPlayToggle.getToggleState());
        view.reset();
    }
}

TEST_F (OpenViewTest, WithAValidCurrentIndexHighlightsAndSendsNothing)
{
    connectEngine();

    for (int i = 0; i < 30; ++i)
        items().push_back ({ makeFile ("a" + juce::String (i) + ".wav").getFullPathName(), "a" + juce::String (i) });

    engine().currentIndex = 20;
    openView (600, 400);
    EXPECT_EQ (view->selectedIndex, 20);
    EXPECT_TRUE (takeTypes().isEmpty());

    for (int i = 0; i < view->banners.size(); ++i)
        EXPECT_EQ (view->banners[i]->isCurrent, i == 20);

    EXPECT_EQ (view->banners[20]->getY(), 20 * 46);
    EXPECT_EQ (view->viewport.getViewPositionY(), view->banners[20]->getY());

    // Near the end the viewport stops at the bottom of the list.
    view->scrollToBanner (29);
    EXPECT_EQ (view->viewport.getViewPositionY(), view->listContainer.getHeight() - view->viewport.getHeight());
    view->scrollToBanner (30);   // out of range: ignored
    EXPECT_EQ (view->viewport.getViewPositionY(), view->listContainer.getHeight() - view->viewport.getHeight());
}

TEST_F (OpenViewTest, RestoredStateIsTakenOverAndTheHandlerIsClearedWithTheView)
{
    connectEngine();
    openView();
    addTracks (2);
    EXPECT_TRUE ((bool) engine().onStateRestored);

    engine().currentIndex = 1;
    engine().onStateRestored();
    EXPECT_EQ (view->selectedIndex, 1);
    EXPECT_TRUE (view->banners[1]->isCurrent);

    view.reset();
    EXPECT_FALSE ((bool) engine().onStateRestored);
}

TEST_F (OpenViewTest, LayoutAndBannerHeights)
{
    openView (600, 500);
    EXPECT_EQ (view->listContainer.getHeight(), 50);
    EXPECT_EQ (view->addButton.getBounds(), juce::Rectangle<int> (12, 47, 112, 40));
    EXPECT_EQ (view->folderButton.getBounds(), juce::Rectangle<int> (12 + 4 * 116, 47, 112, 40));
    EXPECT_EQ (view->viewport.getBounds(), juce::Rectangle<int> (12, 87, 576, 401));

    addTracks (3);
    items()[1].controlsVisible = true;
    view->setSize (500, 500);   // a resize rebuilds; the expansion lives in the entry
    ASSERT_EQ (view->banners.size(), 3);
    EXPECT_EQ (view->banners[0]->getBounds(), juce::Rectangle<int> (0, 0, view->viewport.getWidth(), 44));
    EXPECT_EQ (view->banners[1]->getBounds(), juce::Rectangle<int> (0, 46, view->viewport.getWidth(), 170));
    EXPECT_EQ (view->banners[2]->getY(), 46 + 172);
    EXPECT_EQ (view->listContainer.getHeight(), 46 + 172 + 46 + 50);

    // A change made elsewhere is repaired on the next tick.
    items().pop_back();
    view->timerCallback();
    EXPECT_EQ (view->banners.size(), 2);
}
