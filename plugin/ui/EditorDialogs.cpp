/*
 * Shows the editor's message boxes and file choosers as modal windows that stay on top, without
 * blocking the caller. Each is set up by keepAbove, shown, and then given to a FrameKeeper, which
 * waits for the desktop to report the window's frame and moves the window so that the frame lies
 * on screen too. A message box deletes itself, while a file chooser belongs to its
 * FileChooserWindow.
 */
#include "EditorDialogs.h"

void EditorDialogs::keepAbove (juce::TopLevelWindow& window)
{
    window.setUsingNativeTitleBar (true);
    window.setAlwaysOnTop (true);
}

//==============================================================================
EditorDialogs::FrameKeeper::~FrameKeeper()
{
    stopTimer();
}

// Follows one window at a time; a new one replaces the last. The first check runs at once and up
// to 49 more follow 20 ms apart, so it gives up after about a second.
void EditorDialogs::FrameKeeper::watch (juce::Component& w)
{
    window = &w;
    triesLeft = 50;
    timerCallback();
}

void EditorDialogs::FrameKeeper::timerCallback()
{
    auto* peer = window != nullptr ? window->getPeer() : nullptr;
    const auto frame = peer != nullptr ? peer->getFrameSizeIfPresent() : juce::ComponentPeer::OptionalBorderSize();

    // No frame told yet: ask again shortly (a desktop without a window manager never tells).
    if (! frame || frame->getTopAndBottom() + frame->getLeftAndRight() == 0)
    {
        if (window != nullptr && --triesLeft > 0)
            startTimer (20);
        else
            stopTimer();

        return;
    }

    // Stopped before the move, so the position is corrected once and the user can then drag the
    // window freely.
    stopTimer();

    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window->getScreenBounds()))
    {
        // With the window at y 0, a 30 pixel title bar puts outer at y -30. If the user area
        // starts at 0, fitted starts at 0 and the window moves down by 30. Its size is never
        // changed, even if fitted came out smaller.
        const auto outer = frame->addedTo (window->getBounds());
        const auto fitted = outer.constrainedWithin (display->userArea);

        if (fitted != outer)
            window->setTopLeftPosition (window->getPosition() + (fitted.getPosition() - outer.getPosition()));
    }
}

//==============================================================================
namespace
{
    // JUCE's alert box takes its window flags from the look-and-feel, which gives it no
    // title bar.
    struct TitledAlertWindow : public juce::AlertWindow
    {
        using juce::AlertWindow::AlertWindow;

        int getDesktopWindowStyleFlags() const override
        {
            return juce::AlertWindow::getDesktopWindowStyleFlags() | juce::ComponentPeer::windowHasTitleBar;
        }
    };
}

// The box deletes itself when dismissed, so the caller must not own the returned pointer or rely
// on it after that.
juce::Component* EditorDialogs::showMessage (juce::MessageBoxIconType icon, const juce::String& title,
                                             const juce::String& text, juce::Component* around, FrameKeeper& keeper)
{
    // Placed once here: the box keeps no pointer to a component that may go before it.
    auto* box = new TitledAlertWindow (title, text, icon, nullptr);
    box->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    keepAbove (*box);
    // Centred after the button is added, since that can change the box's size.
    box->centreAroundComponent (around, box->getWidth(), box->getHeight());
    box->enterModalState (true, nullptr, true);
    keeper.watch (*box);
    return box;
}

//==============================================================================
EditorDialogs::FileChooserWindow::FileChooserWindow (const juce::String& title, const juce::File& start,
                                                     const juce::String& patterns, int browserFlags,
                                                     juce::Component* around,
                                                     std::function<void (const juce::Array<juce::File>&)> onResult)
    : filter ((browserFlags & juce::FileBrowserComponent::canSelectFiles) != 0 ? patterns : juce::String(),
              (browserFlags & juce::FileBrowserComponent::canSelectDirectories) != 0 ? "*" : juce::String(), {}),
      browser (browserFlags, start, &filter, nullptr),
      window (title, {}, browser, (browserFlags & juce::FileBrowserComponent::warnAboutOverwriting) != 0,
              browser.findColour (juce::AlertWindow::backgroundColourId), nullptr),
      alive (std::make_shared<bool> (true))
{
    keepAbove (window);
    window.centreWithDefaultSize (around);

    // The modal callback can run after this object has gone, so it tests this before using the raw
    // pointers.
    std::weak_ptr<bool> stillAlive (alive);
    auto* b = &browser;
    auto* w = &window;

    // The last argument is false because the window is a member and must not delete itself.
    window.enterModalState (true, juce::ModalCallbackFunction::create ([stillAlive, b, w, onResult = std::move (onResult)] (int r)
    {
        if (stillAlive.expired())
            return;

        w->setVisible (false);

        juce::Array<juce::File> chosen;

        // 0 means cancelled: onResult is still called, with an empty array.
        if (r != 0)
            for (int i = 0; i < b->getNumSelectedFiles(); ++i)
                chosen.add (b->getSelectedFile (i));

        // Kept last, so that onResult may destroy this object: no member is used afterwards.
        if (onResult)
            onResult (chosen);
    }), false);

    keeper.watch (window);
}

EditorDialogs::FileChooserWindow::~FileChooserWindow()
{
    // Must come before exitModalState, whose callback then finds the object gone and reports
    // nothing.
    alive.reset();
    window.exitModalState (0);
}
