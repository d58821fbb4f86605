// The settings file: defaults, what a load takes from a file, and the written form.

#include "PluginTestSupport.h"
#include "IOSettingsManager.h"
#include "HostileFiles.h"

using namespace PluginTest;

namespace
{
    // The path is spelled out here, apart from IOSettingsManager, so DefaultsAndAbsentFile can
    // compare it with getSettingsFile(). The cases put their files, links and FIFOs under this
    // same name.
    juce::File settingsFile()
    {
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                   .getChildFile ("Marovane/plugin_settings.json");
    }

    // Each case starts without a settings file, whatever ran before in this process.
    struct Settings : public ::testing::Test
    {
        void SetUp() override
        {
            // Deleting comes first so that a link or FIFO left under this name cannot reach the
            // next case. The folder must exist before a case can put anything into it.
            settingsFile().deleteFile();
            settingsFile().getParentDirectory().createDirectory();
        }
    };

    // These values differ from the defaults and from everything the test files hold. A member that
    // still has its old value after a load was therefore neither overwritten nor reset to its
    // default.
    void setMembers (IOSettingsManager& s)
    {
        s.mediaFolder = "/old/media";
        s.playlistFolder = "/old/lists";
        s.midiDevice = "Old Keys";
    }
}

TEST_F (Settings, DefaultsAndAbsentFile)
{
    IOSettingsManager settings;
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    // Checked before any load, so these values come from construction alone.
    EXPECT_EQ (settings.mediaFolder, home.getChildFile ("Music").getFullPathName());
    EXPECT_EQ (settings.playlistFolder, home.getChildFile ("Documents").getFullPathName());
    EXPECT_EQ (settings.midiDevice, "");

    EXPECT_EQ (settings.getSettingsFile(), settingsFile());
    EXPECT_TRUE (settingsFile().getParentDirectory().isDirectory()) << "the folder is made on request";
    EXPECT_FALSE (settings.hasExistingSettings());

    const auto notFound = "[INFO] IOSettingsManager: Settings file not found at " + settingsFile().getFullPathName();
    // The log may already hold lines from earlier tests in this process, so the case compares
    // counts before and after instead of expecting a fixed number.
    const int before = countLogLines (notFound);
    EXPECT_FALSE (settings.loadSettings());
    EXPECT_EQ (countLogLines (notFound), before + 1);
    // A load that finds no file returns false and leaves the defaults in place.
    EXPECT_EQ (settings.mediaFolder, home.getChildFile ("Music").getFullPathName());
}

TEST_F (Settings, LoadTakesThePresentKeysAsText)
{
    struct Case { const char* name; const char* json; const char* media; const char* lists; const char* midi; };
    // Keys missing from the file keep the old member, numbers arrive as their text (5 becomes
    // "5"), and the unknown key "x" does no harm. In "all three" the empty midiDevice is present,
    // so it replaces "Old Keys" with "". The order of the keys in the file does not matter.
    const Case cases[] = {
        { "partial",    "{\"mediaFolder\": \"/new/media\"}",                  "/new/media", "/old/lists", "Old Keys" },
        { "number",     "{\"mediaFolder\": 5, \"midiDevice\": 2.5}",          "5",          "/old/lists", "2.5" },
        { "all three",  "{\"midiDevice\": \"\", \"playlistFolder\": \"/l\", \"mediaFolder\": \"/m\", \"x\": 1}", "/m", "/l", "" },
        { "non-ASCII",  "{\"mediaFolder\": \"/m\\u00fcsik/\\\"q\\\"\"}",     "/m\xc3\xbcsik/\"q\"", "/old/lists", "Old Keys" },
    };

    const auto loading = "[INFO] IOSettingsManager: Loading settings from " + settingsFile().getFullPathName();
    const int loadingBefore = countLogLines (loading);
    const int completeBefore = countLogLines ("[INFO] IOSettingsManager: Load Complete.");

    for (const auto& c : cases)
    {
        ASSERT_TRUE (settingsFile().replaceWithText (c.json));
        // A new manager for each case keeps values loaded by one case out of the next.
        IOSettingsManager settings;
        setMembers (settings);

        EXPECT_TRUE (settings.loadSettings()) << c.name;
        EXPECT_EQ (settings.mediaFolder, juce::String::fromUTF8 (c.media)) << c.name;
        EXPECT_EQ (settings.playlistFolder, juce::String::fromUTF8 (c.lists)) << c.name;
        EXPECT_EQ (settings.midiDevice, juce::String::fromUTF8 (c.midi)) << c.name;
    }

    // Four cases, each logging one start and one completion.
    EXPECT_EQ (countLogLines (loading), loadingBefore + 4);
    EXPECT_EQ (countLogLines ("[INFO] IOSettingsManager: Load Complete."), completeBefore + 4);
}

