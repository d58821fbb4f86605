#include "HelpControls.h"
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

        void wheel (juce::Component& target, juce::Point<int> local, float deltaY)
        {
            auto* peer = target.getPeer();
            ASSERT_NE (peer, nullptr);
            const auto inPeer = peer->getComponent().getLocalPoint (nullptr, target.localPointToGlobal (local)).toFloat();
            juce::MouseWheelDetails details { 0.0f, deltaY, false, false, false };
            peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::pen, inPeer,
                                    juce::Time::currentTimeMillis(), details);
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
        if (auto* shared = getSharedMidiTooltip(); shared != nullptr && shared->isVisible())
            return shared;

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

// The selected track's expanded banner on the desktop, the engine connected.
class BannerSliderTest : public PlaylistDesktopTest
{
protected:
    void SetUp() override
    {
        connectEngine();
        openView (600, 700);
        view->addToDesktop (0);
        view->setVisible (true);
        addTracks (6);

        for (auto& item : items())
            item.controlsVisible = true;

        view->rebuildList();
        view->selectTrack (0);
        pump (50);
        takeTypes();
    }

    struct SliderCase { const char* name; StyledSlider* slider; double pressAt; };

    std::vector<SliderCase> sliders (TrackBannerComponent& b)
    {
        return { { "Vol", b.gainSlider.get(), 1.6 }, { "Pitch", b.pitchSlider.get(), 8.0 },
                 { "Speed", b.speedSlider.get(), 1.8 }, { "Wait", b.waitSlider.get(), 20.0 } };
    }
};

// Holding a slider still shows its help and leaves the value exactly as it was; a press
// that moves away before the long press is an ordinary drag.
TEST_F (BannerSliderTest, LongPressShowsHelpAndKeepsTheValueAMovingPressDrags)
{
    auto& banner = *view->banners[0];
    const auto itemBefore = items()[0];
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);

    for (auto& c : sliders (banner))
    {
        SCOPED_TRACE (c.name);
        auto& slider = *c.slider;
        const double before = slider.getValue();
        const juce::Point<int> at ((int) slider.getPositionOfValue (c.pressAt), slider.getHeight() / 2);

        mouse.send (slider, at, {});
        mouse.send (slider, at, left);
        mouse.send (slider, at + juce::Point<int> (3, 2), left);   // a hand is never quite still
        EXPECT_TRUE (pumpUntil ([&] { return slider.longPressFired; }, 3000));
        EXPECT_EQ (slider.getValue(), before);

        auto* bubble = findVisibleBubble();
        ASSERT_NE (bubble, nullptr);
        EXPECT_EQ (getSharedMidiTooltip()->shownText, slider.midiTooltipText);

        mouse.send (slider, at + juce::Point<int> (40, 0), left);
        mouse.send (slider, at + juce::Point<int> (40, 0), {});
        EXPECT_EQ (slider.getValue(), before);

        bubble->setVisible (false);   // the reader has read it; it would cover the next slider
    }

    EXPECT_EQ (items()[0].volume, itemBefore.volume);
    EXPECT_EQ (items()[0].pitch, itemBefore.pitch);
    EXPECT_EQ (items()[0].speed, itemBefore.speed);
    EXPECT_EQ (items()[0].delay, itemBefore.delay);
    EXPECT_TRUE (takeTypes().isEmpty());

    // Moving beyond 10 px at once: a drag that follows the pointer, no help.
    auto& slider = *banner.gainSlider;
    const juce::Point<int> from ((int) slider.getPositionOfValue (slider.getValue()), slider.getHeight() / 2);
    const juce::Point<int> to ((int) slider.getPositionOfValue (1.5), from.y);
    mouse.send (slider, from, {});
    mouse.send (slider, from, left);

    for (int x = from.x + 6; x <= to.x; x += 6)
        mouse.send (slider, { x, from.y }, left);

    mouse.send (slider, to, left);
    pump (900);
    EXPECT_FALSE (slider.longPressFired);
    mouse.send (slider, to, {});
    EXPECT_NEAR (slider.getValue(), 1.5, 0.02);
    EXPECT_NEAR (items()[0].volume, TrackBannerComponent::sliderToGain ((float) slider.getValue()), 1.0e-6);
    EXPECT_TRUE (takeTypes().contains ("volume"));
}

// The wheel over expanded banners scrolls the list; no slider under the pointer moves.
TEST_F (BannerSliderTest, WheelScrollsTheListAndLeavesTheSliders)
{
    std::vector<double> before;

    for (auto* b : view->banners)
        for (auto& c : sliders (*b))
            before.push_back (c.slider->getValue());

    auto& slider = *view->banners[1]->gainSlider;
    const juce::Point<int> at ((int) slider.getPositionOfValue (1.0), slider.getHeight() / 2);
    const auto screen = slider.localPointToGlobal (at);
    ASSERT_EQ (view->viewport.getViewPositionY(), 0);

    for (int i = 0; i < 6; ++i)
    {
        mouse.wheel (*view, view->getLocalPoint (nullptr, screen), -0.25f);
        pump (10);
    }

    EXPECT_GT (view->viewport.getViewPositionY(), 0);

    std::vector<double> after;

    for (auto* b : view->banners)
        for (auto& c : sliders (*b))
            after.push_back (c.slider->getValue());

    EXPECT_EQ (after, before);
    EXPECT_TRUE (takeTypes().isEmpty());
}
