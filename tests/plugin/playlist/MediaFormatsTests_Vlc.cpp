/*
 * Tests media names at two levels. A plain test runs a table of paths through
 * MediaFormats::isSupported and compares the pattern string letter by letter; a fixture test then
 * hands a real folder and a single file to a playlist view and reads back the items and message
 * boxes.
 */
#include "MediaFormats.h"
#include "PlaylistTestSupport.h"

// The vlc form's media names: 18 patterns; Matroska, WebM, AVI, MPEG and Windows Media
// in, aifc and caf out; the chooser filter, the name test and the folder scan agree.

TEST (MediaFormats, NameDecides)
{
    struct Case { const char* name; bool supported; };

    for (auto c : { Case { "/m/a.mkv", true }, Case { "/m/a.webm", true }, Case { "/m/a.avi", true },
                    Case { "/m/a.wmv", true }, Case { "/m/a.wma", true }, Case { "/m/a.mpg", true },
                    Case { "/m/a.mpeg", true }, Case { "/m/a.aifc", false }, Case { "/m/a.caf", false },
                    Case { "/m/CLIP.MKV", true }, Case { "/m/Song.Mp3", true }, Case { "/m/clip.mkv.txt", false },
                    Case { "/m/a.mov", true }, Case { "/m/a.m4v", true }, Case { "/m/mkv", false } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (MediaFormats::isSupported (juce::File (c.name)), c.supported);
    }

    EXPECT_STREQ (MediaFormats::filePatterns,
                  "*.mp3;*.wav;*.aif;*.aiff;*.flac;*.ogg;*.m4a;*.aac;*.wma;*.mp4;*.m4v;*.avi;*.mov;*.mkv;*.webm;*.mpg;*.mpeg;*.wmv");
    EXPECT_EQ (juce::StringArray::fromTokens (MediaFormats::filePatterns, ";", {}).size(), 18);
}

class MediaFormatsDrop : public PlaylistTest
{
protected:
    void SetUp() override
    {
        openView();
        connectEngine();
    }
};

TEST_F (MediaFormatsDrop, FolderGivesItsVideoFilesAtEveryDepthSortedAndSkipsCafQuietly)
{
    const auto folder = root.getChildFile ("v");
    makeFile ("v/b.mkv");
    makeFile ("v/A.WMV");
    makeFile ("v/deep/er/c.mkv");
    makeFile ("v/Deep/x.wmv");
    // This file and the .aifc below match no pattern, so four of the six files are expected.
    makeFile ("v/loop.caf");
    makeFile ("v/deep/old.aifc");

    view->addFiles ({ folder });

    juce::StringArray paths;

    // Dropping everything up to and including the folder's path leaves names such as
    // deep/er/c.mkv, free of the test's root.
    for (auto& i : items())
        paths.add (i.path.fromFirstOccurrenceOf (folder.getFullPathName() + "/", false, false));

    // Without case, deep/er and Deep/x are equal up to the slash, and 'e' before 'x' decides. A
    // case-sensitive sort would put Deep/x.wmv ahead of b.mkv.
    EXPECT_EQ (paths, juce::StringArray ({ "A.WMV", "b.mkv", "deep/er/c.mkv", "Deep/x.wmv" }))
        << "sorted by full path ignoring case";
    EXPECT_TRUE (boxes.empty()) << "files inside a folder are never reported";

    // A dropped .caf file (not a folder) is reported.
    view->addFiles ({ makeFile ("single/one.caf") });
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].text, "These files are not a supported media type:\n\none.caf");
}
