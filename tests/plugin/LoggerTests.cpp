// The plug-in log: line format, session marker, the size rule at open, and whole lines
// from concurrent threads. The rules that apply when the file is opened run in child
// processes, since the logger opens its file once per process.

#include "PluginTestSupport.h"

#include <regex>
#include <thread>

using namespace PluginTest;

namespace
{
    // Runs the log writer with HOME pointing at the given folder; returns its exit code.
    int runLogWriter (const juce::File& home, const juce::StringArray& messages)
    {
        // The child takes its environment at start, so HOME needs to be changed only around that
        // call and is put back even when the start fails.
        const juce::String oldHome (std::getenv ("HOME"));
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

        juce::StringArray args;
        args.add (MAROVANE_LOG_WRITER);
        args.addArray (messages);

        juce::ChildProcess child;
        // With stream flags of 0 no output is collected, so the child cannot block on a pipe that
        // nobody reads.
        const bool started = child.start (args, 0);
        setenv ("HOME", oldHome.toRawUTF8(), 1);

        // -1 stands for a child that did not start or ran longer than 60 seconds; callers expect
        // 0.
        if (! started || ! child.waitForProcessToFinish (60000))
            return -1;

        return (int) child.getExitCode();
    }

    // Must match the place where the logger puts its file under HOME, or the tests would read a
    // file that nobody writes.
    juce::File logIn (const juce::File& home)
    {
        return home.getChildFile (".config/Marovane/Logs/Marovane_VST_Log.txt");
    }

    // The folder is emptied first, since a log left by an earlier run would be appended to and
    // break the exact comparisons.
    juce::File freshHome (const char* name)
    {
        auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
        home.deleteRecursively();
        home.createDirectory();
        return home;
    }

    // Holds no character that is special in a regular expression, so it can be joined into the
    // patterns as it is.
    const std::string marker = "\n=== NEW SESSION ===\n\n";
    // The time varies, so any text within the first brackets is accepted.
    const std::string lineRe = "\\[[^\\]]+\\] \\[INFO\\] ";
}

TEST (Logger, FirstMessageOfAProcessCreatesTheFileWithTheMarker)
{
    const auto home = freshHome ("first-log");
    ASSERT_EQ (runLogWriter (home, { "hello" }), 0);

    const auto text = logIn (home).loadFileAsString().toStdString();
    // regex_match has to cover the entire text, so an extra, missing or repeated line fails as
    // well.
    EXPECT_TRUE (std::regex_match (text, std::regex (marker + lineRe + "hello\n"))) << text;

    // A second process appends its own marker; one process writes one marker.
    ASSERT_EQ (runLogWriter (home, { "again", "and again" }), 0);
    const auto both = logIn (home).loadFileAsString().toStdString();
    EXPECT_TRUE (std::regex_match (both, std::regex (marker + lineRe + "hello\n" + marker + lineRe + "again\n" + lineRe + "and again\n")))
        << both;
}

TEST (Logger, OversizedFileIsStartedAfreshAtOpen)
{
    struct Case { juce::int64 size; bool kept; };
    // The limit is 1 MiB, 1024 * 1024 = 1048576 bytes. A file of exactly that size is kept; one
    // byte more and it is started afresh.
    const Case cases[] = { { 1048577, false }, { 1048576, true } };

    for (const auto& c : cases)
    {
        const auto home = freshHome ("sized-log");
        const auto file = logIn (home);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        juce::MemoryBlock old ((size_t) c.size);
        old.fillWith ('o');
        ASSERT_TRUE (file.replaceWithData (old.getData(), old.getSize()));

        ASSERT_EQ (runLogWriter (home, { "after" }), 0);

        juce::MemoryBlock now;
        ASSERT_TRUE (file.loadFileAsData (now));
        const std::string text (static_cast<const char*> (now.getData()), now.getSize());

        if (c.kept)
        {
            ASSERT_GT (text.size(), (size_t) c.size);
            // A kept file must still begin with its old bytes unchanged, with the new session
            // directly after them.
            EXPECT_EQ (text.substr (0, (size_t) c.size), std::string ((size_t) c.size, 'o'));
            EXPECT_TRUE (std::regex_match (text.substr ((size_t) c.size), std::regex (marker + lineRe + "after\n")));
        }
        else
        {
            // Only the first 200 characters are printed, because a file wrongly kept would be over
            // a megabyte.
            EXPECT_TRUE (std::regex_match (text, std::regex (marker + lineRe + "after\n"))) << text.substr (0, 200);
        }
    }
}

TEST (Logger, LineFormatCarriesTimeLevelAndMessage)
{
    struct Case { AppLogger::Level level; const char* name; };
    const Case cases[] = { { AppLogger::Level::info, "INFO" }, { AppLogger::Level::warn, "WARN" },
                           { AppLogger::Level::error, "ERROR" }, { AppLogger::Level::debug, "DEBUG" } };

    for (const auto& c : cases)
    {
        // The Uuid makes the message unique, so a line from an earlier run or test cannot satisfy
        // the search.
        const auto message = "format check " + juce::String (c.name) + " " + juce::Uuid().toString();
        // The second may change while the line is logged. With 12:00:00 before and 12:00:01 after,
        // the line may carry either time, so both are looked up and one match is enough.
        const auto before = juce::Time::getCurrentTime();
        AppLogger::getInstance().log (c.level, message);
        const auto after = juce::Time::getCurrentTime();

        const auto lines = logLines();
        const int index = lines.indexOf ("[" + before.toString (true, true, true, true) + "] [" + c.name + "] " + message);
        const int indexLater = lines.indexOf ("[" + after.toString (true, true, true, true) + "] [" + c.name + "] " + message);
        EXPECT_TRUE (index >= 0 || indexLater >= 0) << message;
    }

    // A message with line breaks is written as it is.
    AppLogger::getInstance().log (AppLogger::Level::info, "first\nsecond");
    // Read as one text, because splitting it into lines would separate the two halves of the
    // message.
    const auto text = logFile().loadFileAsString();
    EXPECT_TRUE (text.contains ("] [INFO] first\nsecond\n"));
}

