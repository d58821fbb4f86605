// Help bubbles and long presses on the media page's own controls, pressed through the
// editor window.

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    // The bubble is shared by the controls and may not exist yet, which counts as not showing. The
    // text must match in full, so a bubble left over from another control does not pass.
    bool bubbleShows (const juce::String& text)
    {
        auto* bubble = getSharedMidiTooltip();
        return bubble != nullptr && bubble->isVisible() && bubble->shownText == text;
    }

    // A bubble that was never created counts as hidden too, so this is not simply the opposite of
    // bubbleShows(), which also compares the text.
    bool bubbleHidden()
    {
        auto* bubble = getSharedMidiTooltip();
        return bubble == nullptr || ! bubble->isVisible();
    }

    // Runs the auto-hide callback directly instead of waiting for its timer. Tests call it first
    // so that an earlier bubble cannot satisfy or spoil their checks.
    void hideBubble()
    {
        if (auto* bubble = getSharedMidiTooltip())
            bubble->autoHideTimer.timerCallback();
    }

    class HelpControls : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            h = std::make_unique<EditorHarness>();
            h->connectEngine();
            h->loadTrack ("/media/song.wav");
            // Throws away whatever connecting and loading have queued, so that a test reads just
            // the commands that follow its own gestures.
            takeCommands (*h->fake);
        }

        void TearDown() override { h.reset(); }

        std::unique_ptr<EditorHarness> h;
    };
}

TEST_F (HelpControls, RightClickShowsTheHelpTextAndDoesNotClick)
{
    auto& page = h->page();

    struct Case { juce::Component* control; juce::String text; };

    for (auto c : { Case { &page.playButton, "MIDI: Note 15" },
                    Case { &page.stopButton, "MIDI: Note 16" },
                    Case { page.showVideoButton.get(), "Show Video Window\nMIDI: Note 17" } })
    {
        SCOPED_TRACE (c.text);
        hideBubble();
        h->mouse.click (*c.control, true);

        EXPECT_TRUE (bubbleShows (c.text));
        EXPECT_TRUE (typesOf (takeCommands (*h->fake)).isEmpty()) << "a right-click never clicks";

        auto* bubble = getSharedMidiTooltip();
        ASSERT_NE (bubble, nullptr);
        EXPECT_TRUE (bubble->isAlwaysOnTop());
        // A window of its own where the desktop shows transparent windows, else drawn
        // inside the editor's window.
        EXPECT_EQ (bubble->isOnDesktop(), juce::Desktop::canUseSemiTransparentWindows());

        if (! bubble->isOnDesktop())
        {
            EXPECT_EQ (bubble->getParentComponent(), h->editor.get());
        }
        EXPECT_TRUE (bubble->autoHideTimer.isTimerRunning());
        EXPECT_EQ (bubble->autoHideTimer.getTimerInterval(), 2500);

        // It points at the control.
        const auto target = c.control->getScreenBounds();
        const auto bounds = bubble->getScreenBounds();
        // The bubble's centre has to lie outside the control but within 200 pixels of its centre,
        // which leaves open the side on which it appears.
        EXPECT_FALSE (target.contains (bounds.getCentre()));
        EXPECT_LT (bounds.getCentre().getDistanceFrom (target.getCentre()), 200);

        // The callback has to stop its timer as well as hide the bubble, since a JUCE timer
        // repeats until it is stopped.
        bubble->autoHideTimer.timerCallback();
        EXPECT_FALSE (bubble->isVisible());
        EXPECT_FALSE (bubble->autoHideTimer.isTimerRunning());
    }
}

TEST_F (HelpControls, OneBubbleMovesBetweenControls)
{
    auto& page = h->page();
    const int before = juce::Desktop::getInstance().getNumComponents();

    h->mouse.click (page.playButton, true);
    auto* first = getSharedMidiTooltip();
    ASSERT_NE (first, nullptr);
    const auto firstPlace = first->getScreenBounds();
    h->mouse.click (*page.showVideoButton, true);

    // The same object must come back with a new text and place, not a second bubble.
    EXPECT_EQ (getSharedMidiTooltip(), first);
    EXPECT_TRUE (bubbleShows (ShowVideoButton::helpText));
    EXPECT_NE (first->getScreenBounds(), firstPlace);
    // One more desktop component is allowed for a bubble with its own window. Drawn inside the
    // editor, it adds none.
    EXPECT_LE (juce::Desktop::getInstance().getNumComponents(), before + 1);
}

