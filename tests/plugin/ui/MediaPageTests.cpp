// The media page inside the real editor: transport buttons, position slider, times,
// problem line and next-track countdown, against the engine side of the session.

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    // Gives each test its own editor harness, made in SetUp and destroyed in TearDown, so that no
    // status, queued command or clock value carries over from one test to the next.
    class MediaPageTest : public ::testing::Test
    {
    protected:
        void SetUp() override { h = std::make_unique<EditorHarness>(); }
        void TearDown() override { h.reset(); }

        // Brings the session to the state most tests start from: engine connected and a track
        // loaded. The commands this causes are taken off the queue, so a later takeCommands
        // returns only what the test itself set off.
        void connectWithTrack()
        {
            h->connectEngine();
            h->loadTrack ("/media/My Song.wav");
            takeCommands (*h->fake);
        }

        // Gives the text a user could see: a hidden label counts as empty even if it still holds
        // an old message.
        juce::String status() const
        {
            auto& label = h->page().statusLabel;
            return label.isVisible() ? label.getText() : juce::String();
        }

        std::unique_ptr<EditorHarness> h;
    };
}

TEST_F (MediaPageTest, TransportButtonsDriveTheEngine)
{
    connectWithTrack();
    auto& page = h->page();
    // The page picks up the fake engine's status on a tick, so a tick follows each change of
    // status before the buttons are checked.
    h->tick();
    EXPECT_EQ (page.playButton.getButtonText(), "PLAY");
    EXPECT_EQ (page.playButton.findColour (juce::TextButton::textColourOffId), juce::Colours::white);

    h->mouse.click (page.playButton);
    EXPECT_EQ (typesOf (takeCommands (*h->fake)), juce::StringArray { "play" });

    // A click only queues a command; the fake does not act on it, so the test sets the resulting
    // status itself.
    h->fake->setPlaying (true);
    h->tick();
    EXPECT_EQ (page.playButton.getButtonText(), "PAUSE");
    EXPECT_EQ (page.playButton.findColour (juce::TextButton::textColourOffId), juce::Colour (0xffd4af37));

    h->mouse.click (page.playButton);
    EXPECT_EQ (typesOf (takeCommands (*h->fake)), juce::StringArray { "pause" }) << "decided from the status, not the text";

    h->mouse.click (page.stopButton);
    EXPECT_EQ (typesOf (takeCommands (*h->fake)), juce::StringArray { "stop" });
    // The fake still reports playing here, so the text must come from the click itself and not
    // from the status.
    EXPECT_EQ (page.playButton.getButtonText(), "PLAY") << "at once, before the next tick";

    // SHOW VIDEO is offered only while the engine reports the window hidden.
    h->fake->setPlaying (false);
    h->tick();
    // An assertion rather than an expectation, because the click that follows needs a visible
    // button.
    ASSERT_TRUE (page.showVideoButton->isVisible());
    h->mouse.click (*page.showVideoButton);
    EXPECT_EQ (typesOf (takeCommands (*h->fake)), juce::StringArray { "show_window" });

    h->fake->setWindowVisible (true);
    h->tick();
    EXPECT_FALSE (page.showVideoButton->isVisible());
    h->fake->setWindowVisible (false);
    h->tick();
    EXPECT_TRUE (page.showVideoButton->isVisible());
}

