// PlaylistComponent's media import and playlist files: the file choosers, adding files and
// folders (the drop target calls addFiles too), the default media folder, and saving and
// loading playlist files. The view and Auto-Play are in PlaylistComponent.cpp.
#include "PlaylistComponent.h"

#include "MediaFormats.h"
#include "JsonText.h"
#include "PlaylistFileReader.h"
#include "BoundedFileRead.h"

#include <algorithm>
#include <set>

namespace
{
    // The path with every symbolic link resolved, like realpath(); empty when links
    // go round in a circle.
    juce::String canonicalPath (const juce::File& file)
    {
        // `pending` holds the parts still to walk, `resolved` the link-free path so far. With
        // /a/link pointing to ../b, the path /a/link/x first gives "/a"; then `pending` becomes
        // "..", "b", "x", and the walk ends at "/b/x".
        juce::StringArray pending;
        pending.addTokens (file.getFullPathName(), "/", {});
        pending.removeEmptyStrings();

        juce::String resolved;   // "" stands for the root
        int linksFollowed = 0;

        while (! pending.isEmpty())
        {
            const auto part = pending[0];
            pending.remove (0);

            if (part == ".")
                continue;

            if (part == "..")
            {
                // Cuts the last part: "/a/b" becomes "/a". At the root there is no slash to cut
                // at, so ".." stays there. Earlier links are already resolved, so this steps up
                // from the real folder.
                resolved = resolved.upToLastOccurrenceOf ("/", false, false);
                continue;
            }

            const juce::File next (resolved + "/" + part);

            if (next.isSymbolicLink())
            {
                // Every followed link counts, circular or not; the 41st gives up, so a circle
                // cannot keep the loop going.
                if (++linksFollowed > 40)
                    return {};

                const auto target = next.getNativeLinkedTarget();
                juce::StringArray targetParts;
                targetParts.addTokens (target, "/", {});
                targetParts.removeEmptyStrings();
                targetParts.addArray (pending);
                pending = std::move (targetParts);

                // An absolute target starts over from the root. A relative one goes on from
                // `resolved`, which is still the folder holding the link because the link's own
                // name was not added.
                if (target.startsWithChar ('/'))
                    resolved.clear();

                continue;
            }

            resolved = next.getFullPathName();
        }

        return resolved.isEmpty() ? juce::String ("/") : resolved;
    }

    // Ignores case, so a pattern such as "*.wav" also takes "SONG.WAV"; without patterns nothing
    // matches.
    bool matchesMediaPattern (const juce::String& name, const juce::StringArray& patterns)
    {
        for (auto& p : patterns)
            if (name.matchesWildcard (p, true))
                return true;

        return false;
    }
}

//==============================================================================
void PlaylistComponent::launchChooser (const juce::String& title, const juce::File& start, const juce::String& patterns,
                                       int browserFlags, std::function<void (const juce::Array<juce::File>&)> onResult)
{
    // The old chooser goes first; the assignment below would otherwise build the second one while
    // the first still existed.
    fileChooser.reset();
    juce::Component::SafePointer<PlaylistComponent> safeThis (this);

    fileChooser = std::make_unique<EditorDialogs::FileChooserWindow> (
        title, start, patterns, browserFlags, getTopLevelComponent(),
        [safeThis, onResult = std::move (onResult)] (const juce::Array<juce::File>& chosen)
        {
            // The callers' lambdas hold a plain `this`, so they may run only while the component
            // exists; a later result is dropped.
            if (safeThis != nullptr)
                onResult (chosen);
        });
}

void PlaylistComponent::browseForMedia()
{
    auto start = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    const auto& folder = ioSettings.mediaFolder;

    // juce::File expects an absolute path, so that is tested before one is built. If either test
    // fails, the chooser starts in the Music folder.
    if (juce::File::isAbsolutePath (folder) && juce::File (folder).isDirectory())
        start = juce::File (folder);

    launchChooser ("Select Media Files", start, MediaFormats::filePatterns,
                   juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::canSelectMultipleItems,
                   [this] (const juce::Array<juce::File>& chosen) { addFiles (chosen); });
}

