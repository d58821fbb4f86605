/*
 * Holds the settings as public strings that can be read directly; assigning one changes memory
 * only, while the save methods also write the file.
 */
#pragma once

#include <juce_core/juce_core.h>

// User settings kept outside the DAW project, in "plugin_settings.json".
class IOSettingsManager
{
public:
    IOSettingsManager();

    bool loadSettings();
    void saveToFile();

    void saveMediaFolder (const juce::String& folder);
    void savePlaylistFolder (const juce::String& folder);
    void saveMidiDevice (const juce::String& device);

    juce::File getSettingsFile() const;
    bool hasExistingSettings() const;

    juce::String mediaFolder;
    juce::String playlistFolder;
    // Starts out empty, unlike the two folders, which the constructor fills in.
    juce::String midiDevice;
};
