/*
 * Counts the state notices a host would receive and holds them against the bytes a save would
 * write. The fixture opens the view and connects the engine before it starts listening, so setting
 * up is not counted. A test then makes an edit, runs the core's timer callback once by hand and
 * looks at how far the counter moved. Restoring a state goes through the same count and has to
 * leave it alone.
 */
#include "PlaylistTestSupport.h"

#include <thread>

// The host hears of every edit that changes what a save would hold (the playlist, the
// active track, a track's settings, a loaded playlist file) through the processor's
// host-display call with the non-parameter state flag, and of nothing else.

namespace
{
    struct StateChangeCounter : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.nonParameterStateChanged)
                ++calls;
        }

        int calls = 0;
    };
}

class StateChangeTest : public PlaylistTest
{
protected:
    void SetUp() override
    {
        openView (600, 700);
        connectEngine();
        processor->addListener (&counter);
    }

    // The counter is a member of this class and is destroyed before the base class's processor, so
    // it has to be unregistered first.
    void TearDown() override { processor->removeListener (&counter); }

    // The calls the core's next timer tick makes.
    int callsAfterTick()
    {
        // Only calls made inside the tick count here; one sent during the edit itself would
        // already be in this reading.
        const int before = counter.calls;
        engine().timerCallback();
        return counter.calls - before;
    }

    juce::MemoryBlock savedState()
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return block;
    }

    StateChangeCounter counter;
};

TEST_F (StateChangeTest, EachEditThatChangesTheSavedStateIsToldOnce)
{
    addTracks (3);
    EXPECT_EQ (callsAfterTick(), 1) << "tracks added, the first made active";
    EXPECT_EQ (callsAfterTick(), 0) << "nothing changed since";

    const auto list = makeFile ("lists/two.json",
                                "{ \"tracks\": [ { \"path\": \"" + makeFile ("media/x.wav").getFullPathName() + "\" },"
                                " { \"path\": \"" + makeFile ("media/y.wav").getFullPathName() + "\" } ] }");

    struct Edit { const char* what; std::function<void()> apply; int expected; };
    // The rows run in order on one playlist and build on each other: the slider rows need the
    // controls of track 1 shown by the row before them, and the last clear needs the list already
    // empty. Gain and speed change between the same two ticks, so two edits give one call.
    const Edit edits[] = {
        { "another track made active",     [this] { view->selectTrack (2); }, 1 },
        { "the same track selected again", [this] { view->selectTrack (2); }, 0 },
        { "a track's controls shown",      [this] { items()[1].controlsVisible = true; view->rebuildList(); }, 0 },
        { "a track's pitch",               [this] { view->banners[1]->pitchSlider->setValue (5.0, juce::sendNotificationSync); }, 1 },
        { "a track's wait",                [this] { view->banners[1]->waitSlider->setValue (7.0, juce::sendNotificationSync); }, 1 },
        { "a track's gain and speed",      [this] { view->banners[1]->gainSlider->setValue (1.5, juce::sendNotificationSync);
                                                    view->banners[1]->speedSlider->setValue (1.3, juce::sendNotificationSync); }, 1 },
        { "a track removed",               [this] { view->removeTrack (0); }, 1 },
        { "a playlist file loaded",        [this, list] { view->playlistLoadChosen (list); }, 1 },
        { "the playlist cleared",          [this] { view->clearPlaylist(); }, 1 },
        { "an empty list cleared again",   [this] { view->clearPlaylist(); }, 0 },
    };

    for (const auto& edit : edits)
    {
        SCOPED_TRACE (edit.what);
        const auto before = savedState();
        edit.apply();
        EXPECT_EQ (callsAfterTick(), edit.expected);
        // The whole blocks are compared, so two saves with no real edit between them have to give
        // identical bytes. Showing a track's controls must not alter them either.
        EXPECT_EQ (savedState() != before, edit.expected > 0) << "told exactly when the saved state changed";
    }
}

TEST_F (StateChangeTest, ARestoreIsNoEditOnAnyThread)
{
    addTracks (2);
    // Uses up the call owed for the added tracks; it is the 1 in the final count.
    callsAfterTick();

    // A state with three tracks, the second active: restored on the message thread, then
    // from another thread (applied on the message thread later).
    auto xml = std::make_unique<juce::XmlElement> ("LumerockState");
    xml->setAttribute ("active", 1);
    auto* list = xml->createNewChildElement ("Playlist");

    for (auto name : { "a", "b", "c" })
        list->createNewChildElement ("Item")->setAttribute ("path", makeFile (juce::String ("media/") + name + ".wav").getFullPathName());

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);

    processor->setStateInformation (block.getData(), (int) block.getSize());
    // Checked with no message loop run in between, so a restore on the message thread has to be
    // complete when the call returns.
    ASSERT_EQ (items().size(), 3u);
    EXPECT_EQ (callsAfterTick(), 0);

    // A different active track tells the second restore from the first: the index is 1 until it is
    // applied, then 2.
    xml->setAttribute ("active", 2);
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    std::thread restorer ([&] { processor->setStateInformation (block.getData(), (int) block.getSize()); });
    // The thread reads the block by reference, so it is joined first; the wait below then lets the
    // message thread apply the state.
    restorer.join();
    ASSERT_TRUE (pumpUntil ([this] { return engine().currentIndex == 2; }, 5000));
    EXPECT_EQ (callsAfterTick(), 0);
    EXPECT_EQ (counter.calls, 1) << "only the tracks added at the start";
}
