/*
 * Paints scroll bars, combo boxes, linear sliders and tabs in a fixed palette. The constructor
 * fills this look's colour table; the scroll bar and combo box drawing read it back with
 * findColour, while the slider and tab drawing use the palette constants directly. Positions and
 * corner sizes for scroll bars, sliders and combo boxes come from static functions that need no
 * Graphics, and the draw methods paint what those return.
 */
#include "GoldenSliderLookAndFeel.h"

GoldenSliderLookAndFeel::GoldenSliderLookAndFeel()
{
    setColour (juce::Slider::thumbColourId, juce::Colour (gold));
    setColour (juce::Slider::trackColourId, juce::Colour (editorGrey));
    setColour (juce::Slider::backgroundColourId, juce::Colour (editorGrey));
    setColour (juce::ScrollBar::thumbColourId, juce::Colour (gold));
    setColour (juce::ScrollBar::trackColourId, juce::Colour (scrollGround));
    setColour (juce::ScrollBar::backgroundColourId, juce::Colour (scrollGround));
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (gold));
    setColour (juce::ComboBox::textColourId, juce::Colour (0xff000000));
    setColour (juce::ComboBox::arrowColourId, juce::Colour (0xff000000));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff000000));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (gold));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xff000000));
    // The highlighted row swaps the two menu colours, so its text stays readable against the
    // black.
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff000000));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (gold));
    setColour (juce::TabbedButtonBar::frontOutlineColourId, juce::Colour (0x00000000));
}

GoldenSliderLookAndFeel::~GoldenSliderLookAndFeel() = default;

//==============================================================================
juce::Rectangle<float> GoldenSliderLookAndFeel::getScrollbarThumb (int x, int y, int width, int height, bool vertical,
                                                                   int thumbStartPosition, int thumbSize)
{
    // The thumb is inset by 2 px on both sides across the bar: x = 0 and width = 12 give a thumb 8
    // wide starting at 2. The start position is used as it comes, without adding x or y.
    if (vertical)
        return { (float) x + 2.0f, (float) thumbStartPosition, (float) width - 4.0f, (float) thumbSize };

    return { (float) thumbStartPosition, (float) y + 2.0f, (float) thumbSize, (float) height - 4.0f };
}

void GoldenSliderLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                             bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                             bool, bool)
{
    // This asks the look's own table, so a colour set on a single scroll bar has no effect here.
    g.setColour (findColour (juce::ScrollBar::backgroundColourId));
    g.fillRect (x, y, width, height);

    g.setColour (findColour (juce::ScrollBar::thumbColourId));
    g.fillRoundedRectangle (getScrollbarThumb (x, y, width, height, isScrollbarVertical, thumbStartPosition, thumbSize), 4.0f);
}

//==============================================================================
float GoldenSliderLookAndFeel::getComboBoxCornerSize (const juce::ComboBox& box)
{
    // The search goes up through every ancestor, so a box nested deeper inside a group also gets
    // square corners.
    return box.findParentComponentOfClass<juce::GroupComponent>() != nullptr ? 0.0f : 3.0f;
}

void GoldenSliderLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                            juce::ComboBox& box)
{
    const float corner = getComboBoxCornerSize (box);
    const float w = (float) width, h = (float) height;

    g.setColour (findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, corner);

    g.setColour (findColour (juce::ComboBox::outlineColourId));
    // The half-pixel inset keeps the 1 px stroke inside the box: at width 100 it runs from 0.5 to
    // 99.5 and covers the outermost pixels. The clamp stops a box under 1 px from giving a
    // negative size.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), corner, 1.0f);

    juce::Path arrow;
    // The arrow is 10 px wide, 5 px high and centred 15 px from the right edge. A 100 x 24 box
    // gives the points (80, 9.5), (90, 9.5) and (85, 14.5).
    arrow.addTriangle (w - 20.0f, h / 2.0f - 2.5f, w - 10.0f, h / 2.0f - 2.5f, w - 15.0f, h / 2.0f + 2.5f);
    g.setColour (findColour (juce::ComboBox::arrowColourId));
    g.fillPath (arrow);
}

