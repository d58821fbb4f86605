#include "PlaylistTestSupport.h"

// Clicks whose handler rebuilds every banner, the clicked one included, go through
// JUCE's own click handling. Run under AddressSanitizer to catch any use of a banner
// after it was replaced.

class BannerRebuildTest : public PlaylistTest
{
protected:
    void SetUp() override
    {
        openView();
        connectEngine();
        addTracks (5);
    }

    // A click as the framework delivers it from a key press or an accessibility
    // action: posted, then run from the message loop, through Button's click code.
    // Returns once the click has had its effect.
    void click (juce::Button& b, const std::function<bool()>& done)
    {
        b.triggerClick();
        ASSERT_TRUE (pumpUntil (done, 10000));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
};

TEST_F (BannerRebuildTest, RemoveTriangleAndExpandOnSeveralTracks)
{
    // Expand the third, collapse it again, expand the last.
    click (view->banners[2]->expandButton, [&] { return items()[2].controlsVisible; });
    ASSERT_EQ (view->banners.size(), 5);
    EXPECT_TRUE (items()[2].controlsVisible);
    EXPECT_EQ (view->banners[2]->getHeight(), 170);
    EXPECT_EQ (view->banners[2]->expandButton.getButtonText(), "^");
    EXPECT_NE (view->banners[2]->gainSlider, nullptr);

    click (view->banners[2]->expandButton, [&] { return ! items()[2].controlsVisible; });
    EXPECT_EQ (view->banners[2]->getHeight(), 44);
    click (view->banners[4]->expandButton, [&] { return items()[4].controlsVisible; });

    // Triangle: selects and loads.
    takeTypes();
    click (view->banners[3]->triangleButton, [&] { return view->selectedIndex == 3; });
    EXPECT_EQ (takeTypes(), juce::StringArray ({ "load" }));

    // Remove before, the selected one, and the last, each through its own button.
    click (view->banners[0]->removeButton, [&] { return items().size() == 4; });
    EXPECT_EQ (view->selectedIndex, 2);
    EXPECT_EQ (items()[2].title, "t4");

    fake->setPlaying (true);   // the selected track is the one playing
    engine().remotePlayer->refreshStatus();
    click (view->banners[2]->removeButton, [&] { return items().size() == 3; });
    EXPECT_EQ (view->selectedIndex, -1);
    EXPECT_EQ (takeTypes(), juce::StringArray ({ "unload" }));

    while (! view->banners.isEmpty())
    {
        const auto left = items().size() - 1;
        click (view->banners.getLast()->removeButton, [&] { return items().size() == left; });
    }

    EXPECT_TRUE (items().empty());

    // The replaced banners are gone once the message loop has run.
    EXPECT_TRUE (pumpUntil ([&] { return view->retiredBanners.isEmpty(); }));
}

TEST_F (BannerRebuildTest, CallbacksThemselvesRebuildSynchronously)
{
    // Called straight, as a mouse release would: the banner that ran it is replaced at once.
    auto* first = view->banners[1];
    first->removeButton.onClick();
    EXPECT_EQ (items().size(), 4u);
    EXPECT_NE (view->banners[1], first);
    EXPECT_TRUE (view->retiredBanners.contains (first));

    view->banners[0]->expandButton.onClick();
    EXPECT_TRUE (items()[0].controlsVisible);

    // Closing the view with replaced banners still waiting is safe.
    view.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}
