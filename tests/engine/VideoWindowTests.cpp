// The video window and its OpenGL component under a real display (Xvfb, Mesa).

#include "ExposeWatch.h"
#include "EngineTestSupport.h"
#include "GuiTestSupport.h"
#include "VideoWindow.h"

using namespace EngineTest;

namespace
{
    // What the render thread drew last, read back from the frame buffer.
    struct RenderedFrame
    {
        int count = 0;
        juce::Point<int> viewport;
        PictureFit fit;
        int textureWidth = 0, textureHeight = 0;
        juce::uint32 textureId = 0;
        juce::Colour top, bottom, leftBar;
    };

    juce::Colour readPixel (int x, int y)
    {
        juce::uint8 rgba[4] = {};
        juce::gl::glReadPixels (x, y, 1, 1, juce::gl::GL_RGBA, juce::gl::GL_UNSIGNED_BYTE, rgba);
        return juce::Colour (rgba[0], rgba[1], rgba[2], rgba[3]);
    }

    // Upper half one colour, lower half another.
    juce::Image twoColourImage (int w, int h, juce::Colour top, juce::Colour bottom)
    {
        juce::Image image (juce::Image::RGB, w, h, false);
        juce::Graphics g (image);
        g.setColour (top);
        g.fillRect (0, 0, w, h / 2);
        g.setColour (bottom);
        g.fillRect (0, h / 2, w, h - h / 2);
        return image;
    }

    bool near (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) < 8 && std::abs (a.getGreen() - b.getGreen()) < 8
            && std::abs (a.getBlue() - b.getBlue()) < 8;
    }
}

TEST_F (GuiTest, VideoWindowOpensCentredOnTopAndCloseOnlyHides)
{
    VideoWindow window;
    std::vector<bool> reported;
    window.onVisibilityChanged = [&] (bool visible) { reported.push_back (visible); };

    EXPECT_EQ (window.getName(), "Marovane2 Video Output");
    EXPECT_TRUE (window.isVisible());
    EXPECT_TRUE (window.isUsingNativeTitleBar());
    EXPECT_TRUE (window.isAlwaysOnTop());
    EXPECT_TRUE (window.isResizable());
    EXPECT_EQ (window.getDesktopWindowStyleFlags() & juce::ComponentPeer::windowHasCloseButton, juce::ComponentPeer::windowHasCloseButton);
    ASSERT_NE (window.videoComponent, nullptr);
    EXPECT_EQ (window.getContentComponent(), window.videoComponent);
    EXPECT_EQ (window.videoComponent->getWidth(), 640);
    EXPECT_EQ (window.videoComponent->getHeight(), 360);

    const auto area = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window.getScreenBounds())->userArea;
    EXPECT_LE (window.getScreenBounds().getCentre().getDistanceFrom (area.getCentre()), 40);

    window.closeButtonPressed();
    EXPECT_FALSE (window.isVisible());
    EXPECT_EQ (reported, std::vector<bool> { false });

    // "load" shows a hidden window; a visible one stays as it is unless forced.
    window.showOnRequest (false);
    EXPECT_TRUE (window.isVisible());
    EXPECT_EQ (reported, (std::vector<bool> { false, true }));
    window.showOnRequest (false);
    window.showOnRequest (true);
    EXPECT_TRUE (window.isVisible());

    window.closeButtonPressed();
    window.showOnRequest (true);
    EXPECT_TRUE (window.isVisible());
    EXPECT_EQ (reported, (std::vector<bool> { false, true, false, true }));
}

