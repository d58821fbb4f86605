// The video window at rest, in both forms: with nothing changing on screen nothing is
// painted and no refresh timer of its peer runs, while what asks to be painted still is.

#include "ExposeWatch.h"
#include "GuiTestSupport.h"
#include "VideoWindow.h"

using namespace EngineTest;

namespace
{
    // Counts the peer's refresh callbacks, which come only while its refresh timer runs.
    struct RefreshCounter : public juce::ComponentPeer::VBlankListener
    {
        explicit RefreshCounter (juce::ComponentPeer& p) : peer (p) { peer.addVBlankListener (this); }
        ~RefreshCounter() override { peer.removeVBlankListener (this); }
        void onVBlank() override { ++count; }

        juce::ComponentPeer& peer;
        int count = 0;
    };

    // A small component over the window's content that counts its paints.
    struct PaintProbe : public juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colours::black);
            ++paints;
            log << " [" << g.getClipBounds().toString() << " at " << (int) juce::Time::getMillisecondCounter() << " ms]";
        }

        int paints = 0;
        juce::String log;   // each paint's area and time, for a failure's message
    };

    void runMessageLoopFor (int ms)
    {
        waitUntil ([] { return false; }, ms);
    }
}

TEST_F (GuiTest, VideoWindowAtRestPaintsNothingAndRunsNoRefreshTimer)
{
    VideoWindow window;
    PaintProbe probe;
    probe.setBounds (0, 0, 16, 16);
    window.juce::Component::addAndMakeVisible (probe);
    ASSERT_TRUE (waitUntil ([&] { return probe.paints > 0; }, 5000));

    // In the screen's far corner, out of the way of the windows other programs on a
    // shared display open (most centred or at the top left).
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    window.setTopLeftPosition (screen.getRight() - window.getWidth() - 10, screen.getBottom() - window.getHeight() - 10);

    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    RefreshCounter refresh (*peer);
    ExposeWatch exposes ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle());

    // At rest: a second in which nothing asked it to paint (the display may be shared
    // with other programs, whose windows uncover it) and it painted nothing. Once the
    // window is up (its start paints a few times) it falls still.
    auto stillForASecond = [&]
    {
        const int paintsBefore = probe.paints, exposesBefore = exposes.count();
        runMessageLoopFor (1000);
        return probe.paints == paintsBefore && exposes.count() == exposesBefore;
    };

    bool still = false;

    for (int second = 0; second < 15 && ! still; ++second)
        still = stillForASecond();

    ASSERT_TRUE (still);

    // A second measured from rest: the peer's timer stopped, and nothing painted unless
    // asked (when asked, rest is waited for again and the second measured anew).
    bool measured = false;

    for (int tries = 0; tries < 10 && ! measured; ++tries)
    {
        if (tries > 0 && ! stillForASecond())
            continue;

        const int exposesBefore = exposes.count(), paintsBefore = probe.paints;
        refresh.count = 0;
        runMessageLoopFor (1000);
        EXPECT_EQ (refresh.count, 0);

        if (exposes.count() == exposesBefore)
        {
            EXPECT_EQ (probe.paints, paintsBefore) << "painted with nothing asking:" << probe.log << " (now " << (int) juce::Time::getMillisecondCounter() << " ms)";
            measured = true;
        }
    }

    EXPECT_TRUE (measured) << "asked to paint every second";
    const int paints = probe.paints;

    // Asked to, it paints; after a move too, and the peer's timer stays stopped.
    probe.repaint();
    EXPECT_TRUE (waitUntil ([&] { return probe.paints > paints; }, 3000));

    const int beforeMove = probe.paints;
    window.setTopLeftPosition (window.getX() - 40, window.getY() - 30);
    probe.repaint();
    EXPECT_TRUE (waitUntil ([&] { return probe.paints > beforeMove; }, 3000));
    runMessageLoopFor (300);
    EXPECT_EQ (refresh.count, 0);
}

// Repaints are handed out quickly just after the window was shown or moved, slowly once
// it is still, and not at all while it is hidden.
TEST_F (GuiTest, VideoWindowHandsOutRepaintsOnlyWhileShown)
{
    VideoWindow window;
    const auto fast = window.repaintIntervalMs();
    EXPECT_GT (fast, 0);
    EXPECT_LE (fast, 20);

    EXPECT_TRUE (waitUntil ([&] { return window.repaintIntervalMs() > fast; }, 3000));
    const auto slow = window.repaintIntervalMs();
    EXPECT_GE (slow, 100);

    window.setTopLeftPosition (window.getX() + 20, window.getY());
    EXPECT_EQ (window.repaintIntervalMs(), fast);

    window.closeButtonPressed();
    EXPECT_EQ (window.repaintIntervalMs(), 0);
    runMessageLoopFor (800);
    EXPECT_EQ (window.repaintIntervalMs(), 0);

    window.showOnRequest (false);
    EXPECT_EQ (window.repaintIntervalMs(), fast);
}
