#pragma once

#include "AudioEngine.h"
#include "GoldenSliderLookAndFeel.h"
#include "HeaderBar.h"
#include "IOSettingsManager.h"
#include "MediaPage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The editor's content: the gold look for the whole tree, the header bar above the
// media page, and the editor's one file drop target.
class MainComponent : public juce::Component, public juce::FileDragAndDropTarget
{
public:
    MainComponent (AudioEngine& engine, IOSettingsManager& settings);
    ~MainComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // Editors alive in this module; the shared help bubble goes with the last one.
    static int getNumLiveInstances() noexcept;

    AudioEngine& audioEngine;
    IOSettingsManager& ioSettings;
    std::unique_ptr<GoldenSliderLookAndFeel> lookAndFeel;
    HeaderBar headerBar;
    std::unique_ptr<MediaPage> mediaPage;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
