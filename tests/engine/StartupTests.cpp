// The engine program refuses every unusable command line or session file: one FATAL
// line with the extracted path, exit code 1, the session left untouched.

#include "EngineProcessSupport.h"
#include "EngineTestSupport.h"

using namespace EngineTest;

namespace
{
    // Writes a zero-filled file of exactly the given size into the temp folder, replacing the
    // contents of one left by an earlier run, so the size is known every time.
    juce::File sessionOfSize (const juce::String& name, size_t size)
    {
        auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
        juce::MemoryBlock zeros (size, true);
        file.replaceWithData (zeros.getData(), zeros.getSize());
        return file;
    }
}

TEST (EngineStartup, UnusableCommandLinesAndSessionFilesAreFatal)
{
    ASSERT_TRUE (engineExecutable().existsAsFile()) << engineExecutable().getFullPathName();

    // One byte either side of Session::fileSize pins the size check to an exact match. The good
    // file has the exact size, so the cases that use it do not turn on size.
    const auto good = sessionOfSize ("good.dat", Session::fileSize).getFullPathName();
    const auto small = sessionOfSize ("small.dat", Session::fileSize - 1).getFullPathName();
    const auto large = sessionOfSize ("large.dat", Session::fileSize + 1).getFullPathName();
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName();

    // loggedPath is the path the engine must report, not always the argument as given: the last
    // case passes the small file in double quotes and expects it logged without them.
    struct Case { juce::StringArray arguments; juce::String loggedPath; };
    const Case cases[] = {
        { {}, "" },
        { { "--ipc" }, "" },
        { { good }, good },                            // no "--ipc": the first argument counts as the path
        { { "--IPC", good }, "--IPC" },
        { { "--Ipc", good }, "--Ipc" },
        { { "--ipc", "good.dat" }, "good.dat" },         // relative
        { { "--ipc", small }, small },
        { { "--ipc", large }, large },
        { { "--ipc", good + ".missing" }, good + ".missing" },
        { { "--ipc", folder }, folder },
        { { "--ipc", "\"" + small + "\"" }, small },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" | ").toStdString());
        // The log keeps the lines of earlier runs, so its length is noted here and only what this
        // run appends is searched below.
        const auto logBefore = logText().length();

        juce::ChildProcess engine;
        ASSERT_TRUE (startEngine (engine, c.arguments));
        ASSERT_TRUE (engine.waitForProcessToFinish (30000));
        EXPECT_EQ (engine.getExitCode(), 1u);

        const auto log = logText().substring (logBefore);
        EXPECT_TRUE (log.contains ("] === Engine Process Started ===\n"));
        // The closing newline makes the whole path count: with an empty loggedPath the text before
        // it would match a line naming any path.
        EXPECT_TRUE (log.contains ("] FATAL: no usable IPC session: " + c.loggedPath + "\n")) << log;
        EXPECT_FALSE (log.contains ("Engine initialization complete"));
        EXPECT_TRUE (log.contains ("] Engine shutdown complete\n"));
    }

    // The refused files are never written or deleted.
    juce::MemoryBlock content;
    ASSERT_TRUE (juce::File (good).loadFileAsData (content));
    // Size and bytes must both still be those sessionOfSize wrote.
    EXPECT_EQ (content, juce::MemoryBlock (Session::fileSize, true));
    EXPECT_TRUE (juce::File (small).existsAsFile());
}
