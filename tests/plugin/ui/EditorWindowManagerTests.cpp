// The editor's own windows on a desktop with a window manager and no compositor (openbox
// on a display of its own): the help bubble and the manual dialog as they land on it.

#include "DesktopProbe.h"
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
    bool sameColour (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) <= 3 && std::abs (a.getGreen() - b.getGreen()) <= 3
            && std::abs (a.getBlue() - b.getBlue()) <= 3;
    }

    class EditorUnderWindowManager : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (const char* why = std::getenv ("MAROVANE_NO_WINDOW_MANAGER"))
                GTEST_SKIP() << "No window manager to test with: " << why;

            h = std::make_unique<EditorHarness>();
            pumpUntil ([&] { return DesktopProbe::findWindow (h->editor->getName()) != 0; }, 5000);
            pumpFor (300);
        }

        void TearDown() override { h.reset(); }

        std::unique_ptr<EditorHarness> h;
    };
}

// Without transparent windows the bubble's corners and the room around its arrow would be
// an opaque box over the neighbouring controls: everything in the bubble's rectangle that
// is not the bubble shows what was there before.
TEST_F (EditorUnderWindowManager, HelpBubbleCoversNothingBesideItself)
{
    ASSERT_FALSE (juce::Desktop::canUseSemiTransparentWindows()) << "this desktop has a compositor";

    auto& play = h->page().playButton;
    const auto before = DesktopProbe::screenshot();
    ASSERT_TRUE (before.isValid());

    h->mouse.click (play, true);
    auto* bubble = getSharedMidiTooltip();
    ASSERT_NE (bubble, nullptr);
    ASSERT_TRUE (bubble->isVisible());
    pumpFor (300);

    const auto after = DesktopProbe::screenshot();
    const auto box = bubble->getScreenBounds();
    ASSERT_FALSE (box.isEmpty());

    // The four corners lie outside the rounded body.
    for (auto corner : { box.getTopLeft(), box.getTopRight() - juce::Point<int> (1, 0),
                         box.getBottomLeft() - juce::Point<int> (0, 1), box.getBottomRight() - juce::Point<int> (1, 1) })
    {
        SCOPED_TRACE (corner.toString());
        EXPECT_TRUE (sameColour (after.getPixelAt (corner.x, corner.y), before.getPixelAt (corner.x, corner.y)))
            << after.getPixelAt (corner.x, corner.y).toString() << " over " << before.getPixelAt (corner.x, corner.y).toString();
    }

    // The bubble itself is drawn.
    int changed = 0;

    for (int y = box.getY(); y < box.getBottom(); y += 2)
        for (int x = box.getX(); x < box.getRight(); x += 2)
            changed += sameColour (after.getPixelAt (x, y), before.getPixelAt (x, y)) ? 0 : 1;

    EXPECT_GT (changed, box.getWidth() * box.getHeight() / 4 / 4);
}

// The manual opens centred on the header of an editor at the top of the screen: its
// title bar stays on the screen.
TEST_F (EditorUnderWindowManager, ManualDialogFrameStaysOnScreen)
{
    h->mouse.click (h->header().manualButton);
    auto* dialog = findManualWindow();
    ASSERT_NE (dialog, nullptr);

    const auto window = DesktopProbe::windowOf (*dialog);
    ASSERT_NE (window, 0u);
    ASSERT_TRUE (pumpUntil ([&] { return ! DesktopProbe::frameArea (window).isEmpty(); }, 5000));
    pumpFor (1200);

    const auto frame = DesktopProbe::frameArea (window);
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_GT (frame.getHeight(), DesktopProbe::clientArea (window).getHeight()) << "no title bar";
    EXPECT_TRUE (screen.contains (frame)) << frame.toString() << " on " << screen.toString();

    dialog->exitModalState (0);
    ASSERT_TRUE (pumpUntil ([] { return findManualWindow() == nullptr; }));
}

// A playlist loaded into an empty list takes the "Drop audio or video files here" hint
// off the screen: what the window shows of the list is what a full repaint draws.
TEST_F (EditorUnderWindowManager, LoadingAPlaylistLeavesNoTraceOfTheDropHint)
{
    auto& list = *h->page().playlistComponent;
    ASSERT_TRUE (list.playlist.empty());

    const auto folder = juce::File::createTempFile ("hint");
    ASSERT_TRUE (folder.createDirectory());
    const auto track = folder.getChildFile ("one.wav");
    ASSERT_TRUE (track.replaceWithText ("x"));
    const auto playlistFile = folder.getChildFile ("one.json");
    ASSERT_TRUE (playlistFile.replaceWithText ("{ \"tracks\": [ { \"path\": " + juce::JSON::toString (track.getFullPathName()) + " } ] }"));

    const auto area = list.viewport.getScreenBounds();
    const auto background = juce::Colour (0xff222222);

    auto differing = [] (const juce::Image& screen, juce::Rectangle<int> screenArea, const juce::Image& expected)
    {
        int count = 0;

        for (int y = 0; y < screenArea.getHeight(); ++y)
            for (int x = 0; x < screenArea.getWidth(); ++x)
                count += sameColour (screen.getPixelAt (screenArea.getX() + x, screenArea.getY() + y), expected.getPixelAt (x, y)) ? 0 : 1;

        return count;
    };

    // The hint is on the screen to begin with.
    const auto before = DesktopProbe::screenshot();
    ASSERT_TRUE (before.isValid());
    juce::Image plain (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    plain.clear (plain.getBounds(), background);
    ASSERT_GT (differing (before, area, plain), 100) << "no hint drawn";

    list.playlistLoadChosen (playlistFile);
    ASSERT_EQ (list.playlist.size(), 1u);
    pumpFor (500);

    // Below the one banner the list is bare, on the screen as in a full repaint.
    const auto after = DesktopProbe::screenshot();
    ASSERT_TRUE (after.isValid());
    const int listTop = list.banners[0]->getScreenBounds().getBottom() + 2;
    const auto below = area.withTop (listTop);
    ASSERT_GT (below.getHeight(), 50);

    const auto full = h->editor->createComponentSnapshot (h->editor->getLocalArea (nullptr, below), false);
    EXPECT_EQ (differing (after, below, full), 0) << "the hint is still painted behind the list";
    EXPECT_EQ (differing (after, below, plain.getClippedImage (plain.getBounds().withTop (listTop - area.getY()))), 0);

    // Cleared again, the list shows the whole hint.
    list.clearPlaylist();
    pumpFor (500);
    const auto cleared = DesktopProbe::screenshot();
    ASSERT_TRUE (cleared.isValid());
    EXPECT_EQ (differing (cleared, area, h->editor->createComponentSnapshot (h->editor->getLocalArea (nullptr, area), false)), 0);

    folder.deleteRecursively();
}