// Frames handed to the component are uploaded, fitted with bars and drawn upright; a
// null frame (after an unload) turns the view black.
TEST_F (GuiTest, VideoComponentUploadsAndFitsFrames)
{
    // Declared before the window: the render thread uses them until the window is gone.
    juce::CriticalSection lock;
    RenderedFrame last;

    VideoWindow window;
    auto& view = *window.videoComponent;

    view.onFrameRendered = [&] (juce::Point<int> viewport, PictureFit fit)
    {
        RenderedFrame f;
        f.viewport = viewport;
        f.fit = fit;
        f.textureWidth = view.textureWidth;
        f.textureHeight = view.textureHeight;
        f.textureId = view.textureId;
        f.top = readPixel (viewport.x / 2, viewport.y * 3 / 4);
        f.bottom = readPixel (viewport.x / 2, viewport.y / 4);
        f.leftBar = readPixel (10, viewport.y / 2);

        const juce::ScopedLock sl (lock);
        f.count = last.count + 1;
        last = f;
    };

    auto snapshot = [&] { const juce::ScopedLock sl (lock); return last; };
    auto renderedAfter = [&] (int count, std::function<bool (const RenderedFrame&)> test)
    {
        return waitUntil ([&] { auto f = snapshot(); return f.count > count && test (f); }, 15000,
                          [&] { view.glContext.triggerRepaint(); });
    };

    const auto texturesBefore = countOccurrences (logText(), "VideoComponent: Created GL texture 640x480");

    // 4:3 in a 16:9 view: 480 x 360 with 80-pixel bars.
    view.takeFrame (twoColourImage (640, 480, juce::Colours::red, juce::Colours::blue));
    ASSERT_TRUE (renderedAfter (0, [] (const RenderedFrame& f) { return f.textureWidth == 640; }));
    auto frame = snapshot();
    EXPECT_EQ (frame.viewport, juce::Point<int> (640, 360));
    EXPECT_EQ (frame.textureHeight, 480);
    EXPECT_NEAR (frame.fit.x, 80.0f, 0.01f);
    EXPECT_NEAR (frame.fit.width, 480.0f, 0.01f);
    EXPECT_NEAR (frame.fit.height, 360.0f, 0.01f);
    EXPECT_TRUE (near (frame.top, juce::Colours::red)) << frame.top.toString();
    EXPECT_TRUE (near (frame.bottom, juce::Colours::blue)) << frame.bottom.toString();
    EXPECT_TRUE (near (frame.leftBar, juce::Colours::black)) << frame.leftBar.toString();
    EXPECT_EQ (countOccurrences (logText(), "VideoComponent: Created GL texture 640x480"), texturesBefore + 1);

    // A new picture of the same size refills the texture without a new one.
    const auto textureId = frame.textureId;
    view.takeFrame (twoColourImage (640, 480, juce::Colours::lime, juce::Colours::lime));
    ASSERT_TRUE (renderedAfter (frame.count, [] (const RenderedFrame& f) { return near (f.top, juce::Colours::lime); }));
    EXPECT_EQ (snapshot().textureId, textureId);
    EXPECT_EQ (countOccurrences (logText(), "VideoComponent: Created GL texture 640x480"), texturesBefore + 1);

    // The same picture again is no new frame: a second of timer ticks bringing it neither
    // uploads nor draws anything.
    const auto same = view.lastFrame;
    const int repeats = view.repeatTicks;
    juce::Thread::sleep (300);   // lets a repaint the wait above asked for land first
    const int rendersBefore = snapshot().count;

    for (int tick = 0; tick < 30; ++tick)
        view.takeFrame (same);

    EXPECT_EQ (view.repeatTicks, repeats + 30);
    {
        const juce::ScopedLock sl (view.frameLock);
        EXPECT_FALSE (view.hasPendingFrame);
    }
    juce::Thread::sleep (300);
    EXPECT_EQ (snapshot().count, rendersBefore);

    // A new size: a new texture, filling the 16:9 view.
    const int before = snapshot().count;
    view.takeFrame (twoColourImage (1920, 1080, juce::Colours::white, juce::Colours::white));
    ASSERT_TRUE (renderedAfter (before, [] (const RenderedFrame& f) { return f.textureWidth == 1920; }));
    frame = snapshot();
    EXPECT_NEAR (frame.fit.width, 640.0f, 0.01f);
    EXPECT_NEAR (frame.fit.height, 360.0f, 0.01f);
    EXPECT_TRUE (near (frame.leftBar, juce::Colours::white));
    EXPECT_TRUE (logText().contains ("VideoComponent: Created GL texture 1920x1080"));

    // Unload: a null frame drops the texture and the view turns black.
    view.takeFrame (juce::Image());
    ASSERT_TRUE (renderedAfter (frame.count, [] (const RenderedFrame& f) { return f.textureId == 0; }));
    EXPECT_TRUE (near (snapshot().top, juce::Colours::black));
}