TEST_F (Settings, NonObjectsLeaveEverythingUnchanged)
{
    // An array, plain text, an empty file, an object cut off in the middle, a bare number and a
    // bare string. The last two are valid JSON values, but neither is an object with keys to take.
    const char* contents[] = { "[\"/a\", \"/b\"]", "just some text", "", "{\"mediaFolder\": ", "42", "\"/a\"" };
    const int loadingBefore = countLogLines ("IOSettingsManager: Loading settings from");
    const int completeBefore = countLogLines ("IOSettingsManager: Load Complete.");

    for (auto* text : contents)
    {
        ASSERT_TRUE (settingsFile().replaceWithText (text));
        IOSettingsManager settings;
        setMembers (settings);

        EXPECT_FALSE (settings.loadSettings()) << text;
        EXPECT_EQ (settings.mediaFolder, "/old/media") << text;
        EXPECT_EQ (settings.playlistFolder, "/old/lists") << text;
        EXPECT_EQ (settings.midiDevice, "Old Keys") << text;
    }

    // All six loads log their start, the empty file included, so each is turned down after the
    // file was found and not as a missing one. None of them logs completion.
    EXPECT_EQ (countLogLines ("IOSettingsManager: Loading settings from"), loadingBefore + 6);
    EXPECT_EQ (countLogLines ("IOSettingsManager: Load Complete."), completeBefore);
}

TEST_F (Settings, DeeplyNestedFileIsRefusedWithoutCrashing)
{
    // JUCE's parser recurses once per level: a million levels would overflow the stack.
    const int levels = 1000000;
    // The brackets balance, so the text is well formed and about two million bytes long.
    // mediaFolder stands before the deep part with a usable value; since the member must stay
    // "/old/media", nothing may be taken from a file that is refused as a whole.
    const auto text = "{\"mediaFolder\": \"/new\", \"deep\": " + juce::String::repeatedString ("[", levels)
                    + juce::String::repeatedString ("]", levels) + "}";
    ASSERT_TRUE (settingsFile().replaceWithText (text));

    IOSettingsManager settings;
    setMembers (settings);

    EXPECT_FALSE (settings.loadSettings());
    EXPECT_EQ (settings.mediaFolder, "/old/media");
}

TEST_F (Settings, SaveMediaFolderWritesAllKeysInOrderWithCrLf)
{
    IOSettingsManager settings;
    settings.playlistFolder = "/lists";
    settings.midiDevice = "Keys";
    // One call sets the member and writes the file with all three keys, so the two members
    // assigned above are saved as well. The literal is split after \xa9 because the "d" of "dia"
    // would otherwise be read as another hex digit.
    settings.saveMediaFolder (juce::String::fromUTF8 ("/m\xc3\xa9" "dia"));

    EXPECT_EQ (settings.mediaFolder, juce::String::fromUTF8 ("/m\xc3\xa9" "dia"));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (settingsFile().loadFileAsData (bytes));
    // Compared as raw bytes, with the size taken from the block, so line endings, indentation,
    // escapes and the missing final newline all count.
    const std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());

    // JUCE's writer escapes non-ASCII letters.
    EXPECT_EQ (text, "{\r\n  \"mediaFolder\": \"/m\\u00e9dia\",\r\n  \"playlistFolder\": \"/lists\",\r\n  \"midiDevice\": \"Keys\"\r\n}");

    // What was written reads back.
    IOSettingsManager again;
    // A fresh manager starts from the defaults, so "/lists" and "Keys" can only have come from the
    // file.
    EXPECT_TRUE (again.loadSettings());
    EXPECT_EQ (again.mediaFolder, settings.mediaFolder);
    EXPECT_EQ (again.playlistFolder, "/lists");
    EXPECT_EQ (again.midiDevice, "Keys");
}

TEST_F (Settings, AFifoOrADeviceInPlaceOfTheFileIsRefusedAtOnce)
{
    const auto folderFile = settingsFile().getSiblingFile ("real.json");
    ASSERT_TRUE (folderFile.replaceWithText ("{\"mediaFolder\": \"/linked\"}"));

    // Whoever blocks on the FIFO gets good settings: a load that waited would take them.
    const auto fifo = settingsFile().getSiblingFile ("settings.fifo");
    ASSERT_TRUE (HostileFiles::makeFifo (fifo));
    HostileFiles::FifoFeeder feeder (fifo, "{\"mediaFolder\": \"/fed\"}");

    struct Case { juce::String target; bool loads; const char* media; };
    // /dev/zero never reaches an end, so a load that read it to the end would not return. The last
    // case shows that a link as such is accepted: what decides is the kind of file it leads to.
    const Case cases[] = { { fifo.getFullPathName(), false, "/old/media" },
                           { "/dev/zero", false, "/old/media" },
                           { folderFile.getFullPathName(), true, "/linked" } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.target);
        ASSERT_TRUE (HostileFiles::makeLink (settingsFile(), c.target));

        IOSettingsManager settings;
        setMembers (settings);
        EXPECT_EQ (settings.loadSettings(), c.loads);
        EXPECT_EQ (settings.mediaFolder, c.media);
        // Holds for the accepted file too, because real.json has no midiDevice key.
        EXPECT_EQ (settings.midiDevice, "Old Keys");
    }

    // The FIFO itself under the settings file's name.
    settingsFile().deleteFile();
    // No feeder writes to this FIFO, so a load that opened it and waited for a writer would hang
    // here.
    ASSERT_TRUE (HostileFiles::makeFifo (settingsFile()));
    IOSettingsManager settings;
    setMembers (settings);
    EXPECT_FALSE (settings.loadSettings());
    EXPECT_EQ (settings.mediaFolder, "/old/media");
    settingsFile().deleteFile();
    fifo.deleteFile();
}
