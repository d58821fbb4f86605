// The gold look-and-feel: slider, scroll bar and combo box geometry, and what a slider
// really paints.

#include "EditorTestSupport.h"
#include "GoldenSliderLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
    using LnF = GoldenSliderLookAndFeel;

    // Shorthand for reading back one painted pixel, which the tests compare exactly with the
    // look-and-feel's own colours.
    juce::Colour pixel (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y); }

    // Paints a slider off screen and returns the picture, so that the tests can judge real pixels
    // instead of geometry alone. The value is set without a notification and the text box is left
    // out, so the whole width belongs to the track and thumb.
    juce::Image paintSlider (juce::Slider::SliderStyle style, int width, int height, double value)
    {
        ensureGui (installQuietXErrorHandler);
        LnF lookAndFeel;
        juce::Slider slider (style, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&lookAndFeel);
        slider.setRange (0.0, 1.0);
        slider.setValue (value, juce::dontSendNotification);
        slider.setBounds (0, 0, width, height);

        // The last argument clears the image to transparent, so an alpha of 0 later means that
        // nothing was painted there.
        juce::Image image (juce::Image::ARGB, width, height, true);
        {
            // The drawing context lives in its own scope and is gone before the image is handed
            // back.
            juce::Graphics g (image);
            slider.paintEntireComponent (g, false);
        }
        // JUCE expects that no component still refers to a look-and-feel when that object is
        // deleted, so the link is cut while both locals are alive.
        slider.setLookAndFeel (nullptr);
        return image;
    }
}

TEST (GoldenLookAndFeel, SliderThicknessAndThumbFollowTheSize)
{
    // Height 24 gives a track of 24 / 4 = 6 and a thumb of 24 * 0.7 = 16.8. Height 40 stops at the
    // upper sizes 8 and 20 rather than 10 and 28, and height 4 ends at the same lower sizes, 4 and
    // 14, as height 16.
    struct Case { int height; float track, thumb; };

    for (auto c : { Case { 16, 4.0f, 14.0f }, Case { 24, 6.0f, 16.8f }, Case { 40, 8.0f, 20.0f }, Case { 4, 4.0f, 14.0f } })
    {
        SCOPED_TRACE (c.height);
        // The fifth argument is the thumb's position in pixels, not the slider's value.
        const auto geo = LnF::getLinearSliderGeometry (0, 0, 200, c.height, 100.0f, false);
        EXPECT_FLOAT_EQ (geo.trackThickness, c.track);
        EXPECT_FLOAT_EQ (geo.cornerRadius, c.track / 2.0f);
        EXPECT_NEAR (geo.thumbDiameter, c.thumb, 1.0e-5);
        // The track is inset by 5 at both ends, so 200 leaves 190, and it is centred across the
        // height.
        EXPECT_EQ (geo.track, juce::Rectangle<float> (5.0f, (float) c.height / 2.0f - c.track / 2.0f, 190.0f, c.track));
        EXPECT_EQ (geo.thumb.getCentre(), juce::Point<float> (100.0f, (float) c.height / 2.0f));
        // The gold ring is 3 wide on each side: a thumb of 14 leaves a core of 8.
        EXPECT_NEAR (geo.thumbCore.getWidth(), c.thumb - 6.0f, 1.0e-5);
        EXPECT_FLOAT_EQ (geo.thumbCore.getX(), geo.thumb.getX() + 3.0f);
    }

    // Vertical sliders take both from the width.
    const auto vertical = LnF::getLinearSliderGeometry (10, 20, 30, 200, 120.0f, true);
    EXPECT_FLOAT_EQ (vertical.trackThickness, 6.0f);
    EXPECT_FLOAT_EQ (vertical.thumbDiameter, 20.0f);
    // The track's left edge is the middle of the width, 10 + 15 = 25, less half the thickness,
    // which gives 22.
    EXPECT_EQ (vertical.track, juce::Rectangle<float> (10.0f + 15.0f - 3.0f, 25.0f, 6.0f, 190.0f));
    // A vertical slider fills from the thumb down to the track's end: 20 + 200 - 5 = 215, and 215
    // - 120 = 95.
    EXPECT_EQ (vertical.fill, juce::Rectangle<float> (22.0f, 120.0f, 6.0f, 95.0f));
}

TEST (GoldenLookAndFeel, NoFillAtOrBeyondTheTrackStart)
{
    // The horizontal track starts at x = 5. A position of 5 leaves a fill of no width, 2 would
    // make it negative, and 6 is the first whole pixel with something to fill.
    EXPECT_TRUE (LnF::getLinearSliderGeometry (0, 0, 200, 24, 5.0f, false).fill.isEmpty());
    EXPECT_TRUE (LnF::getLinearSliderGeometry (0, 0, 200, 24, 2.0f, false).fill.isEmpty());
    EXPECT_FALSE (LnF::getLinearSliderGeometry (0, 0, 200, 24, 6.0f, false).fill.isEmpty());

    // Vertical: the track runs from y + 5 to y + height - 5.
    EXPECT_TRUE (LnF::getLinearSliderGeometry (0, 0, 30, 200, 195.0f, true).fill.isEmpty());
    EXPECT_TRUE (LnF::getLinearSliderGeometry (0, 0, 30, 200, 250.0f, true).fill.isEmpty());
    EXPECT_FALSE (LnF::getLinearSliderGeometry (0, 0, 30, 200, 190.0f, true).fill.isEmpty());
}