void PlaylistComponent::setDefaultFolder()
{
    // chosen[0] on an empty array is a default juce::File, not an error. The three handlers given
    // chosen[0] each turn that away in their first check.
    launchChooser ("Choose Default Media Folder", juce::File::getSpecialLocation (juce::File::userMusicDirectory), {},
                   juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                   [this] (const juce::Array<juce::File>& chosen) { defaultFolderChosen (chosen[0]); });
}

void PlaylistComponent::savePlaylist()
{
    launchChooser ("Save Playlist", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), "*.json",
                   juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::warnAboutOverwriting,
                   [this] (const juce::Array<juce::File>& chosen) { playlistSaveChosen (chosen[0]); });
}

void PlaylistComponent::loadPlaylist()
{
    launchChooser ("Load Playlist", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), "*.json",
                   juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                   [this] (const juce::Array<juce::File>& chosen) { playlistLoadChosen (chosen[0]); });
}

//==============================================================================
juce::Array<juce::File> PlaylistComponent::findMediaFiles (const juce::File& folder)
{
    // Trimming and dropping empty patterns lets the list contain spaces or a trailing semicolon.
    juce::StringArray patterns;
    patterns.addTokens (MediaFormats::filePatterns, ";", {});
    patterns.trim();
    patterns.removeEmptyStrings();

    juce::Array<juce::File> found;
    std::set<juce::String> entered;
    juce::Array<juce::File> toScan;
    toScan.add (folder);

    while (! toScan.isEmpty())
    {
        // A stack of folders takes the place of recursion, so deep trees do not use up the call
        // stack.
        const auto dir = toScan.removeAndReturn (toScan.size() - 1);
        const auto key = canonicalPath (dir);

        // Links to folders are followed, so one folder can turn up under several paths. With
        // /music/loop linking to /music, the second visit yields the key "/music" again, the
        // insert fails and the scan does not go round. An empty key, from a circle of links, is
        // skipped too.
        if (key.isEmpty() || ! entered.insert (key).second)
            continue;

        for (auto& child : dir.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                               juce::File::FollowSymlinks::yes))
        {
            // Folders are sorted out first, so one named "live.wav" is scanned, not added. Only
            // folders are checked for repeats: a file reachable under two names is found twice.
            if (child.isDirectory())
                toScan.add (child);
            else if (BoundedFileRead::isRegularFile (child) && matchesMediaPattern (child.getFileName(), patterns))
                found.add (child);
        }
    }

    // Directory listings come in no dependable order and the stack visits later folders first, so
    // the full paths are sorted to give a predictable playlist.
    if (found.size() > 1)
        std::sort (found.begin(), found.end(), [] (const juce::File& a, const juce::File& b)
        {
            return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0;
        });

    return found;
}

void PlaylistComponent::addFiles (const juce::Array<juce::File>& files)
{
    // Unsupported files inside a folder are passed over silently; only files handed over directly
    // can land in `rejected` and be reported.
    juce::Array<juce::File> accepted;
    juce::StringArray rejected;

    for (auto& f : files)
    {
        if (f.isDirectory())
            accepted.addArray (findMediaFiles (f));
        else if (MediaFormats::isSupported (f))
            accepted.add (f);
        else
            rejected.add (f.getFileName());
    }

    if (accepted.isEmpty() && rejected.isEmpty())
        return;

    // Noted before the entries go in, because the first track is selected only when the list was
    // empty beforehand.
    const bool wasEmpty = playlist.empty();

    for (auto& f : accepted)
    {
        PlaylistItem item;
        item.path = f.getFullPathName();
        item.title = f.getFileNameWithoutExtension();
        playlist.push_back (item);
    }

    // Must follow the loop above: banners hold references to their entries, and push_back may move
    // the entries to new storage.
    rebuildList();

    if (wasEmpty && ! playlist.empty())
        selectTrack (0);

    if (! rejected.isEmpty())
    {
        const int n = rejected.size();
        // Lists at most ten names: 12 rejected files give ten lines and then "... and 2 more".
        auto names = juce::StringArray (rejected.begin(), juce::jmin (n, 10)).joinIntoString ("\n");

        if (n > 10)
            names << "\n... and " << juce::String (n - 10) << " more";

        showMessage (juce::MessageBoxIconType::WarningIcon, "Unsupported Files",
                     "These files are not a supported media type:\n\n" + names);
    }
}

