#pragma once

#include "AudioEngine.h"
#include "EditorDialogs.h"
#include "HelpControls.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The built-in user manual: one numbered button per page, the page title and its text.
class ManualComponent : public juce::Component
{
public:
    ManualComponent();
    ~ManualComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void setPage (int page);

    juce::StringArray pageTitles;
    juce::StringArray pageTexts;
    juce::OwnedArray<juce::TextButton> pageButtons;
    juce::Label pageTitleLabel;
    juce::TextEditor textView;
};

// The strip across the top of the editor: the two wordmarks and the "Manual" button.
class HeaderBar : public juce::Component
{
public:
    explicit HeaderBar (AudioEngine& engine);
    ~HeaderBar() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void openManual();

    // Where paint puts the two wordmarks at the current size.
    juce::Rectangle<int> getLogoArea() const;
    juce::Rectangle<int> getProductNameArea() const;

    AudioEngine& audioEngine;
    juce::Image logoImage;
    juce::Image productNameImage;
    LeftClickButton<juce::TextButton> manualButton;

private:
    EditorDialogs::FrameKeeper manualFrameKeeper;
    juce::Component::SafePointer<juce::Component> manualWindow;   // closed with the header bar
};
