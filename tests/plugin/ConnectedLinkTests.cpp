// What the engine link sends around the connect step. A stand-in that never gets ready
// keeps a live engine process; the test itself plays the engine's side of the session.

#include "StandInSupport.h"
#include "PluginProcessor.h"
#include "FakeEngineSide.h"

using namespace PluginTest;

namespace
{
    using ConnectedLink = StandInFixture;

    PlaylistItem track (const juce::String& path)
    {
        PlaylistItem i;
        i.path = path;
        return i;
    }

    juce::String load (const juce::String& path, const juce::String& vol, int id)
    {
        // The path is pasted in unescaped, so this helper suits only paths without quotes,
        // backslashes or control characters. The volume comes as text to state the exact digits
        // expected, and the speed is fixed at 1.0.
        return "{\"type\": \"load\", \"path\": \"" + path + "\", \"vol\": " + vol + ", \"speed\": 1.0, \"id\": " + juce::String (id) + "}";
    }

    const juce::String play = "{\"type\": \"play\"}";
    const juce::String show = "{\"type\": \"show_window\"}";
    const juce::String unload = "{\"type\": \"unload\"}";

    // A path the file system takes (4,086 bytes) whose command text passes the limit.
    juce::String quotedPath()
    {
        juce::String path;

        // Each turn adds 255 characters, a slash and a 254-byte name, so 16 turns make 4080 and
        // the file name brings it to 4086. Escaping doubles the 4064 quotes, giving 8150
        // characters; with 63 around them the command is 8213 long, over the 8191 that fit.
        while (path.length() < 4080)
            path << "/" << juce::String::repeatedString ("\"", 254);

        return path + "/q.wav";
    }
}

TEST_F (ConnectedLink, ConnectStepSendsWhatWasRequestedMeanwhile)
{
    struct Case
    {
        const char* name;
        std::function<void (AudioEngine&)> before;
        juce::StringArray expected;
    };

    // Requests made before the connect step are merged, not replayed. Only the newest load goes
    // out, under its own id (2 for /b.wav), and it carries the current volume in place of a
    // separate volume command. A play request is dropped by a later load, pause, stop or unload.
    // show_window comes last in each case.
    const Case cases[] = {
        { "nothing",              [] (AudioEngine& e) { e.ensureEngineRunning(); },                           { show } },
        { "load",                 [] (AudioEngine& e) { e.loadTrack (track ("/a.wav")); },                     { load ("/a.wav", "1.0", 1), show } },
        { "load then play",       [] (AudioEngine& e) { e.loadTrack (track ("/a.wav")); e.play(); },           { load ("/a.wav", "1.0", 1), play, show } },
        { "play then load",       [] (AudioEngine& e) { e.loadTrack (track ("/a.wav")); e.play(); e.loadTrack (track ("/b.wav")); },
                                                                                                               { load ("/b.wav", "1.0", 2), show } },
        { "play then pause",      [] (AudioEngine& e) { e.loadTrack (track ("/a.wav")); e.play(); e.pause(); },  { load ("/a.wav", "1.0", 1), show } },
        { "play then stop",       [] (AudioEngine& e) { e.loadTrack (track ("/a.wav")); e.play(); e.stopAllPlayback(); },
                                                                                                               { load ("/a.wav", "1.0", 1), show } },
        { "volume meanwhile",     [] (AudioEngine& e) { e.loadTrack (track ("/a.wav")); e.setTrackVolume (0.3f); },
                                                                                                               { load ("/a.wav", "0.300000011920929", 1), show } },
        { "unloaded",             [] (AudioEngine& e) { e.loadTrack (track ("/a.wav")); e.play(); e.unloadTrack(); },  { show } },
        { "empty path",           [] (AudioEngine& e) { e.loadTrack (track ("")); e.play(); },                 { show } },
        { "show window",          [] (AudioEngine& e) { e.showVideoWindow(); },                                { show } },
        // The engine must not keep (and play) what it had under this track's name.
        { "load too long, play",  [] (AudioEngine& e) { e.loadTrack (track (quotedPath())); e.play(); },       { unload, show } },
    };

    setMode ("never-ready");

    for (const auto& c : cases)
    {
        // A new engine per case restarts the load ids, which is why the expected texts can name
        // ids 1 and 2.
        engine = std::make_unique<AudioEngine>();
        c.before (*engine);
        ASSERT_EQ (engine->launchAttempts, 1) << c.name;

        FakeEngineSide side (engine->sharedMemory);
        EXPECT_TRUE (side.takeCommands().isEmpty()) << c.name << ": nothing reaches an engine that is not ready";
        side.setReady (true);
        // This tick sees ready for the first time and performs the connect step: it marks the
        // engine connected and sends the pending commands in one go.
        engine->timerCallback();

        EXPECT_TRUE (engine->connected) << c.name;
        EXPECT_EQ (side.takeCommands(), c.expected) << c.name;
        EXPECT_FALSE (engine->playPending) << c.name;

        side.setReady (false);   // so the shutdown kills the stand-in without the quit wait
        engine.reset();
    }
}

