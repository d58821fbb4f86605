// Where a picture lands in the video view.

#include "VideoWindow.h"

#include <gtest/gtest.h>

TEST (VideoFit, KeepsTheAspectRatioWithCentredBars)
{
    struct Case { int pw, ph, vw, vh; float x, y, w, h; };
    // The tighter side sets the scale and the other is centred. For 239x100 the width fills 640,
    // the height becomes 640 * 100 / 239 = 267.78, and each bar is (360 - 267.78) / 2 = 46.11.
    const Case cases[] = {
        { 1920, 1080, 640, 360, 0, 0, 640, 360 },               // fills exactly
        { 640, 480, 640, 360, 80, 0, 480, 360 },                // bars left and right
        { 239, 100, 640, 360, 0, 46.11f, 640, 267.78f },        // 2.39:1, bars above and below
        { 1080, 1920, 640, 360, 218.75f, 0, 202.5f, 360 },      // portrait
        { 320, 240, 1280, 720, 160, 0, 960, 720 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.pw << "x" << c.ph << " in " << c.vw << "x" << c.vh);
        const auto fit = fitPicture (c.pw, c.ph, c.vw, c.vh);
        // The expected values are rounded to two decimals, hence the tolerance.
        EXPECT_NEAR (fit.x, c.x, 0.01f);
        EXPECT_NEAR (fit.y, c.y, 0.01f);
        EXPECT_NEAR (fit.width, c.w, 0.01f);
        EXPECT_NEAR (fit.height, c.h, 0.01f);
    }

    // Nothing to draw for an empty picture or view.
    for (auto [pw, ph, vw, vh] : { std::array<int, 4> { 0, 100, 640, 360 }, { 100, 0, 640, 360 },
                                   { 100, 100, 0, 360 }, { 100, 100, 640, -1 } })
    {
        const auto fit = fitPicture (pw, ph, vw, vh);
        // A zero product needs only one side to be zero, so either may be; a negative view height
        // counts as empty too.
        EXPECT_EQ (fit.width * fit.height, 0.0f);
    }
}

TEST (VideoFit, ViewportFollowsTheRenderingScale)
{
    EXPECT_EQ (viewportSize (1.0, 640, 360), juce::Point<int> (640, 360));
    EXPECT_EQ (viewportSize (2.0, 640, 360), juce::Point<int> (1280, 720));
    // Fractions are cut off, not rounded up: 641 * 1.5 = 961.5 gives 961, and 361 * 1.5 = 541.5
    // gives 541.
    EXPECT_EQ (viewportSize (1.5, 641, 361), juce::Point<int> (961, 541));
}
