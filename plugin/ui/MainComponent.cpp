/*
 * Builds the editor's content and hands dropped files on. The constructor loads the settings, sets
 * the look, then creates the children; its closing setSize lays them out through resized. Drag
 * events and dropped paths go to the playlist panel inside the media page. A count of live
 * instances, shared by the whole module, decides when the help bubble is deleted.
 */
#include "MainComponent.h"
#include "AppLogger.h"

namespace
{
    int liveInstances = 0; // message thread only
}

int MainComponent::getNumLiveInstances() noexcept { return liveInstances; }

MainComponent::MainComponent (AudioEngine& engine, IOSettingsManager& settings)
    : audioEngine (engine), ioSettings (settings), headerBar (engine)
{
    ++liveInstances;

    AppLogger::getInstance().log (AppLogger::Level::info, "=== MainComponent UI Constructed (Linked to Processor) ===");
    ioSettings.loadSettings();

    lookAndFeel = std::make_unique<GoldenSliderLookAndFeel>();
    setLookAndFeel (lookAndFeel.get());

    addAndMakeVisible (headerBar);

    mediaPage = std::make_unique<MediaPage> (audioEngine, ioSettings);
    addAndMakeVisible (*mediaPage);

    // Comes last because setSize calls resized, which places the children made above.
    setSize (1000, 700);
}

MainComponent::~MainComponent()
{
    // A LookAndFeel must not be destroyed while a component still uses it, so it is detached
    // first.
    setLookAndFeel (nullptr);
    mediaPage.reset();

    // The bubble may still show the help of a control that just went; with the last
    // editor gone nothing of ours may stay on the desktop.
    if (--liveInstances == 0)
        releaseSharedMidiTooltip();
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff202020));
}

void MainComponent::resized()
{
    auto area = getLocalBounds();
    headerBar.setBounds (area.removeFromTop (60));

    if (mediaPage != nullptr)
        mediaPage->setBounds (area);
}

bool MainComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    return files.size() > 0;
}

void MainComponent::fileDragEnter (const juce::StringArray&, int, int)
{
    if (mediaPage != nullptr)
        mediaPage->playlistComponent->setDropHighlight (true);
}

void MainComponent::fileDragExit (const juce::StringArray&)
{
    if (mediaPage != nullptr)
        mediaPage->playlistComponent->setDropHighlight (false);
}

void MainComponent::filesDropped (const juce::StringArray& files, int, int)
{
    if (mediaPage == nullptr)
        return;

    // JUCE sends no fileDragExit after a drop, so the highlight is cleared here.
    mediaPage->playlistComponent->setDropHighlight (false);

    juce::Array<juce::File> dropped;

    // juce::File expects an absolute path; anything else in the drop is skipped.
    for (auto& path : files)
        if (juce::File::isAbsolutePath (path))
            dropped.add (juce::File (path));

    mediaPage->playlistComponent->addFiles (dropped);
}