//==============================================================================
GoldenSliderLookAndFeel::LinearSliderGeometry
GoldenSliderLookAndFeel::getLinearSliderGeometry (int x, int y, int width, int height, float sliderPos, bool vertical)
{
    LinearSliderGeometry geo;
    const float fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;

    // The thickness follows the size across the slider, within 4 to 8 px: a horizontal slider 24
    // high gets 6, one 40 high would get 10 and is held at 8.
    geo.trackThickness = juce::jlimit (4.0f, 8.0f, vertical ? 0.2f * fw : 0.25f * fh);
    geo.cornerRadius = geo.trackThickness / 2.0f;
    const float t = geo.trackThickness;

    if (vertical)
    {
        geo.track = { fx + fw / 2.0f - t / 2.0f, fy + 5.0f, t, fh - 10.0f };
        // The fill runs from the thumb down to the track's end. With y = 0, height 100 and
        // sliderPos 40, the track spans 5 to 95 and the fill 40 to 95. The clamp keeps the fill's
        // top from passing the bottom.
        const float top = juce::jmin (sliderPos, geo.track.getBottom());
        geo.fill = geo.track.withTop (top);
    }
    else
    {
        geo.track = { fx + 5.0f, fy + fh / 2.0f - t / 2.0f, fw - 10.0f, t };
        // With x = 0 and sliderPos 45 the fill is 40 wide. A position at or before the track's
        // start leaves an empty fill, which drawLinearSlider skips.
        geo.fill = geo.track.withWidth (sliderPos - geo.track.getX());
    }

    geo.thumbDiameter = juce::jlimit (14.0f, 20.0f, 0.7f * (vertical ? fw : fh));
    const float d = geo.thumbDiameter;
    const auto centre = vertical ? juce::Point<float> (fx + fw / 2.0f, sliderPos)
                                 : juce::Point<float> (sliderPos, fy + fh / 2.0f);

    geo.thumb = juce::Rectangle<float> (d, d).withCentre (centre);
    const float core = juce::jmax (d - 6.0f, 0.0f);
    // The inset leaves a 3 px ring of the thumb visible around the core. As the diameter is held
    // between 14 and 20, the core is 8 to 14 px.
    geo.thumbCore = { geo.thumb.getX() + 3.0f, geo.thumb.getY() + 3.0f, core, core };
    return geo;
}

void GoldenSliderLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                                float sliderPos, float, float,
                                                juce::Slider::SliderStyle style, juce::Slider&)
{
    // LinearVertical alone is laid out upright; any other style that gets here is given the
    // horizontal geometry.
    const auto geo = getLinearSliderGeometry (x, y, width, height, sliderPos, style == juce::Slider::LinearVertical);

    g.setColour (juce::Colour (trackGround));
    g.fillRoundedRectangle (geo.track, geo.cornerRadius);
    g.setColour (juce::Colour (trackOutline));
    g.drawRoundedRectangle (geo.track, geo.cornerRadius, 1.0f);

    g.setColour (juce::Colour (gold));

    if (geo.fill.getWidth() > 0.0f && geo.fill.getHeight() > 0.0f)
        g.fillRoundedRectangle (geo.fill, geo.cornerRadius);

    // The thumb goes on after the fill so that it covers the fill's end, and the black core goes
    // on last to leave the gold ring.
    g.fillEllipse (geo.thumb);
    g.setColour (juce::Colour (0xff000000));
    g.fillEllipse (geo.thumbCore);
}

//==============================================================================
int GoldenSliderLookAndFeel::getTabButtonSpaceAroundImage() { return 0; }
int GoldenSliderLookAndFeel::getTabButtonOverlap (int) { return 0; }

void GoldenSliderLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool, bool)
{
    auto area = button.getActiveArea();
    const bool front = button.isFrontTab();

    // The front tab takes the same grey as the bar's background, so the two run together.
    g.setColour (juce::Colour (front ? editorGrey : gold));
    g.fillRect (area);

    if (! front)
    {
        g.setColour (juce::Colour (editorGrey));
        // removeFromRight also shrinks the area, so the text below is centred beside the separator
        // line: an 80 px tab leaves 79 for it. The jmin copes with a tab of no width.
        g.fillRect (area.removeFromRight (juce::jmin (1, area.getWidth())));
    }

    g.setColour (front ? juce::Colour (gold) : juce::Colour (0xff000000));
    g.setFont (juce::Font (16.0f, juce::Font::bold));
    g.drawText (button.getButtonText(), area, juce::Justification::centred, true);
}

void GoldenSliderLookAndFeel::drawTabbedButtonBarBackground (juce::TabbedButtonBar&, juce::Graphics& g)
{
    g.fillAll (juce::Colour (editorGrey));
}
