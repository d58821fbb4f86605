// The command texts, byte for byte as they reach the queue, and the status snapshot.

#include "PluginTestSupport.h"
#include "FakeEngineSide.h"
#include "JsonStrings.h"

using namespace PluginTest;

namespace
{
    // A ready session with the facade on it; the test takes the queued texts.
    struct Queue
    {
        // The session must exist and be ready before a test sends, since the facade queues nothing
        // otherwise. EXPECT is used because gtest's ASSERT macros cannot be used in a constructor.
        Queue()
        {
            EXPECT_TRUE (memory.createSession());
            side.setReady (true);
        }

        // Declared first because the facade and the engine side are constructed from it; members
        // are initialised in declaration order and destroyed in reverse.
        SharedMemoryManager memory { SessionRole::creator };
        RemotePlayerFacade facade { memory };
        FakeEngineSide side { memory };
    };
}

TEST (CommandText, EveryCommandIsPrintedExactly)
{
    Queue q;

    struct Case { std::function<void()> send; const char* expected; };
    // A float is widened to double before printing, so 0.8f, which is 0.80000001192092895...,
    // appears as 0.800000011920929 after rounding to 15 decimals. Whole values keep one decimal,
    // as in 1.0. The id 4294967295 is the largest 32-bit unsigned value and must not turn
    // negative.
    const Case cases[] = {
        { [&] { q.facade.send ("play"); },               "{\"type\": \"play\"}" },
        { [&] { q.facade.setVolume (0.5f); },            "{\"type\": \"volume\", \"val\": 0.5}" },
        { [&] { q.facade.setPosition (0.25f); },         "{\"type\": \"seek\", \"pos\": 0.25}" },
        { [&] { q.facade.setRate (0.8f); },              "{\"type\": \"rate\", \"val\": 0.800000011920929}" },
        { [&] { q.facade.setVolume (1.0f); },            "{\"type\": \"volume\", \"val\": 1.0}" },
        // at most 15 decimals, where JUCE 7's own writer would print 16
        { [&] { q.facade.setRate (0.9f); },              "{\"type\": \"rate\", \"val\": 0.899999976158142}" },
        { [&] { q.facade.setPosition (0.1f); },          "{\"type\": \"seek\", \"pos\": 0.100000001490116}" },
        { [&] { q.facade.setRate (1.05f); },             "{\"type\": \"rate\", \"val\": 1.049999952316284}" },
        { [&] { q.facade.pause(); },                     "{\"type\": \"pause\"}" },
        { [&] { q.facade.send ("show_window"); },        "{\"type\": \"show_window\"}" },
        { [&] { q.facade.loadFile ("/m/a.wav", 1.0f, 1.0f, 1); },
          "{\"type\": \"load\", \"path\": \"/m/a.wav\", \"vol\": 1.0, \"speed\": 1.0, \"id\": 1}" },
        { [&] { q.facade.loadFile ("/m/b.mp4", 0.8f, 2.0f, 4294967295u); },
          "{\"type\": \"load\", \"path\": \"/m/b.mp4\", \"vol\": 0.800000011920929, \"speed\": 2.0, \"id\": 4294967295}" },
    };

    for (const auto& c : cases)
    {
        c.send();
        const auto taken = q.side.takeCommands();
        ASSERT_EQ (taken.size(), 1) << c.expected;
        EXPECT_EQ (taken[0].toStdString(), std::string (c.expected));
    }
}

TEST (CommandText, AwkwardPathsSurviveTheEnginesJsonParse)
{
    Queue q;
    const auto path = juce::String::fromUTF8 ("/media/\"quoted\" back\\slash/caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xd0\x96\ttab.mov");

    ASSERT_TRUE (q.facade.loadFile (path, 0.5f, 1.5f, 7));
    const auto taken = q.side.takeCommands();
    ASSERT_EQ (taken.size(), 1);
    EXPECT_FALSE (taken[0].containsChar ('\n'));

    // Comparing after a parse checks the escaping by its effect: quotes, the backslash and the tab
    // must come back as single characters, and the multi-byte letters unchanged.
    const auto parsed = juce::JSON::parse (taken[0]);
    ASSERT_TRUE (parsed.isObject());
    EXPECT_EQ (parsed["path"].toString(), path);
    EXPECT_EQ ((double) parsed["vol"], 0.5);
    EXPECT_EQ ((double) parsed["speed"], 1.5);
    EXPECT_EQ ((juce::int64) parsed["id"], 7);

    // Key order: type, path, vol, speed, id.
    auto* object = parsed.getDynamicObject();
    // Parsed properties keep the order in which they appear in the text, so the list shows the
    // order as written and not merely which keys exist.
    juce::StringArray keys;
    for (auto& p : object->getProperties())
        keys.add (p.name.toString());
    EXPECT_EQ (keys, strings ({ "type", "path", "vol", "speed", "id" }));
}

