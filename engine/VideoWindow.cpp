#include "VideoWindow.h"
#include "EngineLog.h"
#include "WindowManagerRequests.h"

VideoWindow::VideoWindow()
    : juce::DocumentWindow ("Marovane2 Video Output", juce::Colours::black, juce::DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar (true);
    videoComponent = new VideoComponent();
    setContentOwned (videoComponent, true);
    setResizable (true, true);
    setAlwaysOnTop (true);
    centreWithSize (640, 360);
    appear();
    logEngine ("VideoWindow created and set visible");
}

VideoWindow::~VideoWindow()
{
    onVisibilityChanged = nullptr;
}

void VideoWindow::visibilityChanged()
{
    // JUCE's top-level windows take the keyboard focus each time they are shown (the
    // base's only work here besides remembering its place, which moves and resizes
    // keep too); this one is shown for the audience and leaves the focus with the DAW.
    if (onVisibilityChanged != nullptr)
        onVisibilityChanged (isVisible());
}

void VideoWindow::closeButtonPressed()
{
    placeWhenHidden = getBounds();
    setVisible (false);
}

void VideoWindow::appear()
{
    // Shown for the audience: it never takes the keyboard from the DAW; a click into
    // it focuses it as usual.
    WindowManagerRequests::appearWithoutFocus (*this);
    setVisible (true);
    WindowManagerRequests::keepAboveOthers (*this);
    WindowManagerRequests::raiseWithoutFocus (*this);
}

void VideoWindow::showOnRequest (bool force)
{
    if (isVisible() && ! force)
        return;

    if (isMinimised())
        setMinimised (false);

    if (isVisible())
    {
        WindowManagerRequests::raiseWithoutFocus (*this);
        return;
    }

    // The window manager places a window anew each time it is shown: back where the
    // user left it, at the size the user left. Through the peer, which asks the window
    // manager even when the component's bounds already read the same.
    if (auto* peer = getPeer(); peer != nullptr && ! placeWhenHidden.isEmpty())
        peer->setBounds (placeWhenHidden, false);

    appear();
}
