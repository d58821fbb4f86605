#include "VideoWindow.h"
#include "EngineLog.h"

VideoWindow::VideoWindow()
    : juce::DocumentWindow ("Marovane2 Video Output", juce::Colours::black, juce::DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar (true);
    videoComponent = new VideoComponent();
    setContentOwned (videoComponent, true);
    setResizable (true, true);
    setAlwaysOnTop (true);
    centreWithSize (640, 360);
    setVisible (true);
    toFront (true);
    logEngine ("VideoWindow created and set visible");
}

VideoWindow::~VideoWindow()
{
    onVisibilityChanged = nullptr;
}

void VideoWindow::visibilityChanged()
{
    juce::DocumentWindow::visibilityChanged();

    if (onVisibilityChanged != nullptr)
        onVisibilityChanged (isVisible());
}

void VideoWindow::closeButtonPressed()
{
    setVisible (false);
}

void VideoWindow::showOnRequest (bool force)
{
    if (isVisible() && ! force)
        return;

    if (isMinimised())
        setMinimised (false);

    setVisible (true);
    toFront (true);
}
