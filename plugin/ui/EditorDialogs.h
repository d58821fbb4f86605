#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The windows the editor opens of its own: file choosers, message boxes and the manual.
// The engine's video window stays above other windows, so each of these is made to stay
// above as well (the newest window of that layer comes first), with the window manager's
// title bar to move it by, centred on the editor.
namespace EditorDialogs
{
    // Above other windows, with a native title bar. Call before the window is shown.
    void keepAbove (juce::TopLevelWindow& window);

    // JUCE places a window by its content, so the window manager's frame (the title bar)
    // can stick out above the screen. Once the window manager has told the frame's size,
    // this moves the window so that the whole frame is on the screen. It stops with its
    // owner, so nothing of ours runs after the editor has gone.
    class FrameKeeper : private juce::Timer
    {
    public:
        ~FrameKeeper() override;
        void watch (juce::Component& window);

    private:
        void timerCallback() override;

        juce::Component::SafePointer<juce::Component> window;
        int triesLeft = 0;
    };

    // A message box with an OK button, modal, centred on `around`, deleted when dismissed;
    // the caller deletes it if it is still open when the caller goes.
    juce::Component* showMessage (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text,
                                  juce::Component* around, FrameKeeper& keeper);

    // A file chooser of JUCE's own components (a file browser in a window of ours). The
    // callback gets the chosen files, none when cancelled; it is not called once the
    // chooser has been deleted.
    class FileChooserWindow
    {
    public:
        FileChooserWindow (const juce::String& title, const juce::File& start, const juce::String& patterns,
                           int browserFlags, juce::Component* around,
                           std::function<void (const juce::Array<juce::File>&)> onResult);
        ~FileChooserWindow();

        juce::FileChooserDialogBox& getWindow() noexcept { return window; }
        juce::FileBrowserComponent& getBrowser() noexcept { return browser; }

    private:
        juce::WildcardFileFilter filter;
        juce::FileBrowserComponent browser;
        juce::FileChooserDialogBox window;
        FrameKeeper keeper;
        std::shared_ptr<bool> alive;

        JUCE_DECLARE_NON_COPYABLE (FileChooserWindow)
    };
}
