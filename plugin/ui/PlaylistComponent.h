#pragma once

#include "AudioEngine.h"
#include "EditorDialogs.h"
#include "HelpControls.h"
#include "IOSettingsManager.h"
#include "PlaylistFileReader.h"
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
// per playlist entry. Runs Auto-Play on its 30 Hz timer. The view and Auto-Play are in
// PlaylistComponent.cpp, media import and playlist files in PlaylistMediaImport.cpp.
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

    // Media import and playlist files (PlaylistMediaImport.cpp)
    void browseForMedia();
    void setDefaultFolder();
    void addFiles (const juce::Array<juce::File>& files);
    void savePlaylist();
    void loadPlaylist();
    void launchChooser (const juce::String& title, const juce::File& start, const juce::String& patterns,
                        int browserFlags, std::function<void (const juce::Array<juce::File>&)> onResult);

    // What each chooser's callback does with its result (an empty file when cancelled).
    void defaultFolderChosen (const juce::File& folder);
    void playlistSaveChosen (const juce::File& file);
    void playlistLoadChosen (const juce::File& file);

    // Every media file below a folder, links followed, each real folder entered once,
    // sorted by full path ignoring case.
    static juce::Array<juce::File> findMediaFiles (const juce::File& folder);

    // The text of a playlist file for these entries ("\n" line ends; written as "\r\n").
    static juce::String createPlaylistText (const std::vector<PlaylistItem>& items);

    // Playlist files larger than this, or nested deeper, are refused as unparsable.
    static constexpr juce::int64 maxPlaylistFileBytes = 16 * 1024 * 1024;
    static constexpr int maxPlaylistNesting = PlaylistFileReader::maxNesting;

    // Every message box goes through here; the default shows a modal box above the video window.
    std::function<void (juce::MessageBoxIconType, const juce::String& title, const juce::String& text)> showMessage;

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
    LeftClickButton<juce::ToggleButton> autoPlayToggle;
    LeftClickButton<juce::TextButton> folderButton, addButton, clearButton, saveButton, loadButton;
    std::unique_ptr<EditorDialogs::FileChooserWindow> fileChooser;
    EditorDialogs::FrameKeeper messageFrameKeeper;
    juce::Array<juce::Component::SafePointer<juce::Component>> openMessages;
    bool dropHighlight = false;
    juce::Viewport viewport;
    PlaylistListContainer listContainer;
    juce::OwnedArray<TrackBannerComponent> banners;

    // Banners replaced by a rebuild: a rebuild may run inside a click on one of them, so
    // they are deleted only once the current event has returned.
    juce::OwnedArray<TrackBannerComponent> retiredBanners;

private:
    bool currentTrackHasEnded() const;
    bool currentTrackCannotPlay() const;
    int waitTicksAfter (int index) const;
    void retireBanners();
    void deleteRetiredBanners();

    bool retiredDeletePending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaylistComponent)
};