TEST_F (HelpControls, ControlWithoutHelpTextShowsNothingAndKeepsItsDrag)
{
    auto& slider = h->page().positionSlider;
    ASSERT_TRUE (slider.midiTooltipText.isEmpty());
    hideBubble();

    // Right button: no bubble, and the slider never sees the press.
    const double before = slider.getValue();
    // A press close to the right end would normally pull the thumb there, so an unchanged value
    // shows that the slider ignored it.
    h->mouse.press (slider, { slider.getWidth() - 3, slider.getHeight() / 2 }, true);
    h->mouse.release (slider, { slider.getWidth() - 3, slider.getHeight() / 2 });
    EXPECT_TRUE (bubbleHidden());
    EXPECT_DOUBLE_EQ (slider.getValue(), before);
    EXPECT_FALSE (h->page().isDragging);
    EXPECT_TRUE (typesOf (takeCommands (*h->fake)).isEmpty());

    // Left button held still: no long press is armed, so the drag stays the slider's.
    h->mouse.press (slider, { 20, slider.getHeight() / 2 });
    EXPECT_FALSE (slider.isLongPressArmed());
    EXPECT_TRUE (h->page().isDragging);
    h->mouse.release (slider, { 20, slider.getHeight() / 2 });
    EXPECT_FALSE (h->page().isDragging);
    EXPECT_TRUE (bubbleHidden());
}

TEST_F (HelpControls, HeldStillForEightHundredMillisecondsShowsHelpWithoutClicking)
{
    auto& stop = h->page().stopButton;
    hideBubble();

    const auto start = juce::Time::getMillisecondCounterHiRes();
    h->mouse.press (stop, { 10, 10 });
    EXPECT_TRUE (stop.isLongPressArmed());
    ASSERT_TRUE (pumpUntil ([] { return bubbleShows ("MIDI: Note 16"); }));
    // The limit is 10 ms below the 800 ms, which leaves room for the difference between the timer
    // and this clock.
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, 790.0);
    EXPECT_TRUE (stop.longPressFired);

    h->mouse.release (stop, { 10, 10 });
    // Real timers ran while messages were pumped, so other commands could be in the queue. Only
    // "stop" is ruled out here.
    EXPECT_FALSE (typesOf (takeCommands (*h->fake)).contains ("stop")) << "a fired long press does not click";
    EXPECT_NE (stop.getState(), juce::Button::buttonDown) << "not left drawn as held";
}

TEST_F (HelpControls, MovesBeyondTenPixelsCancelTheLongPress)
{
    auto& play = h->page().playButton;

    struct Case { juce::Point<int> move; bool staysArmed; };

    // The moves are about 10.6, 11.3 and 11 pixels long. The first stays armed although it is a
    // little over 10, so comparing the exact length with 10 would break that case. The second has
    // neither axis above 10 and still cancels, so checking the axes one by one would not do
    // either.
    for (auto c : { Case { { 7, 8 }, true }, Case { { 8, 8 }, false }, Case { { 11, 0 }, false } })
    {
        SCOPED_TRACE (c.move.toString());
        hideBubble();
        // From here even the longest moves, to (28, 23) and (31, 15), end inside the 80 x 40
        // button. A release outside it would not click.
        const juce::Point<int> at (20, 15);

        h->mouse.press (play, at);
        h->mouse.drag (play, at + c.move);
        EXPECT_EQ (play.isLongPressArmed(), c.staysArmed);

        if (c.staysArmed)
        {
            play.timerCallback(); // the 800 ms have passed
            EXPECT_TRUE (bubbleShows ("MIDI: Note 15"));
            h->mouse.release (play, at + c.move);
            EXPECT_TRUE (typesOf (takeCommands (*h->fake)).isEmpty());
        }
        else
        {
            h->mouse.release (play, at + c.move);
            EXPECT_TRUE (bubbleHidden());
            EXPECT_EQ (typesOf (takeCommands (*h->fake)), juce::StringArray { "play" }) << "the release clicks as usual";
        }
    }
}

TEST_F (HelpControls, QuickReleaseClicksAndShowsNoBubble)
{
    hideBubble();
    // Press and release follow each other without pumping messages, so the long-press timer has no
    // chance to fire in between.
    h->mouse.click (*h->page().showVideoButton);
    EXPECT_FALSE (h->page().showVideoButton->isLongPressArmed());
    EXPECT_EQ (typesOf (takeCommands (*h->fake)), juce::StringArray { "show_window" });
    EXPECT_TRUE (bubbleHidden());
}

TEST_F (HelpControls, BubbleGoesAwayByItselfAndOnAClick)
{
    auto& play = h->page().playButton;

    // Left alone: the bubble's own 2000 ms display ends, and 2500 ms hide it at the latest.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    h->mouse.click (play, true);
    ASSERT_TRUE (bubbleShows ("MIDI: Note 15"));
    ASSERT_TRUE (pumpUntil (bubbleHidden));
    // Both time limits satisfy the wait above. This check only rules out a bubble that goes too
    // early, with 10 ms of tolerance.
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, 1990.0);

    // Any click removes it at once.
    h->mouse.click (play, true);
    ASSERT_TRUE (bubbleShows ("MIDI: Note 15"));
    // This point lies in the gap between SHOW VIDEO and the elapsed time, so the click lands on
    // the page itself and sets off no control.
    h->mouse.press (h->page(), { 290, 600 });
    h->mouse.release (h->page(), { 290, 600 });
    // Names the base class so that the library's own check for new mouse clicks hides the bubble
    // here, not autoHideTimer.
    getSharedMidiTooltip()->juce::BubbleMessageComponent::timerCallback(); // its next 77 ms check
    EXPECT_TRUE (bubbleHidden());
}
