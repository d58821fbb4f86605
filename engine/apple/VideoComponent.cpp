/*
 * Shows the player's video pictures through OpenGL, centred on black with their proportions kept.
 * Each timer tick asks the player for a picture; takeFrame leaves a new one in the pending fields
 * under frameLock and triggers a repaint, and renderOpenGL takes it from there, uploads it and
 * draws it. The texture and shownFrame are used only in the context's callbacks, while lastFrame
 * stays on the timer's side. The measured drawing delay flows back through drawLatencyMs, so that
 * the next tick can ask for a picture that fits the moment it is seen.
 */
#include "VideoComponent.h"
#include "EngineLog.h"

PictureFit fitPicture (int pictureWidth, int pictureHeight, int viewWidth, int viewHeight) noexcept
{
    PictureFit fit;

    // An empty size would lead to a division by zero below.
    if (pictureWidth <= 0 || pictureHeight <= 0 || viewWidth <= 0 || viewHeight <= 0)
        return fit;

    const float W = (float) viewWidth, H = (float) viewHeight;
    const float aspect = (float) pictureWidth / (float) pictureHeight;

    // A picture wider than the view fills its width: 1920x1080 in 1000x1000 becomes 1000x562.5
    // with y = 218.75. Otherwise it fills the height and is centred sideways.
    if (aspect > W / H)
    {
        fit.width = W;
        fit.height = W / aspect;
        fit.x = 0;
        fit.y = (H - fit.height) * 0.5f;
    }
    else
    {
        fit.height = H;
        fit.width = aspect * H;
        fit.x = (W - fit.width) * 0.5f;
        fit.y = 0;
    }

    return fit;
}

juce::Point<int> viewportSize (double renderingScale, int componentWidth, int componentHeight) noexcept
{
    // OpenGL counts physical pixels: a component of 800x600 at scale 2 needs a viewport of
    // 1600x1200. Fractions are cut off.
    const auto scale = (float) renderingScale;
    return { (int) (scale * (float) componentWidth), (int) (scale * (float) componentHeight) };
}

//==============================================================================
VideoComponent::VideoComponent()
{
    setOpaque (true);
    // The renderer and the painting option must be set before attachTo. With continuous repainting
    // off, a new picture appears only after triggerRepaint.
    glContext.setRenderer (this);
    glContext.setContinuousRepainting (false);
    glContext.setComponentPaintingEnabled (false);
    glContext.attachTo (*this);
    logEngine ("VideoComponent: OpenGL context attached");
}

VideoComponent::~VideoComponent()
{
    // The timer stops first so that no tick uses the context while it goes. Detaching here lets
    // openGLContextClosing run while the members still exist.
    stopTimer();
    glContext.detach();
}

void VideoComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colours::grey);
    g.setFont (16.0f);
    g.drawText ("Marovane2 Video Output", getLocalBounds(), juce::Justification::centred, true);
}

void VideoComponent::resized()
{
    glContext.triggerRepaint();
}

void VideoComponent::timerCallback()
{
    if (player == nullptr)
        return;

    // A frame chosen now is seen once drawn and stays until a later tick replaces it:
    // on average half a tick after drawing.
    player->setPresentationDelay ((0.5 * getTimerInterval() + drawLatencyMs.load()) / 1000.0);
    // The delay is set before the picture is asked for, so it already counts for this one. A 20 ms
    // timer and 6 ms of drawing give 0.016 seconds.
    takeFrame (player->getCurrentVideoFrame());
}

void VideoComponent::takeFrame (const juce::Image& frame)
{
    // The picture on screen stays as it is: nothing to upload or draw. Exposing or
    // resizing the window makes the context draw it again by itself.
    if (frame.getPixelData() == lastFrame.getPixelData())
    {
        // Two null images in a row also compare equal, so a lasting absence of video causes no
        // repaints.
        ++repeatTicks;
        return;
    }

    // Keeping a reference holds the pixel data alive, so its address cannot be reused by another
    // picture and fool the comparison above.
    lastFrame = frame;

    {
        // There is one slot: a picture not yet drawn is replaced by the newer one, and its waiting
        // time starts afresh.
        const juce::ScopedLock sl (frameLock);
        pendingFrame = frame;
        hasPendingFrame = true;
        pendingSinceMs = juce::Time::getMillisecondCounterHiRes();
    }

    glContext.triggerRepaint();
}

void VideoComponent::newOpenGLContextCreated()
{
    logEngine ("VideoComponent: OpenGL context created");
    // Texture names belong to the context that made them, so a new context starts with none.
    textureId = 0;
    textureWidth = 0;
    textureHeight = 0;

    // JUCE closes and reopens the context when the window hides and shows: the picture
    // that was showing goes into the new context at once, also when no new frame comes.
    if (shownFrame.isValid())
    {
        uploadTexture (shownFrame);
        glContext.triggerRepaint();
    }
}

