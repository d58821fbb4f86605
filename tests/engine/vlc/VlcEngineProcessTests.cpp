// The vlc form's engine program under a display: its start-up log, an engine copy with
// no libVLC files beside it, and bad media that must fail or end cleanly while the pump
// thread keeps beating.

#include "VlcTestSupport.h"

using namespace VlcTest;

namespace
{
    // A command as the plug-in queues it; a load names the file and its id.
    juce::String command (const juce::String& type, const juce::String& path = {}, int id = 0)
    {
        // An empty path gives the bare form, so volume, speed and id travel only with a command
        // that names a file.
        if (path.isEmpty())
            return makeCommand (type);

        return makeCommand (type, { { "path", path }, { "vol", 1.0 }, { "speed", 1.0 }, { "id", id } });
    }

    // The tests start the engine themselves, because each chooses which executable to run.
    // GoogleTest builds a new fixture for each test, so the session and the process are not shared
    // between them.
    class VlcEngineProcess : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (session.ok);
            // The rate has to be in the shared header before the engine starts, since the start-up
            // test expects it in the engine's first log lines.
            session.header().hostSampleRate.exchange (48000);
            // The log may already hold text from earlier runs. Its length before the start marks
            // where this test's part begins, and newLog() cuts there.
            logBefore = engineLogText().length();
        }

        void TearDown() override
        {
            // A test that failed before or during the launch may have no process to end. Otherwise
            // the engine is asked to quit and is killed only if it is still there after 10 s.
            if (process.isRunning())
            {
                session.shm.sendCommand (command ("quit"));

                if (! process.waitForProcessToFinish (10000))
                    process.kill();
            }
        }

        bool start (const juce::File& executable)
        {
            // The 0 captures neither stdout nor stderr. The wait begins only if the launch worked,
            // and it looks at bit 0 of engineReady alone, whatever the other bits hold.
            return process.start ({ executable.getFullPathName(), "--ipc", session.shm.sessionFile.getFullPathName() }, 0)
                && waitUntil ([&] { return (session.header().engineReady.load() & 1) != 0; }, 20000);
        }

        // Sends a load and waits for its answer; the result flag.
        int load (const juce::String& path, int id)
        {
            // EXPECT is used because a fatal ASSERT cannot stand in a function that returns a
            // value. Each load in a test needs a new id: with a repeated one the wait would end at
            // once and return the previous answer.
            EXPECT_TRUE (session.shm.sendCommand (command ("load", path, id)));
            EXPECT_TRUE (waitUntil ([&] { return session.header().lastLoadId.load() == id; }, 10000)) << path;
            return session.header().lastLoadOk.load();
        }

        bool heartbeatMoves()
        {
            const auto beat = session.header().engineHeartbeat.load();
            // Only a change from the first reading counts, not its direction or size, so a counter
            // that wraps still passes.
            return waitUntil ([&] { return session.header().engineHeartbeat.load() != beat; }, 5000);
        }

        juce::String newLog() { return engineLogText().substring (logBefore); }

        TestSession session;
        // Declared after the session, so it is destroyed before the shared memory it was started
        // with.
        juce::ChildProcess process;
        int logBefore = 0;
        const juce::File engine { MAROVANE_ENGINE_PATH };
    };
}

TEST_F (VlcEngineProcess, StartUpLogHasThisFormsLinesAndNoOpenGlLines)
{
    ASSERT_TRUE (start (engine)) << newLog();
    const auto log = newLog();
    int at = 0;

    for (const juce::String line : { "=== Engine Process Started ===", "DAW sample rate from IPC: 48000",
                                     "VideoWindow created and set visible", "VideoWindow created, binding player...",
                                     "SingleDeckPlayer: Reconfiguring to DAW sample rate: 48000", "Starting audio pump thread...",
                                     "Engine initialization complete" })
    {
        // The search starts at the last match, which makes the order of the lines part of the
        // test. The bracket and the newline pin the whole message, not a part of a longer one.
        const int found = log.indexOf (at, "] " + line + "\n");
        EXPECT_GE (found, at) << line << "\n" << log;
        // A missing line gives -1. With at = 120 it stays 120, so one missing line is reported
        // without spoiling the search for the next.
        at = juce::jmax (at, found);
    }

    EXPECT_FALSE (log.contains ("VideoComponent: OpenGL context attached"));
    EXPECT_FALSE (log.contains ("VideoWindow: Player bound to VideoComponent (OpenGL)"));
    EXPECT_FALSE (log.contains ("OpenGL"));

    // A track plays into the ring.
    const auto wav = makeSine ("startup.wav", 2.0, 440.0, -6.0);
    ASSERT_EQ (load (wav.getFullPathName(), 3), 1) << newLog();
    // Read before play is sent, so that a later change of the index shows audio written since
    // then.
    const auto index = session.header().audioWriteIndex.load();
    ASSERT_TRUE (session.shm.sendCommand (command ("play")));
    EXPECT_TRUE (waitUntil ([&] { return session.header().audioWriteIndex.load() != index; }, 10000));
    EXPECT_TRUE (waitUntil ([&] { return session.header().isPlaying.load() == 1; }, 5000));
}

