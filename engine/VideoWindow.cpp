#include "VideoWindow.h"
#include "EngineLog.h"
#include "WindowManagerRequests.h"
#include "WindowRefresh.h"

// Hands out the window's queued repaints in place of the peer's refresh timer: fast for
// a moment after the window was shown, moved or resized (the repaints these ask for
// land within a frame, as with the peer's own timer), slowly otherwise (anything else
// that asks to be painted, such as a part of the window uncovered), never while hidden.
class VideoWindow::RepaintPump : private juce::Timer,
                                 private juce::ComponentListener
{
public:
    static constexpr int fastIntervalMs = 16, slowIntervalMs = 250, fastForMs = 500;

    explicit RepaintPump (VideoWindow& w) : window (w)
    {
        window.addComponentListener (this);
    }

    ~RepaintPump() override
    {
        window.removeComponentListener (this);
        stopTimer();
    }

    void hurry()
    {
        if (! window.isVisible())
        {
            stopTimer();
            return;
        }

        fastUntilMs = juce::Time::getMillisecondCounter() + (juce::uint32) fastForMs;

        if (getTimerInterval() != fastIntervalMs)
            startTimer (fastIntervalMs);
    }

    int intervalMs() const { return isTimerRunning() ? getTimerInterval() : 0; }

private:
    void timerCallback() override
    {
        window.paintPendingRepaints();

        // JUCE reads the displays again when they change, which lets the next move start
        // the peer's timer again: stopped once more at the move after.
        WindowRefresh::stopPeerRefreshTimers();

        if (getTimerInterval() == fastIntervalMs && (juce::int32) (juce::Time::getMillisecondCounter() - fastUntilMs) >= 0)
            startTimer (slowIntervalMs);
    }

    void componentMovedOrResized (juce::Component&, bool, bool) override { hurry(); }
    void componentVisibilityChanged (juce::Component&) override          { hurry(); }
    void componentBroughtToFront (juce::Component&) override             { hurry(); }

    VideoWindow& window;
    juce::uint32 fastUntilMs = 0;
};

VideoWindow::VideoWindow()
    : juce::DocumentWindow ("Marovane2 Video Output", juce::Colours::black, juce::DocumentWindow::allButtons, true)
{
    // Before the peer below is made: it starts with its refresh timer stopped.
    WindowRefresh::stopPeerRefreshTimers();
    repaintPump = std::make_unique<RepaintPump> (*this);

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
    repaintPump.reset();
}

void VideoWindow::paintPendingRepaints()
{
    if (auto* peer = getPeer())
        WindowRefresh::paintPendingRepaints (*peer);
}

int VideoWindow::repaintIntervalMs() const
{
    return repaintPump != nullptr ? repaintPump->intervalMs() : 0;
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
