// The real engine program against a session file made by the plug-in's
// SharedMemoryManager: start-up, heartbeat, commands, audio in the ring, quit.

#include "EngineProcessSupport.h"
#include "EngineTestSupport.h"
#include "GuiTestSupport.h"

using namespace EngineTest;

namespace
{
    struct RunningEngine
    {
        explicit RunningEngine (TestSession& s, const juce::String& pathArgument) : session (s)
        {
            started = startEngine (process, { "--ipc", pathArgument });
        }

        ~RunningEngine()
        {
            if (process.isRunning())
                process.kill();
        }

        bool waitReady() { return waitUntil ([this] { return session.header().engineReady.load() == 1 || ! process.isRunning(); }, 30000) && session.header().engineReady.load() == 1; }

        bool quit()
        {
            return session.shm.sendCommand (makeCommand ("quit")) && process.waitForProcessToFinish (20000);
        }

        TestSession& session;
        juce::ChildProcess process;
        bool started = false;
    };

    // Reads the ring as the plug-in's audio thread does, block by block, taking only
    // whole blocks that are already there, so the result does not depend on timing.
    std::vector<float> readFromRing (TestSession& session, int framesWanted, std::vector<float>& right)
    {
        std::vector<float> left;
        juce::AudioBuffer<float> block (2, 512);
        bool started = false;

        waitUntil ([&]
        {
            session.header().pluginHeartbeat.fetch_add (1);
            const int waiting = Session::framesWaiting (session.header().audioWriteIndex.load(), session.header().audioReadIndex.load());

            // A discard request jumps the reader; take it before counting.
            for (int i = 0; i < waiting / 512 && (int) left.size() < framesWanted; ++i)
            {
                session.shm.popAudio (block, 512);

                for (int k = 0; k < 512; ++k)
                {
                    started = started || block.getSample (0, k) != 0.0f;

                    if (started && (int) left.size() < framesWanted)
                    {
                        left.push_back (block.getSample (0, k));
                        right.push_back (block.getSample (1, k));
                    }
                }
            }

            return (int) left.size() >= framesWanted;
        }, 30000);

        return left;
    }
}

TEST_F (GuiTest, EngineServesAPlugInSession)
{
    TestSession session;
    ASSERT_TRUE (session.ok);
    session.header().hostSampleRate.exchange (48000);
    const auto logBefore = logText().length();

    RunningEngine engine (session, session.shm.sessionFile.getFullPathName());
    ASSERT_TRUE (engine.started);
    ASSERT_TRUE (engine.waitReady()) << logText().substring (logBefore);

    // Start-up lines in their order.
    const auto log = logText().substring (logBefore);
    int at = 0;

    for (const juce::String line : { "=== Engine Process Started ===", "DAW sample rate from IPC: 48000",
                                     "VideoComponent: OpenGL context attached", "VideoWindow created and set visible",
                                     "VideoWindow created, binding player...", "SingleDeckPlayer: Reconfiguring to DAW sample rate: 48000",
                                     "VideoWindow: Player bound to VideoComponent (OpenGL)", "Starting audio pump thread...",
                                     "Engine initialization complete" })
    {
        const int found = log.indexOf (at, "] " + line + "\n");
        EXPECT_GE (found, at) << line;
        at = juce::jmax (at, found);
    }

    // Heartbeat and status.
    const auto heartbeat = session.header().engineHeartbeat.load();
    EXPECT_TRUE (waitUntil ([&] { return session.header().engineHeartbeat.load() != heartbeat; }));
    EXPECT_TRUE (waitUntil ([&] { return session.header().videoWindowVisible.load() == 1; }));

    // load + play of a 44.1 kHz file; the ring carries it at 48 kHz.
    const auto wav = makeSine ("engine.wav", 44100, 2, 4.0);
    juce::NamedValueSet load;
    load.set ("path", wav.getFullPathName());
    load.set ("vol", 1.0);
    load.set ("speed", 1.0);
    load.set ("id", (juce::int64) 5);
    ASSERT_TRUE (session.shm.sendCommand (makeCommand ("load", load)));
    ASSERT_TRUE (session.shm.sendCommand (makeCommand ("play")));

    ASSERT_TRUE (waitUntil ([&] { return session.header().lastLoadId.load() == 5; }));
    EXPECT_EQ (session.header().lastLoadOk.load(), 1);
    EXPECT_EQ (session.header().durationMs.load(), 4000);

    // 2.5 s at 48 kHz: more than the ring holds, so the reads cross its end.
    std::vector<float> right;
    const auto left = readFromRing (session, 120000, right);
    ASSERT_EQ (left.size(), 120000u);

    EXPECT_NEAR (measureFrequency (left.data(), (int) left.size(), 48000.0), 440.0, 0.5);
    EXPECT_NEAR (rms (left.data() + 4800, (int) left.size() - 4800), 0.5 / std::sqrt (2.0), 0.01);
    EXPECT_EQ (left, right);

    // No gap or click: no step larger than the sine's steepest.
    const float maxStep = (float) (0.5 * juce::MathConstants<double>::twoPi * 440.0 / 48000.0) * 1.2f;
    float largest = 0;

    for (size_t i = 1; i < left.size(); ++i)
        largest = juce::jmax (largest, std::abs (left[i] - left[i - 1]));

    EXPECT_LT (largest, maxStep);
    EXPECT_TRUE (waitUntil ([&] { return session.header().isPlaying.load() == 1 && session.header().position.load() > 0.5f; },
                            15000, [&] { std::vector<float> r; readFromRing (session, 512, r); }));

    // MIDI note 15 pauses.
    session.header().midiPlayPauseCount.fetch_add (1);
    EXPECT_TRUE (waitUntil ([&] { return session.header().isPlaying.load() == 0; }));

    // "quit" ends the process; the ready flag is cleared and the file stays.
    ASSERT_TRUE (engine.quit());
    EXPECT_EQ (engine.process.getExitCode(), 0u);
    EXPECT_EQ (session.header().engineReady.load(), 0);
    EXPECT_TRUE (session.shm.sessionFile.existsAsFile());

    const auto end = logText().substring (logBefore);
    EXPECT_TRUE (end.contains ("Received quit command from plugin"));
    EXPECT_TRUE (end.contains ("] Engine shutdown complete\n"));
}

