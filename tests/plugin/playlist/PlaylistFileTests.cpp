/*
 * Drives the playlist view's save and load handlers with files chosen in code instead of through a
 * dialog, and checks the written bytes, the resulting items, the message boxes and the commands
 * sent. A successful load replaces the whole list and selects its first track; a refused one must
 * leave the items as they were. Tests therefore either start from tracks of their own or copy the
 * list beforehand. Captured boxes pile up across steps, so they are cleared before a step whose
 * messages are counted.
 */
#include "PlaylistTestSupport.h"
#include "HostileFiles.h"

// Saving and loading playlist files, byte for byte, and every kind of bad input.

class PlaylistFileTest : public PlaylistTest
{
protected:
    void SetUp() override
    {
        openView();
        connectEngine();
    }

    juce::File writePlaylist (const juce::String& name, const juce::String& json)
    {
        return makeFile ("lists/" + name, json);
    }

    // Adds the quotes but escapes nothing, so it suits only paths without quotes or backslashes.
    juce::String quoted (const juce::File& f) { return "\"" + f.getFullPathName() + "\""; }
};

TEST_F (PlaylistFileTest, SavedTextByteForByte)
{
    const auto a = makeFile ("media/a.wav");
    // The quotes in the name force the writer to escape them in the path; the title stays empty to
    // show that it is written as it is.
    const auto b = makeFile ("media/b \"q\".mp3");
    items().push_back ({ a.getFullPathName(), "Intro", 1.0f, -3, 0.1f, 5, false });
    // The last two values are xfade and controlsVisible. Both start as true here: the first must
    // come out false in the text, and the second has no key in the file at all.
    items().push_back ({ b.getFullPathName(), "", 0.5f, 0, 2.1f, 0, true, true });
    view->rebuildList();   // as the editor shows it: cross-fade cleared

    view->playlistSaveChosen (root.getChildFile ("Live"));
    const auto saved = root.getChildFile ("Live.json");
    ASSERT_TRUE (saved.existsAsFile());

    // Speeds are floats widened to double and written with 15 decimals: 0.1f becomes
    // 0.100000001490116, which gives 0.1f again when read as a float. A whole volume keeps its
    // ".0". Lines end in CR LF, with none after the last brace.
    const juce::String expected =
        "{\r\n"
        "  \"tracks\": [\r\n"
        "    {\r\n"
        "      \"path\": \"" + a.getFullPathName() + "\",\r\n"
        "      \"title\": \"Intro\",\r\n"
        "      \"vol\": 1.0,\r\n"
        "      \"pitch\": -3,\r\n"
        "      \"speed\": 0.100000001490116,\r\n"
        "      \"delay\": 5,\r\n"
        "      \"xfade\": false\r\n"
        "    },\r\n"
        "    {\r\n"
        "      \"path\": \"" + b.getFullPathName().replace ("\"", "\\\"") + "\",\r\n"
        "      \"title\": \"\",\r\n"
        "      \"vol\": 0.5,\r\n"
        "      \"pitch\": 0,\r\n"
        "      \"speed\": 2.099999904632568,\r\n"
        "      \"delay\": 0,\r\n"
        "      \"xfade\": false\r\n"
        "    }\r\n"
        "  ]\r\n"
        "}";

    juce::MemoryBlock bytes;
    // Loaded as raw data because reading it as a string would strip a byte-order mark before it
    // could be noticed.
    ASSERT_TRUE (saved.loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), expected);
    EXPECT_NE ((unsigned char) bytes[0], 0xef);   // no byte-order mark
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].icon, juce::MessageBoxIconType::InfoIcon);
    EXPECT_EQ (boxes[0].title, "Success");
    EXPECT_EQ (boxes[0].text, "Playlist saved successfully!");

    // And back: the same entries, collapsed, the float speed exact.
    const auto before = items();
    // Emptying the list first makes sure that the entries checked below come from the file. The
    // copy in before is not affected.
    view->clearPlaylist();
    boxes.clear();
    view->playlistLoadChosen (saved);
    ASSERT_EQ (items().size(), 2u);
    // Only the first entry can be compared whole. The second was expanded when saved and comes
    // back collapsed, so its fields are checked one at a time.
    EXPECT_EQ (items()[0], before[0]);
    EXPECT_EQ (items()[0].speed, 0.1f);
    EXPECT_EQ (items()[1].title, "");
    EXPECT_FALSE (items()[1].controlsVisible);
    EXPECT_TRUE (boxes.empty());
    EXPECT_EQ (view->selectedIndex, 0);
}