TEST_F (ConnectedLink, WhileConnectedCommandsGoOutAtOnce)
{
    setMode ("never-ready");
    engine->ensureEngineRunning();
    FakeEngineSide side (engine->sharedMemory);
    side.setReady (true);
    engine->timerCallback();
    side.takeCommands();

    engine->play();   // no track: nothing
    engine->loadTrack (track ("/a.wav"));
    engine->loadTrack (track ("/a.wav"));
    engine->play();
    engine->setTrackVolume (0.5f);
    engine->setTrackRate (0.8f);
    engine->pause();
    engine->stopAllPlayback();
    engine->showVideoWindow();
    engine->remotePlayer->setPosition (0.25f);
    engine->unloadTrack();

    // Loading the same path twice sends two loads with ids 1 and 2; an equal path is not taken as
    // already loaded. Calls now map one to one to commands in call order, apart from the play
    // without a track.
    EXPECT_EQ (side.takeCommands(), strings ({
        load ("/a.wav", "1.0", 1), load ("/a.wav", "1.0", 2), play,
        "{\"type\": \"volume\", \"val\": 0.5}", "{\"type\": \"rate\", \"val\": 0.800000011920929}",
        "{\"type\": \"pause\"}", "{\"type\": \"stop\"}", show, "{\"type\": \"seek\", \"pos\": 0.25}", "{\"type\": \"unload\"}" }));

    // The status snapshot follows the engine while it is ready.
    side.setPlaying (true);
    side.setPosition (0.5f);
    side.setDurationMs (4000);
    engine->timerCallback();
    EXPECT_TRUE (engine->remotePlayer->isPlaying);
    EXPECT_EQ (engine->remotePlayer->position, 0.5f);
    EXPECT_EQ (engine->remotePlayer->durationMs, 4000);
    side.setReady (false);
}

TEST_F (ConnectedLink, RestoredStateLoadsButNeverPlays)
{
    setMode ("never-ready");
    MarovaneAudioProcessor processor;
    auto& e = processor.audioEngine;
    e.loadTrack (track ("/before.wav"));
    e.play();
    ASSERT_TRUE (e.playPending);

    // The active index counts from 0, so 1 selects /y.wav. Its volume of 0.5 must show up in the
    // load.
    auto xml = juce::parseXML ("<LumerockState active=\"1\"><Playlist><Item path=\"/x.wav\"/><Item path=\"/y.wav\" vol=\"0.5\"/></Playlist></LumerockState>");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FALSE (e.playPending);

    FakeEngineSide side (e.sharedMemory);
    side.setReady (true);
    e.timerCallback();

    // /before.wav took id 1 and is replaced before anything is sent, so the restored track goes
    // out with id 2. No play follows, although one was pending before the restore.
    EXPECT_EQ (side.takeCommands(), strings ({ load ("/y.wav", "0.5", 2), show }));

    // A restore while connected sends the load at once, and still no play.
    processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (side.takeCommands(), strings ({ load ("/y.wav", "0.5", 3) }));
    side.setReady (false);
}

TEST_F (ConnectedLink, EngineThatQuitsByItselfIsRelaunchedByTheStartingRules)
{
    setMode ("never-ready");
    engine->ensureEngineRunning();
    FakeEngineSide side (engine->sharedMemory);
    side.setReady (true);
    engine->timerCallback();
    ASSERT_TRUE (engine->connected);

    // The engine clears its ready flag; its process still runs.
    side.setReady (false);
    // A cleared ready flag ends the connection at the next tick but is no death while the process
    // runs: no relaunch yet, and no line about it in the log.
    clock.advance (1000);
    engine->timerCallback();
    EXPECT_FALSE (engine->connected);
    EXPECT_EQ (engine->launchAttempts, 1);
    EXPECT_EQ (countNewLogLines ("the engine process died"), 0);

    // 1000 + 19000 reaches 20000 ms since the launch, when an engine that is not ready gets
    // replaced. The drop of ready does not restart that count.
    clock.advance (19000);
    engine->timerCallback();
    EXPECT_EQ (engine->launchAttempts, 2) << "20000 ms after the launch the running process is replaced";
}

namespace
{
    // One block of the DAW's audio thread, with a note-on 15 when asked.
    void runBlock (AudioEngine& e, bool playPauseNote)
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;

        if (playPauseNote)
            midi.addEvent (juce::MidiMessage::noteOn (1, 15, (juce::uint8) 100), 0);

