#include "PlaylistTestSupport.h"
#include "PluginEditor.h"

// The playlist as a user meets it on a desktop (Xvfb): files dropped onto the editor,
// banner buttons clicked with the mouse through the window, the help bubble.

void installQuietXErrorHandler();

namespace
{
    // Mouse events sent through the component's window, as the windowing system would.
    // A pen-type source: components judge it by the event positions alone, so the test
    // never moves (or depends on) the display's one pointer, which parallel tests share.
    struct WindowMouse
    {
        void send (juce::Component& target, juce::Point<int> local, juce::ModifierKeys mods)
        {
            auto* peer = target.getPeer();
            ASSERT_NE (peer, nullptr);
            const auto screen = target.localPointToGlobal (local);
            juce::ModifierKeys::currentModifiers = mods;
            const auto inPeer = peer->getComponent().getLocalPoint (nullptr, screen).toFloat();
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::pen, inPeer, mods,
                                    juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
        }

        void click (juce::Component& target, bool right = false)
        {
            const auto centre = target.getLocalBounds().getCentre();
            send (target, centre, {});
            send (target, centre, juce::ModifierKeys (right ? juce::ModifierKeys::rightButtonModifier
                                                            : juce::ModifierKeys::leftButtonModifier));
            send (target, centre, {});
        }
    };

    juce::BubbleMessageComponent* findVisibleBubble()
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* b = dynamic_cast<juce::BubbleMessageComponent*> (desktop.getComponent (i)))
                if (b->isVisible())
                    return b;

        return nullptr;
    }
}

class PlaylistDesktopTest : public PlaylistTest
{
protected:
    PlaylistDesktopTest() { installQuietXErrorHandler(); }

    ~PlaylistDesktopTest() override { editor.reset(); }

    void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    // The editor on the desktop; its playlist view's message boxes are captured.
    PlaylistComponent& openEditor()
    {
        editor.reset (dynamic_cast<MarovaneProcessorEditor*> (processor->createEditor()));
        EXPECT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);

        auto& playlistView = *editor->mainComponent->mediaPage->playlistComponent;
        playlistView.showMessage = [this] (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text)
        {
            boxes.push_back ({ icon, title, text });
        };
        pump (50);
        return playlistView;
    }

    WindowMouse mouse;
    std::unique_ptr<MarovaneProcessorEditor> editor;
};

TEST_F (PlaylistDesktopTest, DropOntoTheEditorAddsInOrderAndReportsTheRest)
{
    connectEngine();
    auto& playlistView = openEditor();

    const auto b = makeFile ("drop/B.mp3");
    makeFile ("drop/m/sub/c.ogg");
    makeFile ("drop/m/B.mp3");
    makeFile ("drop/m/a.wav");
    makeFile ("drop/m/cover.jpg");
    const auto txt = makeFile ("drop/a.txt");
    const auto m = root.getChildFile ("drop/m").getFullPathName();

    auto& main = *editor->mainComponent;
    const juce::StringArray dropped { b.getFullPathName(), m, txt.getFullPathName(), "relative/x.mp3" };
    ASSERT_TRUE (main.isInterestedInFileDrag (dropped));
    main.fileDragEnter (dropped, 100, 200);
    EXPECT_TRUE (playlistView.dropHighlight);
    main.filesDropped (dropped, 100, 200);
    EXPECT_FALSE (playlistView.dropHighlight);

    juce::StringArray paths, titles;

    for (auto& item : items())
    {
        paths.add (item.path);
        titles.add (item.title);
    }

    juce::StringArray expectedPaths;
    expectedPaths.add (b.getFullPathName());
    expectedPaths.add (m + "/a.wav");
    expectedPaths.add (m + "/B.mp3");
    expectedPaths.add (m + "/sub/c.ogg");
    EXPECT_EQ (paths, expectedPaths);
    EXPECT_EQ (titles, juce::StringArray ({ "B", "a", "B", "c" }));
    EXPECT_EQ (playlistView.banners.size(), 4);

    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (boxes[0].title, "Unsupported Files");
    EXPECT_EQ (boxes[0].text, "These files are not a supported media type:\n\na.txt");

    EXPECT_EQ (playlistView.selectedIndex, 0);
    EXPECT_EQ (takeTypes(), juce::StringArray ({ "load" }));
}

TEST_F (PlaylistDesktopTest, BannerButtonsClickedThroughTheWindow)
{
    connectEngine();
    openView (600, 700);
    view->addToDesktop (0);
    view->setVisible (true);
    addTracks (5);
    takeTypes();
    pump (50);

    // Expand the second, then collapse it, through its own button each time.
    mouse.click (view->banners[1]->expandButton);
    ASSERT_TRUE (items()[1].controlsVisible);
    EXPECT_EQ (view->banners[1]->getHeight(), 170);
    mouse.click (view->banners[1]->expandButton);
    EXPECT_FALSE (items()[1].controlsVisible);
    mouse.click (view->banners[3]->expandButton);
    EXPECT_TRUE (items()[3].controlsVisible);

    // Drag the expanded banner's pitch slider to its right end.
    {
        view->selectTrack (3);
        takeTypes();
        auto& slider = *view->banners[3]->pitchSlider;
        const juce::Point<int> from ((int) slider.getPositionOfValue (slider.getValue()), slider.getHeight() / 2);
        const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
        mouse.send (slider, from, {});
        mouse.send (slider, from, left);

        for (int x = from.x; x <= slider.getWidth(); x += 10)
            mouse.send (slider, { x, from.y }, left);

        mouse.send (slider, { slider.getWidth(), from.y }, {});
        EXPECT_EQ (items()[3].pitch, 12);
        EXPECT_EQ (engine().pitchSemitones.load(), 12);
    }

    // Triangle of the last: selects and loads it.
    mouse.click (view->banners[4]->triangleButton);
    EXPECT_EQ (view->selectedIndex, 4);
    EXPECT_EQ (takeTypes(), juce::StringArray ({ "load" }));

    // Remove one before the selected, the selected (the playing track), then the rest.
    mouse.click (view->banners[0]->removeButton);
    EXPECT_EQ (view->selectedIndex, 3);
    EXPECT_EQ (items()[3].title, "t5");
    EXPECT_TRUE (takeTypes().isEmpty());

    mouse.click (view->banners[3]->removeButton);
    EXPECT_EQ (view->selectedIndex, -1);
    EXPECT_EQ (takeTypes(), juce::StringArray ({ "unload" }));

    while (! view->banners.isEmpty())
    {
        const auto before = items().size();
        mouse.click (view->banners[0]->removeButton);
        ASSERT_EQ (items().size(), before - 1);
    }

    EXPECT_TRUE (pumpUntil ([&] { return view->retiredBanners.isEmpty(); }));
}

TEST_F (PlaylistDesktopTest, RightClickOnABannerShowsItsHelpBubble)
{
    auto& playlistView = openEditor();
    playlistView.addFiles ({ makeFile ("t1.wav"), makeFile ("t2.wav") });
    pump (50);

    auto& banner = *playlistView.banners[1];
    mouse.click (banner, true);
    auto* bubble = findVisibleBubble();
    ASSERT_NE (bubble, nullptr);
    EXPECT_EQ (banner.getHelpText(), "Track: t2\nLeft-Click Triangle to Load Only");

    // It points at the banner: placed beside or over the banner's screen area.
    const auto area = banner.getScreenBounds().expanded (200);
    EXPECT_TRUE (area.intersects (bubble->getScreenBounds()));
    EXPECT_EQ (playlistView.selectedIndex, 0);   // a click on the banner itself selects nothing
}