TEST_F (PlaylistFileTest, SaveNamesTheFileDotJson)
{
    struct Case { const char* chosen; const char* written; };

    root.getChildFile ("names").createDirectory();

    // A missing extension is added, .json is accepted in any case and left as typed, and any other
    // extension is replaced, so Set.old becomes Set.json.
    for (auto c : { Case { "Live", "Live.json" }, Case { "Live.JSON", "Live.JSON" }, Case { "Set.old", "Set.json" } })
    {
        SCOPED_TRACE (c.chosen);
        view->playlistSaveChosen (root.getChildFile ("names").getChildFile (c.chosen));
        EXPECT_TRUE (root.getChildFile ("names").getChildFile (c.written).existsAsFile());
    }

    EXPECT_FALSE (root.getChildFile ("names/Set.old").exists());
    EXPECT_FALSE (root.getChildFile ("names/Live.JSON.json").exists());

    boxes.clear();
    view->playlistSaveChosen (juce::File());   // cancelled
    EXPECT_TRUE (boxes.empty());

    // The parent folders do not exist and saving does not create them, so the write fails and must
    // be reported.
    view->playlistSaveChosen (root.getChildFile ("no/such/folder/x.json"));
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (boxes[0].title, "Error");
    EXPECT_EQ (boxes[0].text, "Could not write to file.");
}

TEST_F (PlaylistFileTest, EmptyPlaylistRoundTrip)
{
    view->playlistSaveChosen (root.getChildFile ("empty.json"));
    EXPECT_EQ (root.getChildFile ("empty.json").loadFileAsString(), "{\r\n  \"tracks\": []\r\n}");

    // Tracks are needed here so that loading the empty file has something to remove and a loaded
    // track to unload.
    addTracks (2);
    takeTypes();
    boxes.clear();
    view->playlistLoadChosen (root.getChildFile ("empty.json"));
    EXPECT_TRUE (items().empty());
    EXPECT_EQ (view->selectedIndex, -1);
    EXPECT_TRUE (boxes.empty());
    EXPECT_EQ (takeTypes(), juce::StringArray ({ "unload" }));
}

TEST_F (PlaylistFileTest, LoadReadsEachKeyAsTheFormatSays)
{
    const auto a = makeFile ("media/Alpha.wav");
    const auto b = makeFile ("media/beta.ogg");
    // Between them the entries cover missing keys, values out of range, wrong types, and numbers
    // too large for int, float or double. The unknown key "extra" must be passed over.
    const auto file = writePlaylist ("keys.json",
        "{ \"tracks\": ["
        "  { \"path\": " + quoted (a) + ", \"speed\": 5, \"xfade\": true, \"extra\": [1, 2] },"
        "  { \"path\": " + quoted (b) + ", \"title\": \"\", \"speed\": 0, \"vol\": 0.25, \"pitch\": 30, \"delay\": -4 },"
        "  { \"path\": " + quoted (a) + ", \"title\": 42, \"vol\": \"abc\", \"pitch\": 1e30, \"delay\": \"7\" },"
        "  { \"path\": " + quoted (a) + ", \"vol\": 1e999, \"speed\": \"1.5\", \"pitch\": -3.9 },"
        "  { \"path\": " + quoted (a) + ", \"vol\": -1e39, \"speed\": 1e300, \"delay\": 1e12 }"
        "] }");

    view->playlistLoadChosen (file);
    ASSERT_EQ (items().size(), 5u);

    // A missing title falls back to the file name without extension; the other missing keys take
    // volume 1, pitch 0 and delay 0. Speed 5 is cut to the top limit of 2.1.
    EXPECT_EQ (items()[0].title, "Alpha");
    EXPECT_EQ (items()[0].speed, 2.1f);
    EXPECT_EQ (items()[0].volume, 1.0f);
    EXPECT_EQ (items()[0].pitch, 0);
    EXPECT_EQ (items()[0].delay, 0);
    EXPECT_FALSE (items()[0].xfade);   // read as true, cleared when its banner was built

    // An empty title is a title and is kept; only a missing key brings in the file name.
    EXPECT_EQ (items()[1].title, "");
    EXPECT_EQ (items()[1].speed, 0.1f);
    EXPECT_EQ (items()[1].volume, 0.25f);
    // Pitch and delay get no range limit on loading: 30 and -4 come back as written.
    EXPECT_EQ (items()[1].pitch, 30);
    EXPECT_EQ (items()[1].delay, -4);

    // Wrong types are converted, not refused: the number 42 becomes text, "abc" counts as 0 and
    // "7" as 7. A pitch of 1e30 stops at the largest int instead of overflowing.
    EXPECT_EQ (items()[2].title, "42");
    EXPECT_EQ (items()[2].volume, 0.0f);
    EXPECT_EQ (items()[2].pitch, std::numeric_limits<int>::max());
    EXPECT_EQ (items()[2].delay, 7);

    EXPECT_EQ (items()[3].volume, 1.0f);   // not a finite number: as if missing
    EXPECT_EQ (items()[3].speed, 1.5f);
    // The fraction is cut towards zero, so -3.9 gives -3 and not -4.
    EXPECT_EQ (items()[3].pitch, -3);

    EXPECT_EQ (items()[4].volume, 0.0f);   // negative: the slider's lowest gain
    EXPECT_EQ (items()[4].speed, 2.1f);
    // 1e12 fits a double but not an int, so it stops at the largest int. Likewise -1e39 and 1e300
    // above are finite doubles beyond float's range, and get the nearest limit, not the default.
    EXPECT_EQ (items()[4].delay, std::numeric_limits<int>::max());

    EXPECT_TRUE (boxes.empty());
    EXPECT_EQ (view->selectedIndex, 0);
    EXPECT_EQ (view->banners.size(), 5);
}

