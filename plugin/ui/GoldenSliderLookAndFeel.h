/*
 * Declares a JUCE V4 look whose drawing overrides share one fixed palette. Static functions turn
 * plain sizes and positions into rectangles, and the overrides paint them, so the layout can be
 * computed without a Graphics. JUCE components don't own their look, so an instance has to outlive
 * its users or be detached from them first.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's look: gold on dark greys and black, on top of JUCE's V4 look.
class GoldenSliderLookAndFeel : public juce::LookAndFeel_V4
{
public:
    GoldenSliderLookAndFeel();
    ~GoldenSliderLookAndFeel() override;

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;

    int getTabButtonSpaceAroundImage() override;
    int getTabButtonOverlap (int tabDepth) override;
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    void drawTabbedButtonBarBackground (juce::TabbedButtonBar&, juce::Graphics&) override;

    // The palette is written as 0xAARRGGBB; the leading ff makes these colours opaque.
    static constexpr juce::uint32 gold            = 0xffd4af37;
    static constexpr juce::uint32 editorGrey      = 0xff202020;
    static constexpr juce::uint32 scrollGround    = 0xff1a1a1a;
    static constexpr juce::uint32 trackGround     = 0xff151515;
    static constexpr juce::uint32 trackOutline    = 0xff333333;

    // Where a linear slider's parts go.
    struct LinearSliderGeometry
    {
        // Sizes are in pixels. The radius is half the thickness, which gives the track round ends.
        float trackThickness = 0, cornerRadius = 0, thumbDiameter = 0;
        juce::Rectangle<float> track, fill, thumb, thumbCore;
    };

    // sliderPos is a pixel position in the same coordinates as x and y, not the slider's value.
    static LinearSliderGeometry getLinearSliderGeometry (int x, int y, int width, int height,
                                                         float sliderPos, bool vertical);
    static juce::Rectangle<float> getScrollbarThumb (int x, int y, int width, int height, bool vertical,
                                                     int thumbStartPosition, int thumbSize);
    static float getComboBoxCornerSize (const juce::ComboBox&);
};