// The slider works in two directions: the timer moves it with the playback, and the user's drag
// sends seeks. The test checks that the two do not feed each other, through press, drag, release,
// pause and stop.
TEST_F (MediaPageTest, PositionSliderSeeksOnlyWhileTheUserDrags)
{
    connectWithTrack();
    auto& page = h->page();
    auto& slider = page.positionSlider;

    h->fake->setPlaying (true);
    h->fake->setDurationMs (100000);
    h->fake->setPosition (0.25f);
    h->tick();
    EXPECT_NEAR (slider.getValue(), 0.25, 0.001) << "follows the playback";
    // If the timer's own update counted as a change by the user, the playback would keep seeking
    // to where it already is.
    EXPECT_TRUE (takeCommands (*h->fake).isEmpty()) << "the timer sends no seek";

    const int y = slider.getHeight() / 2;
    // Pressing in the middle of the slider moves it to about 0.5. The tolerance of 0.05 allows for
    // the pixels that the track's ends take up.
    h->mouse.press (slider, { slider.getWidth() / 2, y });
    EXPECT_TRUE (page.isDragging);

    h->fake->setPosition (0.9f);
    h->tick();
    // The press has already moved the value away from 0.25. It is kept because the first seek must
    // carry exactly this value, not the engine's 0.9.
    const double held = slider.getValue();
    EXPECT_NEAR (held, 0.5, 0.05) << "the timer leaves a dragged slider alone";

    h->mouse.drag (slider, { slider.getWidth() * 3 / 4, y });
    const double moved = slider.getValue();
    EXPECT_NEAR (moved, 0.75, 0.05);

    // The queue was last emptied before the press, so this holds the seeks of both press and drag.
    // Their number may vary, which is why only the first and last positions are compared.
    auto whileDragging = takeCommands (*h->fake);
    ASSERT_GE (whileDragging.size(), 2);
    for (auto& c : whileDragging)
        EXPECT_EQ (c.type, "seek");
    EXPECT_NEAR (whileDragging.getFirst().pos, held, 1.0e-6);
    EXPECT_NEAR (whileDragging.getLast().pos, moved, 1.0e-6);

    h->mouse.release (slider, { slider.getWidth() * 3 / 4, y });
    EXPECT_FALSE (page.isDragging);
    auto onRelease = takeCommands (*h->fake);
    // The release sends one more seek with the final position, so the engine ends up where the
    // user let go.
    ASSERT_EQ (onRelease.size(), 1);
    EXPECT_EQ (onRelease[0].type, "seek");
    EXPECT_NEAR (onRelease[0].pos, moved, 1.0e-6);

    h->tick();
    EXPECT_NEAR (slider.getValue(), 0.9, 0.001) << "follows again after the release";

    // Paused, the slider keeps its place; STOP puts it at 0 without a seek.
    h->fake->setPlaying (false);
    h->fake->setPosition (0.1f);
    h->tick();
    EXPECT_NEAR (slider.getValue(), 0.9, 0.001);
    h->mouse.click (page.stopButton);
    // Checked without a tick in between: the click itself resets the slider, and the list below
    // shows that this queued no seek.
    EXPECT_EQ (slider.getValue(), 0.0);
    EXPECT_EQ (typesOf (takeCommands (*h->fake)), juce::StringArray { "stop" });
}

TEST_F (MediaPageTest, TimesReadAsMinutesAndSeconds)
{
    auto& page = h->page();

    // Fractions are cut off, not rounded, so 59.99 stays at 00:59. Minutes run on past 59 with no
    // hours field, so 6000 s reads 100:00, and negative times read as zero.
    struct Case { double seconds; const char* text; };

    for (auto c : { Case { 0.0, "00:00" }, Case { 59.99, "00:59" }, Case { 61.0, "01:01" }, Case { 3600.0, "60:00" },
                    Case { 6000.0, "100:00" }, Case { -5.0, "00:00" }, Case { -0.5, "00:00" } })
        EXPECT_EQ (page.formatTime (c.seconds), juce::String (c.text)) << c.seconds;

    // Engine not ready: both times at zero.
    h->tick();
    EXPECT_EQ (page.elapsedLabel.getText(), "00:00");
    EXPECT_EQ (page.totalLabel.getText(), "00:00");

    connectWithTrack();
    h->fake->setPlaying (true);
    h->fake->setDurationMs (125000);
    h->fake->setPosition (0.5f);
    h->tick();
    // Half of 125000 ms is 62.5 s, which is cut to 62 s and reads 01:02.
    EXPECT_EQ (page.elapsedLabel.getText(), "01:02");
    EXPECT_EQ (page.totalLabel.getText(), "02:05");

    // With a duration of zero both times fall back to zero, although the position is still 0.5 and
    // the engine still reports playing.
    h->fake->setDurationMs (0);
    h->tick();
    EXPECT_EQ (page.elapsedLabel.getText(), "00:00");
    EXPECT_EQ (page.totalLabel.getText(), "00:00");
}

TEST_F (MediaPageTest, OutlandishStatusValuesStillReadAsTimes)
{
    auto& page = h->page();
    // The expected text below follows from 35791394 * 60 + 7 = 2147483647. The limit has to come
    // before the conversion, because in C++ turning a floating-point value that does not fit into
    // an int is undefined.
    const auto inf = std::numeric_limits<double>::infinity();

    // Beyond int the seconds are held at the largest int, 2147483647 s.
    for (const double seconds : { 1.0e300, inf, 9.3e15 })
        EXPECT_EQ (page.formatTime (seconds), juce::String ("35791394:07")) << seconds;

    EXPECT_EQ (page.formatTime (-inf), juce::String ("00:00"));
    // NaN compares false with every number, so a plain range check can let it through; it has to
    // end up as zero too.
    EXPECT_EQ (page.formatTime (std::numeric_limits<double>::quiet_NaN()), juce::String ("00:00"));

    // A damaged status in the session file.
    connectWithTrack();
    h->fake->setPlaying (true);
    // The largest 64-bit count of milliseconds is about 9.2e15 s, still far more than an int
    // holds. With the infinite position the elapsed time is infinite as well, and both labels stop
    // at the same limit.
    h->fake->setDurationMs (std::numeric_limits<juce::int64>::max());
    h->fake->setPosition (std::numeric_limits<float>::infinity());
    h->tick();
    EXPECT_EQ (page.totalLabel.getText(), "35791394:07");
    EXPECT_EQ (page.elapsedLabel.getText(), "35791394:07");

    // The position slider keeps its last value rather than taking a NaN.
    h->fake->setPosition (0.25f);
    h->tick();
    // The tick before this one put the slider at a known 0.25, so a value changed by the NaN would
    // show.
    h->fake->setPosition (std::numeric_limits<float>::quiet_NaN());
    h->tick();
    EXPECT_NEAR (page.positionSlider.getValue(), 0.25, 0.001);
}

