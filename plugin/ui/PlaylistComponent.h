#pragma once

#include "AudioEngine.h"
#include "IOSettingsManager.h"
#include "TrackBannerComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class PlaylistListContainer : public juce::Component
{
public:
    PlaylistListContainer() { setOpaque (true); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff222222)); }
};

// The playlist panel of the media page: title, Auto-Play, five buttons and one banner
// per playlist entry. Runs Auto-Play on its 30 Hz timer.
class PlaylistComponent : public juce::Component, private juce::Timer
{
public:
    PlaylistComponent (AudioEngine& engine, IOSettingsManager& settings);
    ~PlaylistComponent() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    void rebuildList();
    void updateBannerVisuals();
    void scrollToBanner (int index);
    void selectTrack (int index);
    void playTrack (int index);
    void syncWithEngine();
    void clearPlaylist();
    void removeTrack (int index);
    void setDropHighlight (bool on);

    // Media import and playlist files
    void browseForMedia();
    void setDefaultFolder();
    void addFiles (const juce::Array<juce::File>& files);
    void savePlaylist();
    void loadPlaylist();
    void launchChooser (std::unique_ptr<juce::FileChooser> chooser, int flags,
                        std::function<void (const juce::FileChooser&)> onResult);

    // The 30 Hz tick: list resync, Auto-Play, banner state.
    void timerCallback() override;

    bool waitingForNext = false;
    int waitTicksLeft = 0;

    // The rest is public so that tests can act as the user would.
    AudioEngine& audioEngine;
    IOSettingsManager& ioSettings;
    std::vector<PlaylistItem>& playlist;
    int selectedIndex = -1;
    bool autoPlayEnabled = true;
    int endedTicks = 0;

    juce::Label titleLabel;
    juce::ToggleButton autoPlayToggle;
    juce::TextButton folderButton, addButton, clearButton, saveButton, loadButton;
    std::unique_ptr<juce::FileChooser> fileChooser;
    bool dropHighlight = false;
    juce::Viewport viewport;
    PlaylistListContainer listContainer;
    juce::OwnedArray<TrackBannerComponent> banners;
};