// With no player bound the timer shows nothing.
TEST_F (GuiTest, TimerWithoutPlayerKeepsTheViewEmpty)
{
    VideoWindow window;
    window.videoComponent->timerCallback();
    EXPECT_FALSE (window.videoComponent->lastFrame.isValid());
    EXPECT_EQ (window.videoComponent->repeatTicks, 0);

    NativeMediaPlayer_Apple player;
    window.videoComponent->player = &player;
    window.videoComponent->timerCallback();   // no video loaded: a null frame, as last time
    EXPECT_EQ (window.videoComponent->repeatTicks, 1);
}

// The component measures how long a handed-over frame takes to be drawn and tells the
// player, which chooses its pictures for the moment they are seen.
TEST_F (GuiTest, VideoComponentTellsThePlayerWhenItsPicturesAreSeen)
{
    VideoWindow window;
    auto& view = *window.videoComponent;
    NativeMediaPlayer_Apple player;
    view.player = &player;
    EXPECT_EQ (player.presentationDelaySeconds.load(), 0.0);

    // The timer starts once the frame is drawn: a tick before that would hand over the
    // player's null frame in its place.
    view.takeFrame (twoColourImage (640, 360, juce::Colours::red, juce::Colours::blue));
    ASSERT_TRUE (waitUntil ([&] { return view.drawLatencyMs.load() > 0.0; }, 15000, [&] { view.glContext.triggerRepaint(); }));
    view.startTimerHz (30);
    const auto latencyMs = view.drawLatencyMs.load();
    EXPECT_LT (latencyMs, 200.0);

    // Half a tick (the picture stays until a later tick replaces it) plus the drawing.
    view.timerCallback();
    const auto expected = (0.5 * view.getTimerInterval() + view.drawLatencyMs.load()) / 1000.0;
    EXPECT_NEAR (player.presentationDelaySeconds.load(), expected, 1.0e-3);
    EXPECT_GE (player.presentationDelaySeconds.load(), 0.5 * view.getTimerInterval() / 1000.0);
    view.stopTimer();
}

// The window as the engine binds it, with nothing loaded: the 30 Hz timer ticks, but
// with no new picture nothing is drawn and no buffer swapped.
TEST_F (GuiTest, IdleVideoComponentTicksWithoutDrawing)
{
    std::atomic<int> renders { 0 };
    VideoWindow window;
    auto& view = *window.videoComponent;
    view.onFrameRendered = [&] (juce::Point<int>, PictureFit) { ++renders; };

    NativeMediaPlayer_Apple player;
    view.player = &player;
    view.startTimerHz (30);

    // The first picture of the new window (black) is drawn once the context exists.
    ASSERT_TRUE (waitUntil ([&] { return renders.load() > 0; }, 15000, [&] { view.glContext.triggerRepaint(); }));
    waitUntil ([] { return false; }, 500);

    // A second in which the server asked for no paint (other tests' windows uncovering
    // this one do) must pass with ticks and without a draw.
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    ExposeWatch exposes ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle());
    bool measured = false;

    for (int attempt = 0; attempt < 10 && ! measured; ++attempt)
    {
        const int asked = exposes.count(), ticks = view.repeatTicks, drawn = renders.load();
        waitUntil ([] { return false; }, 1000);

        if (exposes.count() != asked)
            continue;

        measured = true;
        EXPECT_GE (view.repeatTicks - ticks, 15);
        EXPECT_EQ (renders.load(), drawn);
    }

    EXPECT_TRUE (measured) << "the server kept asking for paints";
    view.stopTimer();
}