void PlaylistComponent::defaultFolderChosen (const juce::File& folder)
{
    if (! folder.isDirectory())
        return;

    ioSettings.saveMediaFolder (folder.getFullPathName());
    showMessage (juce::MessageBoxIconType::InfoIcon, "Success",
                 "Default media folder set to:\n" + folder.getFileName());
}

juce::String PlaylistComponent::createPlaylistText (const std::vector<PlaylistItem>& items)
{
    // JUCE's multi-line JSON layout, with numbers of at most 15 decimal places.
    if (items.empty())
        return "{\n  \"tracks\": []\n}";

    juce::String text ("{\n  \"tracks\": [\n");

    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto& item = items[i];
        // JSON::toString adds the quotes and escapes, so a quote or backslash in a path or title
        // keeps the JSON valid. Of two entries, i = 0 ends with "}," and i = 1 with "}".
        text << "    {\n"
             << "      \"path\": " << juce::JSON::toString (item.path) << ",\n"
             << "      \"title\": " << juce::JSON::toString (item.title) << ",\n"
             << "      \"vol\": " << JsonText::number ((double) item.volume) << ",\n"
             << "      \"pitch\": " << juce::String (item.pitch) << ",\n"
             << "      \"speed\": " << JsonText::number ((double) item.speed) << ",\n"
             << "      \"delay\": " << juce::String (item.delay) << ",\n"
             << "      \"xfade\": " << (item.xfade ? "true" : "false") << "\n"
             << (i + 1 < items.size() ? "    },\n" : "    }\n");
    }

    return text << "  ]\n}";
}

void PlaylistComponent::playlistSaveChosen (const juce::File& chosen)
{
    if (chosen == juce::File())
        return;

    const auto file = chosen.hasFileExtension ("json") ? chosen : chosen.withFileExtension ("json");

    // Written as UTF-8 without a byte order mark, with the text's "\n" line ends turned into
    // "\r\n".
    if (file.replaceWithText (createPlaylistText (playlist), false, false, "\r\n"))
        showMessage (juce::MessageBoxIconType::InfoIcon, "Success", "Playlist saved successfully!");
    else
        showMessage (juce::MessageBoxIconType::WarningIcon, "Error", "Could not write to file.");
}

void PlaylistComponent::playlistLoadChosen (const juce::File& file)
{
    if (! file.existsAsFile())
        return;

    // Tracks go into a local list first, so a file that fails leaves the current playlist as it
    // was. `result` starts as notAPlaylist, which sends an unreadable file down the same error
    // path as one that does not parse.
    std::vector<PlaylistItem> read;
    int missing = 0;
    auto result = PlaylistFileReader::Result::notAPlaylist;

    // A FIFO, a device behind a link or a file past the limit is never read.
    juce::String text;

    if (BoundedFileRead::readText (file, maxPlaylistFileBytes, text))
        result = PlaylistFileReader::read (text, read, missing);

    if (result == PlaylistFileReader::Result::notAPlaylist)
    {
        showMessage (juce::MessageBoxIconType::WarningIcon, "Error", "Failed to parse playlist file.");
        return;
    }

    if (result == PlaylistFileReader::Result::noTracks)
        return;

    // The old list is dropped only here, after both unsuccessful results have returned.
    clearPlaylist();

    for (auto& item : read)
        playlist.push_back (std::move (item));

    rebuildList();

    if (! playlist.empty())
        selectTrack (0);

    if (missing > 0)
        showMessage (juce::MessageBoxIconType::WarningIcon, "Missing Files",
                     juce::String (missing) + " track(s) were skipped because the media file was not found on this computer.");
}