TEST (CommandText, LettersBeyondAsciiAreWrittenAsTheyAre)
{
    // Only quotes, backslashes and control characters are escaped; every other letter
    // costs its UTF-8 bytes and no more.
    struct Case { const char* path; const char* expectedPathText; };
    const Case cases[] = {
        { "/a\xf0\x9f\x8e\xb5.wav",            "\"/a\xf0\x9f\x8e\xb5.wav\"" },
        { "/\xd0\x96\xd0\xb6/caf\xc3\xa9.mp4",  "\"/\xd0\x96\xd0\xb6/caf\xc3\xa9.mp4\"" },
        { "/q\"b\\s",                         "\"/q\\\"b\\\\s\"" },
        { "/t\tn\nr\rb\bf\f",                "\"/t\\tn\\nr\\rb\\bf\\f\"" },
        { "/c\x01\x1f\x7f",                    "\"/c\\u0001\\u001f\x7f\"" },
    };

    for (const auto& c : cases)
    {
        const auto path = juce::String::fromUTF8 (c.path);
        const auto text = RemotePlayerFacade::makeLoadCommand (path, 1.0f, 1.0f, 1);
        EXPECT_EQ (std::string (text.toRawUTF8()),
                   "{\"type\": \"load\", \"path\": " + std::string (c.expectedPathText) + ", \"vol\": 1.0, \"speed\": 1.0, \"id\": 1}");

        // What the engine reads back is the path itself.
        const auto parsed = juce::JSON::parse (text);
        EXPECT_EQ (JsonStrings::getText (parsed, "path"), path) << c.path;
    }
}

TEST (CommandText, LongestPathsOfNonAsciiLettersFitInOneCommand)
{
    Queue q;

    // 4,095 bytes, the most a Linux path holds: two-byte Cyrillic letters, three-byte
    // letters and a four-byte one.
    juce::String path;
    const auto part = "/" + juce::String::fromUTF8 ("\xd0\x96\xd0\xb8\xd0\xb7\xd0\xbd\xd1\x8c \xe6\x97\xa5");

    // Each part is 15 bytes, and 4 are reserved for the last letter. The loop stops at 272 parts
    // or 4080 bytes; the four-byte letter makes 4084 and eleven x fill up to 4095. Adding only
    // whole parts keeps a letter from being cut in the middle.
    while (path.getNumBytesAsUTF8() + part.getNumBytesAsUTF8() + 4 <= 4095)
        path << part;

    path << juce::String::fromUTF8 ("\xf0\x9f\x8e\xb5");

    while (path.getNumBytesAsUTF8() < 4095)
        path << "x";

    ASSERT_EQ (path.getNumBytesAsUTF8(), 4095u);

    ASSERT_TRUE (q.facade.loadFile (path, 0.8f, 1.25f, 9));
    const auto taken = q.side.takeCommands();
    ASSERT_EQ (taken.size(), 1);
    EXPECT_LT (taken[0].getNumBytesAsUTF8(), 4095u + 100u);
    EXPECT_EQ (JsonStrings::getText (juce::JSON::parse (taken[0]), "path"), path);
}

TEST (CommandText, OverlongLoadIsDroppedSilently)
{
    Queue q;
    const auto linesBefore = countLogLines ("");

    const auto longPath = "/" + juce::String::repeatedString ("x", 8191);
    EXPECT_FALSE (q.facade.loadFile (longPath, 1.0f, 1.0f, 1));
    EXPECT_TRUE (q.side.takeCommands().isEmpty());
    EXPECT_EQ (countLogLines (""), linesBefore);

    // The longest path that still fits goes through.
    const auto prefix = juce::String ("{\"type\": \"load\", \"path\": \"");
    const auto suffix = juce::String ("\", \"vol\": 1.0, \"speed\": 1.0, \"id\": 1}");
    // Prefix and suffix are 26 and 37 characters, which leaves 8128 for the path and makes the
    // text exactly 8191 long. The letters need no escaping, so characters and bytes agree.
    const auto fitting = juce::String::repeatedString ("y", 8191 - prefix.length() - suffix.length());
    EXPECT_TRUE (q.facade.loadFile (fitting, 1.0f, 1.0f, 1));
    EXPECT_EQ (q.side.takeCommands()[0].length(), 8191);
}

TEST (CommandText, NothingIsQueuedWhileTheEngineIsNotReady)
{
    Queue q;
    q.side.setReady (false);

    q.facade.send ("play");
    q.facade.setVolume (0.5f);
    EXPECT_FALSE (q.facade.loadFile ("/a.wav", 1.0f, 1.0f, 1));
    EXPECT_EQ (q.memory.commandWriteIndex().load(), 0);
}

TEST (StatusSnapshot, FollowsTheHeaderOnlyWhileReady)
{
    Queue q;
    q.side.setPlaying (true);
    q.side.setEnded (true);
    q.side.setWindowVisible (true);
    q.side.setPosition (0.375f);
    // Larger than 32 bits can hold, so a narrowed duration would fail the comparison.
    q.side.setDurationMs (987654321012LL);

    q.facade.refreshStatus();
    EXPECT_TRUE (q.facade.isPlaying);
    EXPECT_TRUE (q.facade.hasEnded);
    EXPECT_TRUE (q.facade.videoWindowVisible);
    EXPECT_EQ (q.facade.position, 0.375f);
    EXPECT_EQ (q.facade.durationMs, 987654321012LL);

    // The test turns only ready off and sets no other value back, so the refresh itself has to
    // return the snapshot to its idle values.
    q.side.setReady (false);
    q.facade.refreshStatus();
    EXPECT_FALSE (q.facade.isPlaying);
    EXPECT_FALSE (q.facade.hasEnded);
    EXPECT_FALSE (q.facade.videoWindowVisible);
    EXPECT_EQ (q.facade.position, 0.0f);
    EXPECT_EQ (q.facade.durationMs, 0);
}