TEST_F (MediaPageTest, EngineThatCannotBeStartedIsReportedAfterTwentySeconds)
{
    // No engine program exists beside the test: the one attempt gave up at once.
    ASSERT_GE (h->engine().launchAttempts, 3);
    h->tick();
    EXPECT_EQ (status(), "");

    // The harness clock is moved by hand, so the test does not really wait. The limit is strict:
    // 20000 ms shows nothing yet, 20001 ms does.
    h->clockMs += 20000;
    h->tick();
    EXPECT_EQ (status(), "") << "not before more than 20000 ms";

    h->clockMs += 1;
    h->tick();
    EXPECT_EQ (status(), "The media engine could not be started - please reinstall Marovane2");
    EXPECT_EQ (h->page().statusLabel.findColour (juce::Label::textColourId), juce::Colours::red);

    // The problem goes before a countdown.
    h->page().playlistComponent->waitingForNext = true;
    h->page().playlistComponent->waitTicksLeft = 90;
    h->tick();
    EXPECT_EQ (status(), "The media engine could not be started - please reinstall Marovane2");
}

TEST_F (MediaPageTest, FailedLoadOfTheCurrentTrackIsReported)
{
    connectWithTrack();
    // Each load report names the load it answers. Only a report with the current id counts, so a
    // late failure of an earlier track cannot be blamed on this one.
    const auto id = (int) h->engine().loadId;

    h->fake->reportLoad (id - 1, false);
    h->tick();
    EXPECT_EQ (status(), "") << "a stale report never shows";

    h->fake->reportLoad (id, false);
    h->tick();
    EXPECT_EQ (status(), "Cannot play: My Song.wav");

    // A later success for the same id takes the message away and hides the label.
    h->fake->reportLoad (id, true);
    h->tick();
    EXPECT_EQ (status(), "");
    EXPECT_FALSE (h->page().statusLabel.isVisible());
}

TEST_F (MediaPageTest, CountdownShowsTheSecondsLeft)
{
    connectWithTrack();
    auto& playlist = *h->page().playlistComponent;

    // Thirty ticks make a second and a started second counts in full: 121 ticks still read 5, 120
    // read 4, and 1 reads 1. Zero ticks show nothing, and neither does a count left over while
    // nothing is waiting.
    struct Case { bool waiting; int ticks; const char* text; };

    for (auto c : { Case { true, 150, "Next track in: 5" }, Case { true, 121, "Next track in: 5" },
                    Case { true, 120, "Next track in: 4" }, Case { true, 31, "Next track in: 2" },
                    Case { true, 30, "Next track in: 1" }, Case { true, 1, "Next track in: 1" },
                    Case { true, 15, "Next track in: 1" }, Case { true, 0, "" }, Case { false, 90, "" } })
    {
        SCOPED_TRACE (c.ticks);
        playlist.waitingForNext = c.waiting;
        playlist.waitTicksLeft = c.ticks;
        // Calls the page's own timer function directly, right after the count has been set.
        h->page().timerCallback();
        EXPECT_EQ (status(), juce::String (c.text));
    }
}

TEST (MediaPageProblems, NoSessionFileIsReported)
{
    ensureGui (installQuietXErrorHandler);

    // With neither a usable temporary folder nor a usable home the session file cannot
    // be made anywhere.
    const juce::String oldHome = getenv ("HOME"), oldTmp = getenv ("TMPDIR");
    // An ordinary file stands where a folder is expected, so nothing can be created beneath it.
    const auto blocker = juce::File (oldHome).getChildFile ("not-a-folder");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    setenv ("HOME", blocker.getFullPathName().toRawUTF8(), 1);
    setenv ("TMPDIR", blocker.getFullPathName().toRawUTF8(), 1);

    {
        EditorHarness h;
        // The harness is built while both variables point at the file. They are put back straight
        // away, before an assertion can leave the test early.
        setenv ("HOME", oldHome.toRawUTF8(), 1);
        setenv ("TMPDIR", oldTmp.toRawUTF8(), 1);

        ASSERT_EQ (h.engine().sharedMemory.header, nullptr);
        h.page().timerCallback();
        EXPECT_TRUE (h.page().statusLabel.isVisible());
        EXPECT_EQ (h.page().statusLabel.getText(), "Could not create the media engine's shared memory");
        // Without a header there is no status to read, so the button has to fall back to PLAY.
        EXPECT_EQ (h.page().playButton.getButtonText(), "PLAY");
    }

    setenv ("HOME", oldHome.toRawUTF8(), 1);
    setenv ("TMPDIR", oldTmp.toRawUTF8(), 1);
}