        e.processPluginBlock (buffer, midi);
    }

    int playPauseCount (AudioEngine& e) { return e.sharedMemory.header->midiPlayPauseCount.load(); }
}

TEST_F (ConnectedLink, PlayRequestBetweenReadyAndTheConnectLoadIsPassedOnOnceTheLoadCompletes)
{
    // Steps: R engine ready, N block with note 15, B block without, T timer tick (the
    // connect step on the first one), L the engine reports the newest load as done.
    // `counts` is the engine's play/pause counter after each step.
    struct Case { const char* name; bool track; const char* steps; const char* counts; };
    // A note in a block between ready and the finished load is held and counted by the first block
    // after the load: RNTBLB stays 0 until the last B. In RNTLN the last block adds the held
    // request and its own note, giving 2. Two held notes toggle back to nothing. A note before
    // ready counts at once, and so does one after the load; without a track the held note is
    // dropped and the next note counts directly.
    const Case cases[] = {
        { "note before the connect step", true,  "RNTBLB",  "000001" },
        { "note after the connect step",  true,  "RTNBLB",  "000001" },
        { "note in the block that sees the load done", true, "RNTLN", "00002" },
        { "two notes cancel out",         true,  "RNNTLB",  "000000" },
        { "after the load, at once",      true,  "RTLBN",   "00001" },
        { "before ready, as ever",        true,  "NRTLB",   "11111" },
        { "empty playlist: dropped",      false, "RNTBNB",  "000011" },
    };

    setMode ("never-ready");

    for (const auto& c : cases)
    {
        engine = std::make_unique<AudioEngine>();

        // Both branches launch the engine; the second does so without a track, so the connect step
        // has no load to wait for.
        if (c.track)
            engine->loadTrack (track ("/a.wav"));
        else
            engine->ensureEngineRunning();

        FakeEngineSide side (engine->sharedMemory);
        const int start = playPauseCount (*engine);
        juce::String counts;

        for (auto* s = c.steps; *s != 0; ++s)
        {
            switch (*s)
            {
                case 'R': side.setReady (true); break;
                case 'N': runBlock (*engine, true); break;
                case 'B': runBlock (*engine, false); break;
                case 'T': engine->timerCallback(); break;
                case 'L': side.reportLoad ((int) engine->loadId, true); break;
                default: FAIL() << *s;
            }

            // Each step adds one digit, so the string lines up with steps character by character
            // as long as the counter grows by less than 10.
            counts << juce::String (playPauseCount (*engine) - start);
        }

        EXPECT_EQ (counts, juce::String (c.counts)) << c.name;

        // A track loaded later never takes up a request the connect step dropped.
        engine->loadTrack (track ("/later.wav"));
        // The last digit of counts is the final total, so this checks that the later load and its
        // block add nothing to it.
        side.reportLoad ((int) engine->loadId, true);
        runBlock (*engine, false);
        EXPECT_EQ (juce::String (playPauseCount (*engine) - start), juce::String (c.counts).getLastCharacters (1)) << c.name;

        side.setReady (false);
        engine.reset();
    }
}

TEST_F (ConnectedLink, AfterARelaunchTheHeldRequestWaitsForTheNewEnginesLoad)
{
    setMode ("never-ready");
    engine->loadTrack (track ("/a.wav"));
    FakeEngineSide side (engine->sharedMemory);
    side.setReady (true);
    engine->timerCallback();
    side.reportLoad ((int) engine->loadId, true);
    runBlock (*engine, false);
    ASSERT_EQ (engine->loadId, 1u);

    // The engine dies with ready set; its report of load 1 stays in the file.
    ASSERT_TRUE (waitForStarts (1));
    ::kill (starts()[0].pid, SIGKILL);
    ASSERT_TRUE (waitForDeath (starts()[0].pid));
    clock.advance (2500);
    engine->timerCallback();
    ASSERT_EQ (engine->launchAttempts, 2);
    side.takeCommands();

    const int start = playPauseCount (*engine);
    side.setReady (true);
    // This note falls between ready and the new connect step, so it is held. The report still
    // names load 1 while the connect step sends load 2, and only a report of the newest id may
    // release the note.
    runBlock (*engine, true);
    engine->timerCallback();
    ASSERT_TRUE (engine->connected);
    EXPECT_EQ (side.takeCommands(), strings ({ load ("/a.wav", "1.0", 2), show })) << "a new id for the new engine";
    runBlock (*engine, false);
    EXPECT_EQ (playPauseCount (*engine), start) << "the old report does not count";

    // Now the report matches the newest id, and the next block, not the report itself, raises the
    // counter by one.
    side.reportLoad (2, true);
    runBlock (*engine, false);
    EXPECT_EQ (playPauseCount (*engine), start + 1);
    side.setReady (false);
}
