/*
 * Checks a single track banner without a playlist view around it. Most tests build one on a local
 * item with callbacks that log into a local record, act on its sliders, buttons or mouse handlers
 * directly, then compare the item with the log. The item is the shared state: the sliders write to
 * it, and the help text reads its title. The long-press cases also need the message loop pumped,
 * because the help appears after a delay.
 */
#include "PlaylistTestSupport.h"
#include "TrackBannerComponent.h"

// The banner alone: gain mapping, what building sends, slider effects, help text and
// the press rules of the banner itself.

TEST (GainMapping, SliderToGainAndBack)
{
    // The rows follow 22 dB per slider unit around 1.0: 1.5 is +11 dB, a gain of 3.5481, and 0.01
    // is -21.78 dB, a gain of 0.0815. Zero and below give silence instead of the -22 dB the
    // formula would reach.
    struct Case { float slider, gain; };

    for (auto c : { Case { 0.0f, 0.0f }, Case { -0.5f, 0.0f }, Case { 0.01f, 0.0815f }, Case { 0.5f, 0.2818f },
                    Case { 1.0f, 1.0f }, Case { 1.5f, 3.5481f }, Case { 2.0f, 12.5893f } })
    {
        SCOPED_TRACE (c.slider);
        EXPECT_NEAR (TrackBannerComponent::sliderToGain (c.slider), c.gain, 1.0e-4f);
    }

    // Here the gain is the input. 0.5 is -6.02 dB, so 1 - 6.02 / 22 = 0.7263. Gains past either
    // end are held there: 0.05 (-26 dB) gives 0 and 20 (+26 dB) gives 2, and a gain of 0 has to
    // give 0 although it has no finite dB value.
    for (auto c : { Case { 1.0f, 1.0f }, Case { 0.7263f, 0.5f }, Case { 1.2737f, 2.0f }, Case { 1.9091f, 10.0f },
                    Case { 0.0f, 0.05f }, Case { 2.0f, 20.0f }, Case { 0.0f, 0.0001f }, Case { 0.0f, 0.0f } })
    {
        SCOPED_TRACE (c.gain);
        EXPECT_NEAR (TrackBannerComponent::gainToSlider (c.gain), c.slider, 1.0e-4f);
    }
}

class TrackBannerTest : public PlaylistTest
{
protected:
    struct Calls
    {
        int remove = 0, toggle = 0, select = 0;
        std::vector<float> volumes, speeds;
        std::vector<int> pitches;
    };

    // The callbacks hold a reference to calls and the sliders write into item, so both must be
    // declared before the banner and outlive it. The index 3 is zero-based and is shown as "4".
    std::unique_ptr<TrackBannerComponent> makeBanner (PlaylistItem& item, Calls& calls)
    {
        auto b = std::make_unique<TrackBannerComponent> (
            3, item,
            [&calls] { ++calls.remove; }, [&calls] { ++calls.toggle; }, [&calls] { ++calls.select; },
            [&calls] (float v) { calls.volumes.push_back (v); },
            [&calls] (int st) { calls.pitches.push_back (st); },
            [&calls] (float r) { calls.speeds.push_back (r); });
        // The expanded height fits four rows of 30 pixels from y 44, ending at 164.
        b->setSize (500, item.controlsVisible ? 170 : 44);
        return b;
    }
};

TEST_F (TrackBannerTest, BuildingSendsNothingAndClearsCrossFade)
{
    ensureGui();

    for (bool expanded : { false, true })
    {
        SCOPED_TRACE (expanded);
        // The cross-fade flag starts true so that clearing it can be seen. A volume of 20 lies
        // above the 12.5893 the gain slider can reach, so a build that wrote the slider's value
        // back would change the item.
        PlaylistItem item { "/m/song.wav", "Song", 20.0f, 4, 0.1f, 3, true, expanded };
        Calls calls;
        auto banner = makeBanner (item, calls);

        EXPECT_FALSE (item.xfade);
        EXPECT_EQ (calls.remove + calls.toggle + calls.select, 0);
        EXPECT_TRUE (calls.volumes.empty() && calls.pitches.empty() && calls.speeds.empty());
        EXPECT_EQ (item.volume, 20.0f);   // shown at the end of the range, not rewritten
        EXPECT_EQ (item.speed, 0.1f);
        EXPECT_EQ (banner->numberLabel.getText(), "4");
        EXPECT_EQ (banner->expandButton.getButtonText(), expanded ? "^" : "v");
        EXPECT_EQ (banner->gainSlider != nullptr, expanded);
        EXPECT_EQ (banner->getNumChildComponents(), expanded ? 12 : 4);
        EXPECT_EQ (banner->removeButton.getButtonText(), "X");
        EXPECT_EQ (banner->triangleButton.getName(), "PlaySelect");

        if (expanded)
        {
            EXPECT_DOUBLE_EQ (banner->gainSlider->getValue(), 2.0);
            EXPECT_EQ (banner->waitSlider->getTextFromValue (banner->waitSlider->getValue()), "3 s");
            EXPECT_EQ (banner->pitchSlider->getTextFromValue (4.0), "4 st");
            EXPECT_EQ (banner->speedSlider->getTextFromValue (0.1), "0.10");
            // The width follows from the banner's 500 pixels: 50 on the left and 10 on the right
            // leave 440.
            EXPECT_EQ (banner->gainSlider->getBounds(), juce::Rectangle<int> (50, 44, 440, 30));
            EXPECT_EQ (banner->waitSlider->getBounds(), juce::Rectangle<int> (50, 134, 440, 30));
        }
    }
}

