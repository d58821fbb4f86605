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
    void click (juce::Button& b)
    {
        juce::Component::SafePointer<juce::Button> watch (&b);
        b.triggerClick();
        pumpUntil ([&] { return watch == nullptr || ! watch->isVisible(); }, 300);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
};

TEST_F (BannerRebuildTest, RemoveTriangleAndExpandOnSeveralTracks)
{
    // Expand the third, collapse it again, expand the last.
    click (view->banners[2]->expandButton);
    ASSERT_EQ (view->banners.size(), 5);
    EXPECT_TRUE (items()[2].controlsVisible);
    EXPECT_EQ (view->banners[2]->getHeight(), 170);
    EXPECT_EQ (view->banners[2]->expandButton.getButtonText(), "^");
    EXPECT_NE (view->banners[2]->gainSlider, nullptr);

    click (view->banners[2]->expandButton);
    EXPECT_FALSE (items()[2].controlsVisible);
    EXPECT_EQ (view->banners[2]->getHeight(), 44);
    click (view->banners[4]->expandButton);
    EXPECT_TRUE (items()[4].controlsVisible);

    // Triangle: selects and loads.
    takeTypes();
    click (view->banners[3]->triangleButton);
    EXPECT_EQ (view->selectedIndex, 3);
    EXPECT_EQ (takeTypes(), juce::StringArray ({ "load" }));

    // Remove before, the selected one, and the last, each through its own button.
    click (view->banners[0]->removeButton);
    EXPECT_EQ (items().size(), 4u);
    EXPECT_EQ (view->selectedIndex, 2);
    EXPECT_EQ (items()[2].title, "t4");

    click (view->banners[2]->removeButton);
    EXPECT_EQ (view->selectedIndex, -1);
    EXPECT_EQ (takeTypes(), juce::StringArray ({ "unload" }));

    while (! view->banners.isEmpty())
        click (view->banners.getLast()->removeButton);

    EXPECT_TRUE (items().empty());

    // The replaced banners are gone once the message loop has run.
    EXPECT_TRUE (pumpUntil ([&] { return view->retiredBanners.isEmpty(); }, 2000));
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