// A quoted path is accepted; a rate of 0 in the header counts as 44100.
TEST_F (GuiTest, EngineAcceptsAQuotedPath)
{
    TestSession session;
    ASSERT_TRUE (session.ok);
    session.header().hostSampleRate.exchange (0);
    const auto logBefore = logText().length();

    RunningEngine engine (session, "\"" + session.shm.sessionFile.getFullPathName() + "\"");
    ASSERT_TRUE (engine.started);
    ASSERT_TRUE (engine.waitReady()) << logText().substring (logBefore);
    ASSERT_TRUE (engine.quit());

    const auto log = logText().substring (logBefore);
    EXPECT_TRUE (log.contains ("] DAW sample rate from IPC: 44100\n"));
    EXPECT_FALSE (log.contains ("Reconfiguring"));
    EXPECT_FALSE (log.contains ("FATAL"));
}

// The plug-in's next launch takes the session over: the engine that served it quits at
// once and leaves the session as it was; the newer engine serves it from then on.
TEST_F (GuiTest, AnOlderEngineQuitsUntouchedWhenANewerLaunchTakesTheSession)
{
    TestSession session;
    ASSERT_TRUE (session.ok);
    session.header().launchNumber.exchange (41);
    const auto logBefore = logText().length();

    RunningEngine older (session, session.shm.sessionFile.getFullPathName());
    ASSERT_TRUE (older.started);
    ASSERT_TRUE (older.waitReady()) << logText().substring (logBefore);

    // As the plug-in launches: the number first, then the engine.
    session.header().launchNumber.fetch_add (1);
    EXPECT_TRUE (older.process.waitForProcessToFinish (10000)) << "the older engine still runs";
    EXPECT_EQ (session.header().engineReady.load(), 1) << "the older engine cleared the ready flag";
    const auto beats = session.header().engineHeartbeat.load();
    juce::Thread::sleep (100);
    EXPECT_EQ (session.header().engineHeartbeat.load(), beats);
    EXPECT_TRUE (logText().substring (logBefore).contains ("A newer engine serves this session. Quitting engine."));

    session.header().engineReady.exchange (0);
    RunningEngine newer (session, session.shm.sessionFile.getFullPathName());
    ASSERT_TRUE (newer.started);
    ASSERT_TRUE (newer.waitReady());
    EXPECT_TRUE (waitUntil ([&] { return session.header().engineHeartbeat.load() != beats; }));
    ASSERT_TRUE (newer.quit());
    EXPECT_EQ (session.header().engineReady.load(), 0);
}