TEST_F (PlaylistFileTest, VolumeIsKeptInsideTheRangeTheSliderSets)
{
    const auto a = makeFile ("media/a.wav");
    // The upper limit comes from the slider's own conversion, so the file format and the slider
    // cannot drift apart unnoticed.
    const float top = TrackBannerComponent::sliderToGain (2.0f);
    EXPECT_EQ (PlaylistItem::maxVolume(), top);

    struct Case { const char* vol; float expected; };
    // 12.5 is kept and 12.6 is cut, which places top between the two. 1e300 is still a finite
    // double and is limited, whereas 1e999 overflows to infinity and takes the default of 1.
    const Case cases[] = {
        { "3e38", top }, { "1e6", top }, { "1e300", top }, { "12.6", top },
        { "-1", 0.0f }, { "-3e38", 0.0f }, { "-1e300", 0.0f },
        { "1e999", 1.0f }, { "-1e999", 1.0f },   // no finite number: as if missing
        { "0.05", 0.05f }, { "0.7", 0.7f }, { "12.5", 12.5f }, { "0", 0.0f },
    };

    for (const auto& c : cases)
    {
        // The volume text is inserted without quotes, so the parser sees a JSON number exactly as
        // spelled in the table.
        const auto file = writePlaylist ("vol.json", "{ \"tracks\": [ { \"path\": " + quoted (a) + ", \"vol\": " + c.vol + " } ] }");
        view->playlistLoadChosen (file);
        ASSERT_EQ (items().size(), 1u) << c.vol;
        EXPECT_EQ (items()[0].volume, c.expected) << c.vol;
        // Loading selects the first track, so the limited volume must also have reached the
        // engine, not just the item.
        EXPECT_EQ (engine().currentVolume, c.expected) << c.vol;
    }
}

TEST_F (PlaylistFileTest, MissingAndForeignFilesAreCountedNonObjectsAreNot)
{
    const auto here = makeFile ("media/here.wav");
    // Two objects name files that are not here, which gives the count of 2. The number, the
    // string, the null and the inner array are not objects: they are skipped uncounted, even
    // though the array holds a usable track.
    const auto file = writePlaylist ("other-machine.json",
        "{ \"tracks\": ["
        "  { \"path\": \"/Users/someone/Music/gone.mp3\", \"title\": \"Gone\" },"
        "  5, \"text\", null, [ { \"path\": " + quoted (here) + " } ],"
        "  { \"path\": \"C:\\\\Music\\\\song.mp3\" },"
        "  { \"path\": " + quoted (here) + " }"
        "] }");

    addTracks (1);
    view->playlistLoadChosen (file);
    ASSERT_EQ (items().size(), 1u);
    EXPECT_EQ (items()[0].path, here.getFullPathName());
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (boxes[0].title, "Missing Files");
    EXPECT_EQ (boxes[0].text, "2 track(s) were skipped because the media file was not found on this computer.");

    // Relative paths, folders, empty and missing paths, wrong types: all counted as missing.
    boxes.clear();
    // Six objects, none with an absolute path to an existing file: root exists but is a folder,
    // and media/here.wav exists but is given as a relative path.
    view->playlistLoadChosen (writePlaylist ("odd.json",
        "{ \"tracks\": [ { \"path\": \"media/here.wav\" }, { \"path\": " + quoted (root) + " },"
        " { \"path\": \"\" }, { \"title\": \"no path\" }, { \"path\": 12 }, { \"path\": { \"a\": 1 } } ] }"));
    // The file is still a valid playlist, so it replaces the old list even though no track is
    // left.
    EXPECT_TRUE (items().empty());
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].text, "6 track(s) were skipped because the media file was not found on this computer.");
}

