#pragma once

#include "NativeMediaPlayer_Apple.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <functional>

// Where a picture of a given size lands in a view with its aspect ratio kept, in the
// view's pixels, bottom-left origin (OpenGL's).
struct PictureFit
{
    float x = 0, y = 0, width = 0, height = 0;
};

PictureFit fitPicture (int pictureWidth, int pictureHeight, int viewWidth, int viewHeight) noexcept;

// The viewport of a component at a rendering scale: the products truncated.
juce::Point<int> viewportSize (double renderingScale, int componentWidth, int componentHeight) noexcept;

// Draws the player's current video frame with OpenGL, scaled to fit on black.
class VideoComponent : public juce::Component,
                       public juce::Timer,
                       public juce::OpenGLRenderer
{
public:
    VideoComponent();
    ~VideoComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void newOpenGLContextCreated() override;
    void openGLContextClosing() override;
    void renderOpenGL() override;

    // Hands a frame to the render thread unless it is the picture seen last; the
    // timer's path, also used by tests to draw frames of their own.
    void takeFrame (const juce::Image& frame);

    juce::OpenGLContext glContext;
    juce::CriticalSection frameLock;
    juce::Image pendingFrame;
    juce::Image lastFrame;
    int repeatTicks = 0;
    bool hasPendingFrame = false;
    juce::uint32 textureId = 0;
    int textureWidth = 0, textureHeight = 0;
    NativeMediaPlayer_Apple* player = nullptr;
    juce::Image shownFrame;   // the picture in the texture (render thread only)

    // Milliseconds from handing a new frame over to having drawn it, smoothed (render
    // thread writes, message thread reads).
    std::atomic<double> drawLatencyMs { 0.0 };

    // Render thread: called after each frame has been drawn, with the viewport size
    // and the picture's place (tests read the result back from here).
    std::function<void (juce::Point<int> viewport, PictureFit fit)> onFrameRendered;

private:
    void uploadTexture (const juce::Image& image);

    double pendingSinceMs = 0.0;   // guarded by frameLock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VideoComponent)
};
