/*
 * Builds small file trees under the test's root and feeds them to the playlist, either through the
 * view's addFiles or straight to PlaylistComponent::findMediaFiles. Results are read from the item
 * list, the captured message boxes and the command types that takeTypes hands out. Since takeTypes
 * also empties its record, tests call it once before the step under test to drop what the setup
 * sent. The link and special-file tests need a system with symbolic links, FIFOs and /dev/zero.
 */
#include "MediaFormats.h"
#include "PlaylistTestSupport.h"
#include "HostileFiles.h"

// Adding files and folders, which names count as media, the folder scan and its
// messages, and the default media folder.

namespace
{
    juce::StringArray titlesOf (const std::vector<PlaylistItem>& items)
    {
        juce::StringArray t;

        for (auto& i : items)
            t.add (i.title);

        return t;
    }

    // Takes whole juce::String values, for expected lists whose entries are joined at run time,
    // such as m + "/a.wav".
    juce::StringArray strings (std::initializer_list<juce::String> list)
    {
        juce::StringArray a;

        for (auto& s : list)
            a.add (s);

        return a;
    }
}

class MediaImportTest : public PlaylistTest
{
protected:
    void SetUp() override
    {
        openView();
        connectEngine();
    }
};

TEST_F (MediaImportTest, MixedDropKeepsInputOrderAndSortsFolders)
{
    const auto b = makeFile ("in/B.mp3");
    const auto folder = root.getChildFile ("m");
    makeFile ("m/sub/c.ogg");
    makeFile ("m/B.mp3");
    makeFile ("m/a.wav");
    makeFile ("m/notes.txt");
    makeFile ("m/.hidden.flac");
    makeFile ("m/Sub2/deeper/x.M4A");
    const auto txt = makeFile ("in/a.txt");

    view->addFiles ({ b, folder, txt });

    juce::StringArray paths;

    for (auto& i : items())
        paths.add (i.path);

    const auto m = folder.getFullPathName();
    // B.mp3 stays first because it was passed first; sorting applies only within the folder's own
    // files. There sub/c.ogg comes before Sub2/deeper/x.M4A because '/' sorts before '2'.
    EXPECT_EQ (paths, strings ({ b.getFullPathName(), m + "/.hidden.flac", m + "/a.wav", m + "/B.mp3",
                                           m + "/sub/c.ogg", m + "/Sub2/deeper/x.M4A" }));
    // A title is the file name without its last extension, so .hidden.flac becomes ".hidden".
    EXPECT_EQ (titlesOf (items()), juce::StringArray ({ "B", ".hidden", "a", "B", "c", "x" }));
    EXPECT_EQ (items()[0].volume, 1.0f);
    EXPECT_EQ (items()[0].speed, 1.0f);
    EXPECT_EQ (view->banners.size(), 6);

    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (boxes[0].title, "Unsupported Files");
    // notes.txt was rejected too, but it came from the folder scan; only a file passed by itself
    // is named.
    EXPECT_EQ (boxes[0].text, "These files are not a supported media type:\n\na.txt");

    // The first track became current (loaded, not played).
    EXPECT_EQ (view->selectedIndex, 0);
    EXPECT_EQ (takeTypes(), juce::StringArray ({ "load" }));

    // Adding to a non-empty playlist keeps the current track; duplicates are added.
    view->selectTrack (2);
    // Drops whatever selectTrack (2) sent, so the check below sees only what addFiles causes.
    takeTypes();
    view->addFiles ({ b });
    EXPECT_EQ (items().size(), 7u);
    EXPECT_EQ (view->selectedIndex, 2);
    EXPECT_TRUE (takeTypes().isEmpty());
}

TEST_F (MediaImportTest, RejectedNamesListAtMostTen)
{
    // Ten is the last count listed in full; twelve shows f0 to f9 and then "... and 2 more".
    for (int n : { 10, 12 })
    {
        SCOPED_TRACE (n);
        // Each round asserts exactly one box, so the one from the round before has to go.
        boxes.clear();
        juce::Array<juce::File> files;
        juce::StringArray names;

        for (int i = 0; i < n; ++i)
        {
            files.add (makeFile ("rej/f" + juce::String (i) + ".doc"));

            if (i < 10)
                names.add ("f" + juce::String (i) + ".doc");
        }

        view->addFiles (files);
        ASSERT_EQ (boxes.size(), 1u);
        auto expected = "These files are not a supported media type:\n\n" + names.joinIntoString ("\n");

        if (n == 12)
            expected << "\n... and 2 more";

        EXPECT_EQ (boxes[0].text, expected);
        EXPECT_TRUE (items().empty());
    }
}

TEST_F (MediaImportTest, FolderWithoutMediaAddsAndReportsNothing)
{
    makeFile ("empty/readme.txt");
    root.getChildFile ("empty/inner").createDirectory();
    // With a track already present, an unwanted rebuild, reload or selection would leave a trace
    // to check.
    addTracks (1);
    takeTypes();
    // A rebuild puts new banner objects in the list, so finding the same pointer afterwards shows
    // that none took place.
    auto* banner = view->banners[0];
    view->addFiles ({ root.getChildFile ("empty") });
    view->addFiles ({});

    EXPECT_EQ (items().size(), 1u);
    EXPECT_TRUE (boxes.empty());
    EXPECT_EQ (view->banners[0], banner);   // not even rebuilt
    EXPECT_TRUE (takeTypes().isEmpty());
}