TEST (Logger, TwoThreadsNeverInterleave)
{
    constexpr int perThread = 400;
    const auto padding = juce::String::repeatedString ("#", 300);

    auto writer = [&] (char name)
    {
        for (int i = 0; i < perThread; ++i)
            AppLogger::getInstance().log (AppLogger::Level::info, "thread-" + juce::String::charToString (name) + " "
                                                                      + juce::String (i) + " " + padding);
    };

    std::thread a (writer, 'a');
    std::thread b (writer, 'b');
    a.join();
    b.join();

    // The number expected next from each thread; both count from 0 to 399.
    int next[2] = { 0, 0 };
    int bad = 0;
    const std::regex whole ("\\[[^\\]]+\\] \\[INFO\\] thread-([ab]) ([0-9]+) #{300}");

    for (auto& line : logLines())
    {
        // Skips lines of other tests. A torn piece still holds part of the name or of the padding,
        // so it gets past this check and is counted as bad below.
        if (! line.contains ("thread-") && ! line.contains ("#"))
            continue;

        std::smatch m;
        const auto s = line.toStdString();

        if (! std::regex_match (s, m, whole))
        {
            ++bad;
            continue;
        }

        auto& expected = next[m[1].str() == "a" ? 0 : 1];
        // Threads may alternate freely, but the lines of one thread must keep their order.
        EXPECT_EQ (std::stoi (m[2].str()), expected);
        ++expected;
    }

    EXPECT_EQ (bad, 0);
    // Catches lines missing from the end, which the order check above cannot see.
    EXPECT_EQ (next[0], perThread);
    EXPECT_EQ (next[1], perThread);
}

TEST (Logger, LongLinesOfSeveralProcessesNeverMix)
{
    // Lines of 1 KiB and more, from four processes appending to one file at once; all
    // of them stay below the 1 MiB at which a process opening the log starts it afresh.
    const auto home = freshHome ("four-writers");
    // 4 * 180 = 720 lines of about 1.1 KB each come to roughly 800 KB, which stays under the
    // limit.
    constexpr int numWriters = 4, perProcess = 180;
    const char letters[] = "abcd";

    // The text follows entirely from writer and number, so the reader can rebuild it for
    // comparison. The run of letters cycles through ten lengths, from 1024 to 1087, and each
    // writer has its own letter, so mixed or shortened lines do not match.
    auto message = [&] (int p, int i)
    {
        return "writer-" + juce::String (p) + " " + juce::String (i) + " "
             + juce::String::repeatedString (juce::String::charToString (letters[p]), 1024 + 7 * (i % 10));
    };

    const juce::String oldHome (std::getenv ("HOME"));
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    juce::ChildProcess writers[numWriters];
    bool started = true;

    for (int p = 0; p < numWriters; ++p)
    {
        juce::StringArray args;
        args.add (MAROVANE_LOG_WRITER);

        for (int i = 0; i < perProcess; ++i)
            args.add (message (p, i));

        // start stands on the left of && so that it is still called after an earlier writer has
        // failed.
        started = writers[p].start (args, 0) && started;
    }

    setenv ("HOME", oldHome.toRawUTF8(), 1);
    ASSERT_TRUE (started);

    // Waiting begins only after all four were started, so that they can run side by side; the file
    // is complete once the last has ended.
    for (auto& w : writers)
        ASSERT_TRUE (w.waitForProcessToFinish (60000));

    juce::StringArray lines;
    lines.addLines (logIn (home).loadFileAsString());
    int next[numWriters] = {}, bad = 0;
    // Group 1 is the whole message, group 2 the writer and group 3 its line number.
    const std::regex whole (lineRe + "(writer-([0-9]) ([0-9]+) [abcd]+)");

    for (auto& line : lines)
    {
        // Each process adds its own marker, which may fall between the lines of the others.
        if (line.isEmpty() || line == "=== NEW SESSION ===")
            continue;

        std::smatch m;
        const auto s = line.toStdString();

        if (! std::regex_match (s, m, whole))
        {
            ++bad;
            continue;
        }

        const int p = std::stoi (m[2].str());

        // The range check comes first because the pattern admits writers up to 9, which would
        // index past next. The comparison asks for exactly the next message of that writer, so
        // after a lost line its later ones count as bad too.
        if (p >= numWriters || m[1].str() != message (p, next[p]).toStdString())
        {
            ++bad;
            continue;
        }

        ++next[p];
    }

    EXPECT_EQ (bad, 0) << "torn lines";

    // A missing last line leaves no bad line behind, but shows here as 179 instead of 180.
    for (int p = 0; p < numWriters; ++p)
        EXPECT_EQ (next[p], perProcess) << p;
}