void VideoComponent::openGLContextClosing()
{
    logEngine ("VideoComponent: OpenGL context closing");

    if (textureId != 0)
    {
        // The texture can be deleted only while its context is still active, which it is during
        // this callback.
        juce::gl::glDeleteTextures (1, &textureId);
        textureId = 0;
    }
}

void VideoComponent::renderOpenGL()
{
    using namespace juce::gl;

    juce::Image frame;
    bool hadPending = false;
    double handedOverMs = 0.0;

    {
        const juce::ScopedLock sl (frameLock);

        if (hasPendingFrame)
        {
            // Only a reference is copied under the lock; the slow upload happens after it, so the
            // message thread does not wait for it.
            frame = pendingFrame;
            hasPendingFrame = false;
            hadPending = true;
            handedOverMs = pendingSinceMs;
        }
    }

    if (frame.isValid())
    {
        uploadTexture (frame);
        shownFrame = frame;
    }
    else if (hadPending)
    {
        // A null image that was handed over means there is no picture any more, so the view goes
        // black. With nothing handed over, the existing texture is drawn again.
        shownFrame = {};

        if (textureId != 0)
        {
            glDeleteTextures (1, &textureId);
            textureId = 0;
        }
    }

    const auto viewport = viewportSize (glContext.getRenderingScale(), getWidth(), getHeight());
    glViewport (0, 0, viewport.x, viewport.y);
    glClearColor (0.0f, 0.0f, 0.0f, 1.0f);
    glClear (GL_COLOR_BUFFER_BIT);

    PictureFit fit;

    if (textureId != 0 && textureWidth > 0 && textureHeight > 0 && viewport.x > 0 && viewport.y > 0)
    {
        fit = fitPicture (textureWidth, textureHeight, viewport.x, viewport.y);

        const float W = (float) viewport.x, H = (float) viewport.y;
        // Pixels are mapped to OpenGL's range of -1 to 1: with W = 1000, x = 218.75 and width
        // 562.5, left is -0.5625 and right is 0.5625.
        const float left = 2.0f * fit.x / W - 1.0f;
        const float right = 2.0f * (fit.x + fit.width) / W - 1.0f;
        const float bottom = 2.0f * fit.y / H - 1.0f;
        const float top = 2.0f * (fit.y + fit.height) / H - 1.0f;

        glEnable (GL_TEXTURE_2D);
        glBindTexture (GL_TEXTURE_2D, textureId);
        glBegin (GL_QUADS);
        // The image's first row is uploaded as texture row 0, while OpenGL's y axis points up, so
        // texture coordinate 0 goes to the top edge.
        glTexCoord2f (0.0f, 0.0f); glVertex2f (left, top);
        glTexCoord2f (1.0f, 0.0f); glVertex2f (right, top);
        glTexCoord2f (1.0f, 1.0f); glVertex2f (right, bottom);
        glTexCoord2f (0.0f, 1.0f); glVertex2f (left, bottom);
        glEnd();
        glBindTexture (GL_TEXTURE_2D, 0);
        glDisable (GL_TEXTURE_2D);
    }

    if (frame.isValid())
    {
        // Only new pictures are measured, since a redraw has no handover time. The first value is
        // taken whole, later ones count for a tenth: 10 ms followed by a measured 20 ms gives 11
        // ms. The limit keeps one long stall from distorting the average.
        const auto latency = juce::jlimit (0.0, 200.0, juce::Time::getMillisecondCounterHiRes() - handedOverMs);
        const auto previous = drawLatencyMs.load();
        drawLatencyMs.store (previous > 0.0 ? previous + 0.1 * (latency - previous) : latency);
    }

    if (onFrameRendered != nullptr)
        onFrameRendered (viewport, fit);
}

void VideoComponent::uploadTexture (const juce::Image& image)
{
    using namespace juce::gl;

    // The upload below expects four bytes per pixel, so other formats are converted first.
    const auto img = image.convertedToFormat (juce::Image::ARGB);
    const juce::Image::BitmapData data (img, juce::Image::BitmapData::readOnly);
    const int w = img.getWidth(), h = img.getHeight();

    if (textureId != 0 && w == textureWidth && h == textureHeight)
    {
        glBindTexture (GL_TEXTURE_2D, textureId);
    }
    else
    {
        // A texture of another size cannot take the new rows, so it is replaced; at an unchanged
        // size its storage is reused.
        if (textureId != 0)
            glDeleteTextures (1, &textureId);

        glGenTextures (1, &textureId);
        glBindTexture (GL_TEXTURE_2D, textureId);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // This only reserves storage; the pixels follow row by row.
        glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        textureWidth = w;
        textureHeight = h;
        logEngine ("VideoComponent: Created GL texture " + juce::String (w) + "x" + juce::String (h));
    }

    // Rows in the bitmap may be padded, so each is uploaded from its own line pointer instead of
    // the image as one block.
    for (int y = 0; y < h; ++y)
        glTexSubImage2D (GL_TEXTURE_2D, 0, 0, y, w, 1, GL_BGRA, GL_UNSIGNED_BYTE, data.getLinePointer (y));

    glBindTexture (GL_TEXTURE_2D, 0);
}