TEST_F (MediaImportTest, SortIgnoresCaseAcrossDepths)
{
    makeFile ("s/b/z.wav");
    makeFile ("s/B.wav");
    makeFile ("s/a/Y.wav");
    makeFile ("s/A.wav");
    makeFile ("s/c.wav");

    const auto found = PlaylistComponent::findMediaFiles (root.getChildFile ("s"));
    juce::StringArray rel;

    for (auto& f : found)
        rel.add (f.getRelativePathFrom (root.getChildFile ("s")));

    // "/" sorts before letters, so a folder's files follow the same-named file only
    // where the comparison says so: A.wav < a/Y.wav ('.' < '/'), B.wav < b/z.wav.
    EXPECT_EQ (rel, juce::StringArray ({ "A.wav", "a/Y.wav", "B.wav", "b/z.wav", "c.wav" }));
}

TEST_F (MediaImportTest, SymbolicLinksAreFollowedAndEachFolderEnteredOnce)
{
    makeFile ("lib/one.wav");
    makeFile ("lib/sub/two.wav");
    makeFile ("elsewhere/three.wav");
    const auto lib = root.getChildFile ("lib");

    // A loop back up, a loop onto itself, a second way into the same folder, a link
    // to a folder outside, a link to a file, and a dangling link.
    ASSERT_TRUE (lib.createSymbolicLink (lib.getChildFile ("sub/up"), true));
    ASSERT_TRUE (lib.getChildFile ("sub").createSymbolicLink (lib.getChildFile ("sub/self"), true));
    ASSERT_TRUE (lib.getChildFile ("sub").createSymbolicLink (lib.getChildFile ("again"), true));
    ASSERT_TRUE (root.getChildFile ("elsewhere").createSymbolicLink (lib.getChildFile ("out"), true));
    ASSERT_TRUE (root.getChildFile ("elsewhere/three.wav").createSymbolicLink (lib.getChildFile ("linked.wav"), true));
    // gone.wav is never created: the link has a media name but leads nowhere, and must not be
    // listed.
    ASSERT_TRUE (root.getChildFile ("gone.wav").createSymbolicLink (lib.getChildFile ("dangling.wav"), true));

    // A relative link back to the top, as users often make them.
    ASSERT_TRUE (juce::File::createSymbolicLink (lib.getChildFile ("sub/top"), "..", true));

    const auto found = PlaylistComponent::findMediaFiles (lib);
    juce::StringArray names;

    for (auto& f : found)
        names.add (f.getFileName());

    // Names are compared instead of paths because two.wav can be reached through sub or through
    // again, and the test does not fix which.
    names.sort (true);
    // The once-only rule is for folders: two.wav appears once despite its two ways in, while
    // linked.wav and three.wav both count although they are the same file.
    EXPECT_EQ (names, juce::StringArray ({ "linked.wav", "one.wav", "three.wav", "two.wav" }));
}

TEST_F (MediaImportTest, FolderScanTakesOnlyRegularFiles)
{
    makeFile ("lib/real.wav");
    const auto lib = root.getChildFile ("lib");
    // Every entry here has a media extension, so only a look at the file's type can drop the wrong
    // ones. Opening a FIFO can wait for a writer, and /dev/zero never ends.
    ASSERT_TRUE (HostileFiles::makeFifo (lib.getChildFile ("fifo.wav")));
    ASSERT_TRUE (HostileFiles::makeLink (lib.getChildFile ("zero.wav"), "/dev/zero"));
    ASSERT_TRUE (HostileFiles::makeLink (lib.getChildFile ("fifo-link.mp3"), lib.getChildFile ("fifo.wav").getFullPathName()));
    ASSERT_TRUE (HostileFiles::makeLink (lib.getChildFile ("real-link.wav"), lib.getChildFile ("real.wav").getFullPathName()));

    juce::StringArray names;

    for (auto& f : PlaylistComponent::findMediaFiles (lib))
        names.add (f.getFileName());

    // The type is judged after following the link, which keeps real-link.wav. The scan's own order
    // is checked here: '-' sorts before '.'.
    EXPECT_EQ (names, juce::StringArray ({ "real-link.wav", "real.wav" }));
}

TEST_F (MediaImportTest, DefaultFolderIsStoredAndConfirmed)
{
    const auto folder = root.getChildFile ("My Music");
    folder.createDirectory();

    view->defaultFolderChosen (juce::File());              // cancelled
    view->defaultFolderChosen (makeFile ("plain.wav"));    // not a folder
    EXPECT_TRUE (boxes.empty());

    view->defaultFolderChosen (folder);
    EXPECT_EQ (processor->ioSettings.mediaFolder, folder.getFullPathName());
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].icon, juce::MessageBoxIconType::InfoIcon);
    EXPECT_EQ (boxes[0].title, "Success");
    // The message shows just the folder's name, while the setting holds its full path.
    EXPECT_EQ (boxes[0].text, "Default media folder set to:\nMy Music");

    // Written to the settings file at once.
    IOSettingsManager reread;
    // A second manager reads the file itself, so a value kept only in the processor's memory would
    // not pass.
    reread.loadSettings();
    EXPECT_EQ (reread.mediaFolder, folder.getFullPathName());
}
