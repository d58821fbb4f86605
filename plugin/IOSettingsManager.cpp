/*
 * Keeps three text settings as one JSON object in a per-user file. Loading replaces a field only
 * when its key is present in the file. Each setter changes one field and then rewrites the whole
 * file from all three, so loadSettings has to run before the first setter if the other stored
 * values are to survive.
 */
#include "IOSettingsManager.h"
#include "AppLogger.h"
#include "JsonStrings.h"
#include "BoundedFileRead.h"

IOSettingsManager::IOSettingsManager()
    : mediaFolder (juce::File::getSpecialLocation (juce::File::userMusicDirectory).getFullPathName()),
      playlistFolder (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getFullPathName())
{
}

// Creates the folder when it is absent, so even a plain query such as hasExistingSettings can
// write to the disk. The file itself is not created here.
juce::File IOSettingsManager::getSettingsFile() const
{
    auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Marovane");

    if (! folder.exists())
        folder.createDirectory();

    return folder.getChildFile ("plugin_settings.json");
}

bool IOSettingsManager::hasExistingSettings() const
{
    return getSettingsFile().existsAsFile();
}

namespace
{
    // Text nested 64 levels deep is still parsed; at 65 it is treated like text that does not
    // parse.
    constexpr int maxNesting = 64;
    constexpr juce::int64 maxSettingsBytes = 16 * 1024 * 1024;   // far beyond three folder names
}

// A missing file, an unreadable one and text that is no JSON object all return false before the
// first assignment, so the fields then keep their earlier values.
bool IOSettingsManager::loadSettings()
{
    auto& logger = AppLogger::getInstance();
    auto file = getSettingsFile();

    if (! file.existsAsFile())
    {
        logger.log (AppLogger::Level::info, "IOSettingsManager: Settings file not found at " + file.getFullPathName());
        return false;
    }

    logger.log (AppLogger::Level::info, "IOSettingsManager: Loading settings from " + file.getFullPathName());

    try
    {
        // Only a regular file of sane size is read: a FIFO or a device would block or
        // never end.
        juce::String text;

        if (! BoundedFileRead::readText (file, maxSettingsBytes, text))
        {
            logger.log (AppLogger::Level::error, "IOSettingsManager: Cannot read the settings file");
            return false;
        }

        // Text nested deeper than any settings file could overflow the parser's recursion.
        const auto parsed = JsonStrings::nestingDepth (text, maxNesting) <= maxNesting ? juce::JSON::parse (text) : juce::var();
        // Null for a void var, which is what failed parsing and too deep nesting both give, and
        // also for a JSON array.
        auto* object = parsed.getDynamicObject();

        if (object == nullptr)
            return false;

        // Without the hasProperty tests, a file that lacks a key would wipe the default or current
        // value of that field.
        if (object->hasProperty ("mediaFolder"))    mediaFolder    = JsonStrings::getText (parsed, "mediaFolder");
        if (object->hasProperty ("playlistFolder")) playlistFolder = JsonStrings::getText (parsed, "playlistFolder");
        if (object->hasProperty ("midiDevice"))     midiDevice     = JsonStrings::getText (parsed, "midiDevice");

        logger.log (AppLogger::Level::info, "IOSettingsManager: Load Complete.");
        return true;
    }
    catch (...)
    {
        logger.log (AppLogger::Level::error, "IOSettingsManager: Failed to parse JSON");
        return false;
    }
}

void IOSettingsManager::saveToFile()
{
    auto file = getSettingsFile();

    auto* object = new juce::DynamicObject();
    // The var holds a counted reference to the object and frees it at the end of the function, so
    // there must be no delete.
    juce::var root (object);
    object->setProperty ("mediaFolder", mediaFolder);
    object->setProperty ("playlistFolder", playlistFolder);
    object->setProperty ("midiDevice", midiDevice);

    // Written over several lines as UTF-8 without a byte order mark. JUCE fills a temporary file
    // and then puts it in place of the old one, so a reader does not meet a half-written file.
    file.replaceWithText (juce::JSON::toString (root, false, 15), false, false, "\r\n");
}

void IOSettingsManager::saveMediaFolder (const juce::String& folder)
{
    // The field is set first because saveToFile takes its values from the fields.
    mediaFolder = folder;
    saveToFile();
}

void IOSettingsManager::savePlaylistFolder (const juce::String& folder)
{
    playlistFolder = folder;
    saveToFile();
}

void IOSettingsManager::saveMidiDevice (const juce::String& device)
{
    midiDevice = device;
    saveToFile();
}