TEST_F (PlaylistFileTest, FilesThatAreNotPlaylistsLeaveThePlaylistAlone)
{
    addTracks (2);
    const auto before = items();

    // failureBox separates two outcomes: text that does not parse to an object is reported, while
    // an object without an array under "tracks" is ignored silently. Neither touches the list.
    struct Case { const char* name; juce::String json; bool failureBox; };
    const Case cases[] = {
        { "array.json", "[ { \"tracks\": [] } ]", true },
        { "number.json", "42", true },
        { "broken.json", "{ \"tracks\": [ { \"path\": ", true },
        { "empty.json", "", true },
        { "no-tracks.json", "{ \"songs\": [] }", false },
        { "tracks-object.json", "{ \"tracks\": { \"path\": \"/x.wav\" } }", false },
        { "tracks-string.json", "{ \"tracks\": \"none\" }", false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        boxes.clear();
        takeTypes();
        view->playlistLoadChosen (writePlaylist (c.name, c.json));
        EXPECT_EQ (items(), before);
        // No command may go out either: a list that was cleared and refilled could look the same
        // but would disturb the loaded track.
        EXPECT_TRUE (takeTypes().isEmpty());

        if (c.failureBox)
        {
            ASSERT_EQ (boxes.size(), 1u);
            EXPECT_EQ (boxes[0].icon, juce::MessageBoxIconType::WarningIcon);
            EXPECT_EQ (boxes[0].title, "Error");
            EXPECT_EQ (boxes[0].text, "Failed to parse playlist file.");
        }
        else
        {
            EXPECT_TRUE (boxes.empty());
        }
    }

    // Bytes that are no text at all.
    {
        boxes.clear();
        const auto binary = root.getChildFile ("lists/binary.json");
        const unsigned char bytes[] = { 0x01, 0x02, 0xff, 0xfe, 0x00, 0x7b, 0x80 };
        // The length is passed explicitly, so the zero byte inside the array is written like the
        // others and does not end the data.
        ASSERT_TRUE (binary.replaceWithData (bytes, sizeof (bytes)));
        view->playlistLoadChosen (binary);
        EXPECT_EQ (items(), before);
        ASSERT_EQ (boxes.size(), 1u);
        EXPECT_EQ (boxes[0].text, "Failed to parse playlist file.");
    }

    // Cancelled, or not a file: nothing at all.
    boxes.clear();
    // None of the three is an existing file: an empty File, a folder and a name that was never
    // created.
    view->playlistLoadChosen (juce::File());
    view->playlistLoadChosen (root);
    view->playlistLoadChosen (root.getChildFile ("missing.json"));
    EXPECT_TRUE (boxes.empty());
    EXPECT_EQ (items(), before);
}

TEST_F (PlaylistFileTest, FifosAndDevicesFailAtOnceWithTheUsualMessage)
{
    addTracks (2);
    const auto before = items();
    const auto here = makeFile ("media/here.wav");
    const auto good = "{ \"tracks\": [ { \"path\": " + quoted (here) + " } ] }";

    const auto lists = root.getChildFile ("lists");
    ASSERT_TRUE (lists.createDirectory());
    const auto fifo = lists.getChildFile ("fifo.json");
    ASSERT_TRUE (HostileFiles::makeFifo (fifo));

    // Whoever blocks on the FIFO gets a good playlist: a load that waited would take it.
    HostileFiles::FifoFeeder feeder (fifo, good);

    struct Case { const char* name; juce::String target; };
    // An empty target marks the FIFO itself, which already exists; the other rows become links
    // with a .json name.
    const Case cases[] = { { "fifo.json", {} },
                           { "fifo-link.json", fifo.getFullPathName() },
                           { "zero.json", "/dev/zero" },
                           { "urandom.json", "/dev/urandom" } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = lists.getChildFile (c.name);

        if (c.target.isNotEmpty())
        {
            ASSERT_TRUE (HostileFiles::makeLink (file, c.target));
        }

        boxes.clear();
        view->playlistLoadChosen (file);

        // The feeder's text names one other track, so a load that had read it would have replaced
        // these two.
        EXPECT_EQ (items(), before);
        ASSERT_EQ (boxes.size(), 1u);
        EXPECT_EQ (boxes[0].title, "Error");
        EXPECT_EQ (boxes[0].text, "Failed to parse playlist file.");
    }

    // A link to a good regular playlist is read as the playlist itself.
    const auto real = writePlaylist ("real.json", good);
    const auto link = lists.getChildFile ("real-link.json");
    // What counts is the file at the end of the link, not the fact that it is a link.
    ASSERT_TRUE (HostileFiles::makeLink (link, real.getFullPathName()));
    boxes.clear();
    view->playlistLoadChosen (link);
    EXPECT_TRUE (boxes.empty());
    ASSERT_EQ (items().size(), 1u);
    EXPECT_EQ (items()[0].path, here.getFullPathName());
}

TEST_F (PlaylistFileTest, HugeAndDeeplyNestedFilesAreRefusedWithoutCrashing)
{
    addTracks (1);
    const auto before = items();
    const auto here = makeFile ("media/here.wav");

    // Nesting far beyond what a parser's recursion survives, inside an otherwise good file.
    const int depth = 200000;
    juce::String deep;
    // Each level takes an opening and a closing bracket, hence depth * 2; the 200 covers the text
    // around them and saves repeated growing of the string.
    deep.preallocateBytes ((size_t) depth * 2 + 200);
    // The track itself is good, so only the nesting under "x" can be the reason for a refusal.
    deep << "{ \"tracks\": [ { \"path\": " << quoted (here) << " } ], \"x\": ";
    deep << juce::String::repeatedString ("[", depth) << juce::String::repeatedString ("]", depth) << " }";

    // Brackets inside strings do not count as nesting.
    const auto bracketsInStrings = "{ \"tracks\": [ { \"path\": " + quoted (here) + ", \"title\": \""
                                   + juce::String::repeatedString ("[{", 500) + "\\\"\" } ] }";

    // Larger than any playlist: refused before it is read.
    const auto huge = root.getChildFile ("lists/huge.json");
    huge.getParentDirectory().createDirectory();
    {
        juce::FileOutputStream out (huge);
        ASSERT_TRUE (out.openedOk());
        out << "{ \"tracks\": [";
        // One chunk is 1 MiB of spaces, which JSON allows between tokens. Seventeen of them make a
        // valid but empty playlist of just over 17 MiB, leaving size as the only ground for
        // refusing it.
        const juce::String chunk = juce::String::repeatedString (" ", 1 << 20);

        for (int i = 0; i < 17; ++i)
            out << chunk;

        out << "] }";
    }
    // The stream was closed at the end of its block, so all its bytes are on disk by now. This
    // also stops the test if the limit is ever raised above the file's size.
    ASSERT_GT (huge.getSize(), PlaylistComponent::maxPlaylistFileBytes);

    boxes.clear();
    view->playlistLoadChosen (huge);
    EXPECT_EQ (items(), before);
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].text, "Failed to parse playlist file.");

    boxes.clear();
    view->playlistLoadChosen (writePlaylist ("deep.json", deep));
    EXPECT_EQ (items(), before);
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].text, "Failed to parse playlist file.");

    boxes.clear();
    view->playlistLoadChosen (writePlaylist ("strings.json", bracketsInStrings));
    // The title holds 1000 opening brackets and ends in an escaped quote, so a nesting count has
    // to track both strings and escapes to let this file through.
    ASSERT_EQ (items().size(), 1u);
    EXPECT_TRUE (items()[0].title.startsWith ("[{[{"));
    EXPECT_TRUE (boxes.empty());

    // Nesting up to the limit is still read.
    const int allowed = PlaylistComponent::maxPlaylistNesting - 3;
    // The outer object, the "tracks" array and the track object already use three levels, so
    // allowed more brackets reach the limit exactly.
    const auto nested = "{ \"tracks\": [ { \"path\": " + quoted (here) + ", \"x\": "
                        + juce::String::repeatedString ("[", allowed) + juce::String::repeatedString ("]", allowed) + " } ] }";
    view->playlistLoadChosen (writePlaylist ("nested.json", nested));
    EXPECT_EQ (items().size(), 1u);
    EXPECT_TRUE (boxes.empty());
}