TEST_F (TrackBannerTest, SlidersStoreTheirValueAndReport)
{
    // This volume is far below the slider's lowest step, so the gain slider starts at 0.
    PlaylistItem item { "/m/song.wav", "Song", 0.00005f, 0, 1.0f, 0, false, true };
    Calls calls;
    auto banner = makeBanner (item, calls);
    EXPECT_DOUBLE_EQ (banner->gainSlider->getValue(), 0.0);

    struct GainCase { double slider; float stored; };

    // A slider reports only a changed value. It starts at 0, so 0.0 comes last, as a move down
    // from 2.0.
    for (auto c : { GainCase { 1.0, 1.0f }, GainCase { 2.0, 12.5893f }, GainCase { 0.0, 0.0f } })
    {
        banner->gainSlider->setValue (c.slider, juce::sendNotificationSync);
        EXPECT_NEAR (item.volume, c.stored, 1.0e-3f);
        ASSERT_FALSE (calls.volumes.empty());
        // The callback carries the stored gain, not the slider position.
        EXPECT_EQ (calls.volumes.back(), item.volume);
    }

    banner->pitchSlider->setValue (-12.0, juce::sendNotificationSync);
    EXPECT_EQ (item.pitch, -12);
    EXPECT_EQ (calls.pitches, std::vector<int> { -12 });

    banner->speedSlider->setValue (1.37, juce::sendNotificationSync);
    // Compared with what the slider holds, not with 1.37, since a slider may round to its step.
    EXPECT_EQ (item.speed, (float) banner->speedSlider->getValue());
    EXPECT_EQ (calls.speeds.size(), 1u);

    // The wait is stored in the item but has no callback, so the total over the three logs must
    // stay the same.
    const auto callsBefore = calls.volumes.size() + calls.pitches.size() + calls.speeds.size();
    banner->waitSlider->setValue (12.0, juce::sendNotificationSync);
    EXPECT_EQ (item.delay, 12);
    EXPECT_EQ (calls.volumes.size() + calls.pitches.size() + calls.speeds.size(), callsBefore);

    // The wait box reads "n s"; typed text sets the wait, with or without the unit.
    EXPECT_EQ (banner->waitSlider->getTextFromValue (12.0), "12 s");

    for (auto typed : { "7", "7 s", " 7s" })
    {
        SCOPED_TRACE (typed);
        EXPECT_DOUBLE_EQ (banner->waitSlider->getValueFromText (typed), 7.0);
    }
}

TEST_F (TrackBannerTest, ButtonsCallTheirCallbacks)
{
    PlaylistItem item { "/m/song.wav", "Song" };
    Calls calls;
    auto banner = makeBanner (item, calls);

    // The handlers are called directly, so they run at once, with no mouse event or message loop.
    banner->triangleButton.onClick();
    banner->removeButton.onClick();
    banner->expandButton.onClick();
    EXPECT_EQ (calls.select, 1);
    EXPECT_EQ (calls.remove, 1);
    EXPECT_EQ (calls.toggle, 1);
    EXPECT_EQ (banner->triangleButton.getTooltip(), "Select / Load this track");
    EXPECT_EQ (banner->removeButton.midiTooltipText, "Remove Track from Playlist");
    EXPECT_EQ (banner->expandButton.midiTooltipText, "Show/Hide Controls (Volume, Pitch, Speed, Wait)");
}

TEST_F (TrackBannerTest, PlaybackStateFollowsTheSelection)
{
    PlaylistItem item { "/m/song.wav", "Song" };
    Calls calls;
    auto banner = makeBanner (item, calls);

    banner->setPlaybackState (true, false);
    EXPECT_TRUE (banner->isCurrent);
    EXPECT_TRUE (banner->triangleButton.isCurrent);
    banner->setPlaybackState (true, true);
    EXPECT_TRUE (banner->isPlaying);
    banner->setPlaybackState (false, true);
    // A track that is not current loses the mark on its triangle even when the playing flag is
    // true.
    EXPECT_FALSE (banner->triangleButton.isCurrent);
}