TEST_F (VlcEngineProcess, EngineCopyWithoutTheLibVlcLinksFailsEveryLoadWithoutALogLine)
{
    const auto bare = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("bare");
    ASSERT_TRUE (bare.createDirectory());
    const auto copy = bare.getChildFile ("MarovaneEngine");
    ASSERT_TRUE (engine.copyFileTo (copy));
    ASSERT_TRUE (copy.setExecutePermission (true));

    ASSERT_TRUE (start (copy)) << newLog();
    const auto wav = makeSine ("bare.wav", 1.0, 440.0, -6.0);
    int id = 10;

    // One file that exists and one that does not: both must be answered with failure, under ids 11
    // and 12.
    for (auto path : { wav.getFullPathName(), juce::String ("/nowhere/x.mp4") })
    {
        EXPECT_EQ (load (path, ++id), 0) << path;
        EXPECT_EQ (session.header().lastLoadId.load(), id);
    }

    const auto log = newLog();
    EXPECT_FALSE (log.containsIgnoreCase ("vlc")) << "the missing libVLC is not logged\n" << log;

    // One failure line is due for each of the two loads. Only the end of a line is compared, so
    // whatever precedes the message does not matter.
    int failures = 0;

    for (auto& line : juce::StringArray::fromLines (log))
        failures += line.endsWith ("SingleDeckPlayer: FAILED to load file!") ? 1 : 0;

    EXPECT_EQ (failures, 2);
    EXPECT_TRUE (heartbeatMoves());
}

TEST_F (VlcEngineProcess, BadMediaFailsOrEndsCleanlyAndThePumpKeepsBeating)
{
    ASSERT_TRUE (start (engine)) << newLog();
    const auto folder = mediaFolder();

    const auto empty = folder.getChildFile ("empty.wav");
    ASSERT_TRUE (empty.replaceWithText (""));
    const auto directory = folder.getChildFile ("x.mp4");
    ASSERT_TRUE (directory.createDirectory());
    const auto text = folder.getChildFile ("text.mkv");
    ASSERT_TRUE (text.replaceWithText ("not a video at all\n"));

    const auto whole = folder.getChildFile ("whole.mkv");
    // Three seconds at 25 frames a second give 75 pictures, with a key frame at least every 25.
    // The test needs an ffmpeg program with libx264 and libvorbis.
    ASSERT_TRUE (run ({ "ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=3",
                        "-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-c:v", "libx264", "-preset", "veryfast", "-g", "25",
                        "-pix_fmt", "yuv420p", "-c:a", "libvorbis", "-ac", "2", whole.getFullPathName() }));
    const auto truncated = folder.getChildFile ("truncated.mkv");
    ASSERT_TRUE (MediaTools::copyFirstBytes (truncated, whole, (size_t) whole.getSize() / 2));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (whole.loadFileAsData (bytes));
    const auto damaged = folder.getChildFile ("damaged.mkv");

    // The first 200 bytes stay as they were; then bytes 200, 297, 394 and so on are changed. XOR
    // with a non-zero value alters each byte it touches. The work is done on the copy in memory,
    // so whole.mkv is left intact.
    for (size_t i = 200; i < bytes.getSize(); i += 97)
        static_cast<char*> (bytes.getData())[i] ^= 0x5a;

    ASSERT_TRUE (damaged.replaceWithData (bytes.getData(), bytes.getSize()));

    // Names that hold no media content fail at once.
    int id = 20;

    for (const auto& file : { empty, directory })
    {
        EXPECT_EQ (load (file.getFullPathName(), ++id), 0) << file.getFileName();
        EXPECT_TRUE (heartbeatMoves()) << file.getFileName();
    }

    // Files libVLC takes and then cannot play (or plays in part) end without a hang.
    for (const auto& file : { text, truncated, damaged })
    {
        SCOPED_TRACE (file.getFileName());
        // The result is not checked, as either answer is allowed for these files. What counts is
        // that the engine answers and goes on.
        load (file.getFullPathName(), ++id);
        ASSERT_TRUE (session.shm.sendCommand (command ("play")));
        const auto playedAt = juce::Time::getMillisecondCounter();

        // Ended, or given up: not playing once libVLC has had time to open the file.
        EXPECT_TRUE (waitUntil ([&] { return session.header().hasEnded.load() == 1
                                             || (juce::Time::getMillisecondCounter() - playedAt > 2000
                                                 && session.header().isPlaying.load() == 0); }, 20000));
        EXPECT_TRUE (heartbeatMoves());
        EXPECT_TRUE (process.isRunning());
        ASSERT_TRUE (session.shm.sendCommand (command ("stop")));
    }

    // And the engine still plays a good file afterwards.
    const auto wav = makeSine ("after.wav", 2.0, 440.0, -6.0);
    // The id is 26 by now: 21 and 22 went to the refused names, 23 to 25 to the three broken
    // files.
    EXPECT_EQ (load (wav.getFullPathName(), ++id), 1);
    const auto index = session.header().audioWriteIndex.load();
    ASSERT_TRUE (session.shm.sendCommand (command ("play")));
    EXPECT_TRUE (waitUntil ([&] { return session.header().audioWriteIndex.load() != index; }, 10000));
}