TEST (GoldenLookAndFeel, BarSliderPaintsTrackFillAndRingThumb)
{
    const juce::Colour gold (LnF::gold), ground (LnF::trackGround);

    // Both styles are held to the same picture, so the bar style must show a thumb as well.
    for (auto style : { juce::Slider::LinearHorizontal, juce::Slider::LinearBar })
    {
        SCOPED_TRACE ((int) style);
        const auto image = paintSlider (style, 200, 40, 0.5);

        // The thumb sits at the slider position; find it from the black core.
        int coreX = -1;
        // Scans the middle row from the left, so the hit is the left edge of the core. If there is
        // no black at all, coreX stays at -1 and the assertion below ends the test.
        for (int x = 0; x < 200; ++x)
            if (pixel (image, x, 20) == juce::Colours::black) { coreX = x; break; }

        ASSERT_GT (coreX, 60);
        ASSERT_LT (coreX, 120);
        // Two pixels to the left is still inside the 3 pixel ring but clear of the blended edge
        // next to the core.
        EXPECT_EQ (pixel (image, coreX - 2, 20), gold) << "gold ring left of the core";
        EXPECT_EQ (pixel (image, 30, 20), gold) << "filled part of the track";
        EXPECT_EQ (pixel (image, 170, 20), ground) << "unfilled track";
        // At height 40 the track covers rows 16 to 24, so row 2 lies well above it.
        EXPECT_EQ (pixel (image, 30, 2).getAlpha(), 0) << "nothing outside the track";
    }

    // At the minimum the track shows no gold left of the thumb.
    const auto empty = paintSlider (juce::Slider::LinearHorizontal, 200, 40, 0.0);
    EXPECT_EQ (pixel (empty, 30, 20), juce::Colour (LnF::trackGround));
    EXPECT_EQ (pixel (empty, 150, 20), juce::Colour (LnF::trackGround));
}

TEST (GoldenLookAndFeel, ScrollbarThumbKeepsItsMargins)
{
    // The margin of 2 applies only across the bar, 12 - 4 = 8; the thumb's start and length are
    // used as given.
    EXPECT_EQ (LnF::getScrollbarThumb (0, 0, 12, 300, true, 40, 100), juce::Rectangle<float> (2.0f, 40.0f, 8.0f, 100.0f));
    // For a horizontal bar the start of 40 is already the final x: the bar's own x of 3 is not
    // added, while y becomes 7 + 2 = 9.
    EXPECT_EQ (LnF::getScrollbarThumb (3, 7, 300, 12, false, 40, 100), juce::Rectangle<float> (40.0f, 9.0f, 100.0f, 8.0f));

    ensureGui (installQuietXErrorHandler);
    LnF lookAndFeel;
    juce::ScrollBar bar (true);
    juce::Image image (juce::Image::ARGB, 12, 300, true);
    {
        juce::Graphics g (image);
        lookAndFeel.drawScrollbar (g, bar, 0, 0, 12, 300, true, 40, 100, false, false);
    }
    // Row 90 crosses the thumb, which runs from 40 to 140. Column 1 is in the margin and column 6
    // inside the thumb; row 20 is above it.
    EXPECT_EQ (pixel (image, 1, 90), juce::Colour (LnF::scrollGround));
    EXPECT_EQ (pixel (image, 6, 90), juce::Colour (LnF::gold));
    EXPECT_EQ (pixel (image, 6, 20), juce::Colour (LnF::scrollGround));
}

TEST (GoldenLookAndFeel, ComboBoxCornersAreSquareInsideAGroup)
{
    ensureGui (installQuietXErrorHandler);
    juce::ComboBox loose;
    EXPECT_FLOAT_EQ (LnF::getComboBoxCornerSize (loose), 3.0f);

    // The nested box has a plain component between itself and the group, so looking at the direct
    // parent alone would miss the group.
    juce::GroupComponent group;
    juce::Component middle;
    juce::ComboBox nested;
    group.addChildComponent (middle);
    middle.addChildComponent (nested);
    EXPECT_FLOAT_EQ (LnF::getComboBoxCornerSize (nested), 0.0f);

    juce::ComboBox direct;
    group.addChildComponent (direct);
    EXPECT_FLOAT_EQ (LnF::getComboBoxCornerSize (direct), 0.0f);
}