namespace
{
    // Records the help requests instead of showing the bubble.
    struct RecordingBanner : public TrackBannerComponent
    {
        using TrackBannerComponent::TrackBannerComponent;
        void onLongPress() override { shown.add (getHelpText()); }
        juce::StringArray shown;
    };

    // The given point is also passed as the press position, so a drag event made here shows no
    // movement of its own. The distance only appears against the point of the earlier mouseDown.
    juce::MouseEvent eventAt (juce::Component& c, juce::Point<int> p, juce::ModifierKeys mods)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto pf = p.toFloat();
        return juce::MouseEvent (source, pf, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                                 juce::Time::getCurrentTime(), pf, juce::Time::getCurrentTime(), 1, false);
    }
}

TEST_F (TrackBannerTest, RightClickAndLongPressAskForTheHelpText)
{
    PlaylistItem item { "/m/song.wav", "Night Drive" };
    RecordingBanner banner (0, item, {}, {}, {}, {}, {}, {});
    banner.setSize (500, 44);
    const juce::String expected = "Track: Night Drive\nLeft-Click Triangle to Load Only";
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);

    // A right-click asks at once, so the count is checked without pumping messages.
    banner.mouseDown (eventAt (banner, { 100, 20 }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    ASSERT_EQ (banner.shown.size(), 1);
    EXPECT_EQ (banner.shown[0], expected);

    // Held still: shown after 800 ms, with the title read at that moment.
    banner.mouseDown (eventAt (banner, { 100, 20 }, left));
    item.title = "Renamed";
    EXPECT_TRUE (pumpUntil ([&] { return banner.shown.size() == 2; }));
    EXPECT_EQ (banner.shown[1], "Track: Renamed\nLeft-Click Triangle to Load Only");
    EXPECT_TRUE (banner.longPressFired);
    banner.mouseUp (eventAt (banner, { 100, 20 }, {}));

    // Moving (7, 8) keeps it armed; (8, 8) cancels it; a release cancels it.
    banner.mouseDown (eventAt (banner, { 100, 20 }, left));
    // The press was at (100, 20), so this is 7 across and 8 down. One more pixel across, in the
    // next case, is enough to cancel.
    banner.mouseDrag (eventAt (banner, { 107, 28 }, left));
    EXPECT_TRUE (pumpUntil ([&] { return banner.shown.size() == 3; }));
    banner.mouseUp (eventAt (banner, { 107, 28 }, {}));

    banner.mouseDown (eventAt (banner, { 100, 20 }, left));
    banner.mouseDrag (eventAt (banner, { 108, 28 }, left));
    // The 1200 ms wait outlasts the 800 ms hold, so a press that was still armed would have added
    // a fourth entry by then.
    EXPECT_FALSE (pumpUntil ([&] { return banner.shown.size() > 3; }, 1200));

    banner.mouseDown (eventAt (banner, { 100, 20 }, left));
    banner.mouseUp (eventAt (banner, { 100, 20 }, {}));
    EXPECT_FALSE (pumpUntil ([&] { return banner.shown.size() > 3; }, 1200));
}

TEST_F (TrackBannerTest, PaintShowsTheSelection)
{
    PlaylistItem item { "/m/song.wav", "Song" };
    Calls calls;
    auto banner = makeBanner (item, calls);

    // Each call renders a new image, so a colour read after a state change shows that change
    // without waiting for a repaint. At scale 1.0 image pixels match banner coordinates.
    auto colourAt = [&] (juce::Point<int> p)
    {
        auto image = banner->createComponentSnapshot (banner->getLocalBounds(), true, 1.0f);
        return image.getPixelAt (p.x, p.y);
    };

    // Ground well inside the rounded rectangle; the triangle's centre in its button.
    const juce::Point<int> ground (300, 40), triangle (35 + 15, 7 + 15);
    EXPECT_EQ (colourAt (ground), juce::Colour (0xff1a1a1a));
    EXPECT_EQ (colourAt (triangle), juce::Colour (0xff008800));

    banner->setPlaybackState (true, false);
    EXPECT_EQ (colourAt (ground), juce::Colour (0xff152215));
    EXPECT_EQ (colourAt (triangle), juce::Colour (0xff00ff00));
    EXPECT_EQ (colourAt ({ 250, 2 }), juce::Colour (0xff008800));   // the 2-pixel outline
}
