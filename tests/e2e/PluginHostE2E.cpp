// The plug-in as a DAW meets it: loaded from its bundle by MarovaneHost, which uses
// JUCE's VST3 hosting code and none of the plug-in's classes.

#include "E2EHarness.h"

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <filesystem>
#include <thread>

using namespace e2e;

namespace
{
// The system's temporary folder is shared, so this also finds files of other hosts running at the
// same moment. The tests call it after runHost has returned, when their own instances should have
// removed theirs.
juce::Array<juce::File> sessionFilesLeft()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .findChildFiles (juce::File::findFiles, false, "Marovane2_IPC_v5_*.dat");
}
} // namespace

TEST (PluginHostE2E, ScanShowsThePluginIdentity)
{
    // The scan fields are what a DAW lists and files the plug-in under, so a change of name,
    // vendor or category shows up here first.
    const auto r = runHost ({ "--scan" });
    ASSERT_EQ (r.exitCode, 0) << describe (r);

    EXPECT_EQ (r.scanValue ("name"), "Marovane2");
    EXPECT_EQ (r.scanValue ("vendor"), "Keldrith");
    EXPECT_EQ (r.scanValue ("version"), "2.0.1");
    EXPECT_TRUE (r.scanValue ("category").contains ("Instrument")) << r.scanValue ("category");
    EXPECT_TRUE (r.scanValue ("category").contains ("Synth")) << r.scanValue ("category");
    EXPECT_EQ (r.scanValue ("isInstrument"), "1");
    EXPECT_EQ (r.scanValue ("numInputChannels"), "0");
    EXPECT_EQ (r.scanValue ("numOutputChannels"), "2");
    EXPECT_NE (r.scanValue ("uid"), "0");

    // The VST3 class IDs come from the manufacturer and plug-in codes by JUCE's rule.
    const auto classes = r.linesWith ("CLASS ");
    // The processor and its edit controller are separate VST3 classes, each with its own ID.
    ASSERT_EQ (classes.size(), 2) << r.output;
    // Hosts find a VST3 in a saved project by its class ID. Changing the manufacturer or plug-in
    // code changes these values, and projects saved before would no longer find the plug-in.
    EXPECT_TRUE (r.output.contains ("CLASS cid=ABCDEF01-9182FAEB-4B656C64-4D727632 category=\"Audio Module Class\" name=\"Marovane2\"")) << r.output;
    EXPECT_TRUE (r.output.contains ("CLASS cid=ABCDEF01-1234ABCD-4B656C64-4D727632 category=\"Component Controller Class\" name=\"Marovane2\"")) << r.output;
    EXPECT_TRUE (r.output.contains ("FACTORY vendor=\"Keldrith\"")) << r.output;
}

TEST (PluginHostE2E, HostSeesOneStereoOutputBusAndMidiIn)
{
    const auto r = runHost ({ "--layouts" });
    ASSERT_EQ (r.exitCode, 0) << describe (r);

    const auto layout = r.line ("LAYOUT ");
    // Stereo is the one layout accepted here; mono and 5.1 must be refused rather than taken and
    // left partly filled.
    EXPECT_EQ (intField (layout, "stereo"), 1) << layout;
    EXPECT_EQ (intField (layout, "mono"), 0) << layout;
    EXPECT_EQ (intField (layout, "5.1"), 0) << layout;
    EXPECT_EQ (intField (layout, "inputBuses"), 0) << layout;
    EXPECT_EQ (intField (layout, "outputBuses"), 1) << layout;
    EXPECT_EQ (parseFields (layout)["outputBusName"], "Output") << layout;
    EXPECT_EQ (intField (layout, "acceptsMidi"), 1) << layout;
    EXPECT_EQ (intField (layout, "producesMidi"), 0) << layout;
}

TEST (PluginHostE2E, WithoutAnEngineOutputIsSilentWhileHeartbeatAndMidiCountersMove)
{
    const auto out = workFolder().getChildFile ("silent.wav");
    // 15 on channel 1 and 16 counts, velocity 0 does not; 16 and 17 once each.
    const auto r = runHost ({ "--fast", "--blocks", "200", "--out", out.getFullPathName(), "--print-session",
                              "--midi", "15@0,15@10,16@20,17@30,15@40:ch16,15@50:v0,60@60" });
    ASSERT_EQ (r.exitCode, 0) << describe (r);

    const auto info = sessionInfo (r);
    EXPECT_EQ (intField (info, "engineReady"), 0) << info;
    // The three are note 15 at blocks 0, 10 and 40, the last on channel 16. A note-on with
    // velocity 0 is a note-off in MIDI, so block 50 adds nothing, and note 60 moves none of these
    // counters.
    EXPECT_EQ (intField (info, "midiPlayPauseCount"), 3) << info;
    EXPECT_EQ (intField (info, "midiStopCount"), 1) << info;
    EXPECT_EQ (intField (info, "midiShowVideoCount"), 1) << info;
    // This is a lower bound of one beat for each of the 200 blocks; more beats are accepted.
    EXPECT_GE (intField (info, "pluginHeartbeat"), 200) << info;

    const auto wav = readWav (out);
    ASSERT_TRUE (wav.ok);
    EXPECT_EQ (wav.sampleRate, 48000.0);
    ASSERT_EQ (wav.buffer.getNumChannels(), 2);
    // 200 blocks of 512 frames make 102400, so the host wrote every block even though no engine
    // supplied audio.
    EXPECT_EQ (wav.buffer.getNumSamples(), 200 * 512);
    // The comparison with zero is exact: without an engine the buffer has to be cleared, and
    // leftover data or faint noise would fail.
    EXPECT_EQ (peak (wav.buffer, 0), 0.0f);
    EXPECT_EQ (peak (wav.buffer, 1), 0.0f);
}

TEST (PluginHostE2E, PreparesAtEveryRateAndBlockSizeAndTakesShorterAndOddBlocks)
{
    // VST3 forbids blocks above the prepared maximum, so the sizes stay within it.
    struct Case { const char* rate; int block; const char* sizes; int expectedRate; };
    // The sizes are used in turn, over and over, and include single-frame and odd blocks. The rate
    // of 44100.4 must appear in the session as the whole number 44100.
    const Case cases[] = {
        { "44100", 64,    "64,1,63,17",         44100 },
        { "48000", 1024,  "1024,7,1023,512",    48000 },
        { "96000", 333,   "333,1,332,100",      96000 },
        { "44100.4", 256, "256,255,3",          44100 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, block " + juce::String (c.block));
        const auto out = workFolder().getChildFile ("prepare.wav");
        const auto r = runHost ({ "--fast", "--rate", c.rate, "--block", juce::String (c.block), "--block-sizes", c.sizes,
                                  "--blocks", "24", "--midi", "15@3,16@5", "--out", out.getFullPathName(), "--print-session" });
        ASSERT_EQ (r.exitCode, 0) << describe (r);

        const auto info = sessionInfo (r);
        EXPECT_EQ (intField (info, "hostSampleRate"), c.expectedRate) << info;
        // The session holds the prepared maximum, not the size of the latest block, which is often
        // smaller.
        EXPECT_EQ (intField (info, "hostBlockSize"), c.block) << info;
        EXPECT_GE (intField (info, "pluginHeartbeat"), 24) << info;
        EXPECT_EQ (intField (info, "midiPlayPauseCount"), 1) << info;
        EXPECT_EQ (intField (info, "midiStopCount"), 1) << info;

        int expectedFrames = 0;
        const auto sizes = juce::StringArray::fromTokens (c.sizes, ",", "");

        // This follows the host's cycling through the sizes. "64,1,63,17" adds up to 145 frames,
        // and 24 blocks are six rounds, so 870 frames are expected.
        for (int b = 0; b < 24; ++b)
            expectedFrames += sizes[b % sizes.size()].getIntValue();

        const auto wav = readWav (out);
        ASSERT_TRUE (wav.ok);
        EXPECT_EQ (wav.buffer.getNumSamples(), expectedFrames);
        EXPECT_EQ (peak (wav.buffer, 0), 0.0f);
    }
}

TEST (PluginHostE2E, EveryPrepareInOneInstanceRewritesRateAndBlockSize)
{
    // Rates and sizes go both up and down from one step to the next, so a value left over from the
    // step before would show.
    const auto r = runHost ({ "--fast", "--blocks", "4", "--reprepare", "44100:64,96000:1023,48000:1024,44100.4:256,22050:1" });
    ASSERT_EQ (r.exitCode, 0) << describe (r);

    const auto lines = r.linesWith ("PREPARED ");
    // The count is asserted first because the loop below pairs line i with row i of the expected
    // values.
    ASSERT_EQ (lines.size(), 5) << r.output;

    const int expected[][2] = { { 44100, 64 }, { 96000, 1023 }, { 48000, 1024 }, { 44100, 256 }, { 22050, 1 } };

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (intField (lines[i], "hostSampleRate"), expected[i][0]) << lines[i];
        EXPECT_EQ (intField (lines[i], "hostBlockSize"), expected[i][1]) << lines[i];
        EXPECT_EQ (doubleField (lines[i], "peak"), 0.0) << lines[i];
    }
}

TEST (PluginHostE2E, ManyInstancesInOneProcessEachHaveTheirOwnSessionAndCleanUp)
{
    // 20 rounds of 3 instances make the 60 sessions expected below.
    const auto r = runHost ({ "--fast", "--repeat", "20", "--instances", "3", "--blocks", "8", "--midi", "15@1", "--print-session" }, 120000);
    ASSERT_EQ (r.exitCode, 0) << describe (r);

    const auto sessions = r.linesWith ("SESSION ");
    ASSERT_EQ (sessions.size(), 60) << r.output;

    juce::StringArray unique (sessions);
    // The argument turns off ignoring case, so names that differ only in case still count as two
    // sessions.
    unique.removeDuplicates (false);
    EXPECT_EQ (unique.size(), 60);

    // Each instance receives note 15 once. Two instances sharing a session would both count in it
    // and show more than 1.
    for (const auto& info : r.linesWith ("SESSIONINFO "))
        EXPECT_EQ (intField (info, "midiPlayPauseCount"), 1) << info;

    EXPECT_TRUE (r.output.contains ("DONE"));
    EXPECT_TRUE (sessionFilesLeft().isEmpty()) << "the plug-in left session files behind";
}

TEST (PluginHostE2E, HostFollowsTheSessionItsOwnInstanceMade)
{
    // Another program keeps making session files in the same temporary folder while
    // the host creates its instances; the host must still find its own.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // The flag is read by the other thread and set by this one, so it has to be atomic. The list
    // of decoys is filled under the lock.
    std::atomic<bool> stop { false };
    juce::Array<juce::File> decoys;
    juce::CriticalSection decoysLock;

    std::thread other ([&]
    {
        for (int n = 0; ! stop; ++n)
        {
            // The name fits the pattern of the real session files, so the host cannot rule a decoy
            // out by that pattern alone.
            const auto decoy = folder.getChildFile ("Marovane2_IPC_v5_decoy" + juce::String (n) + ".dat");

            if (decoy.create().wasOk())
            {
                std::error_code ignored;
                // The overload with an error code does not throw. An exception that left this
                // thread's function would end the whole test program.
                std::filesystem::resize_file (decoy.getFullPathName().toStdString(), 1048720, ignored);
                // The lock is released at the end of this block, before the sleep.
                const juce::ScopedLock sl (decoysLock);
                decoys.add (decoy);
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    const int instances = 4;
    const auto r = runHost ({ "--fast", "--instances", juce::String (instances), "--blocks", "16", "--print-session" });
    // The thread is stopped and joined before the first ASSERT. A failing ASSERT returns from the
    // test, and destroying a thread that is still joinable terminates the program.
    stop = true;
    other.join();

    // The thread has ended, so the list can be read without the lock. The decoys go before the
    // exit code is checked, so a failed run leaves none behind for the tests that look for
    // leftover files.
    for (const auto& decoy : decoys)
        decoy.deleteFile();

    ASSERT_EQ (r.exitCode, 0) << describe (r);
    // With only a few decoys the host could have found its own session by luck.
    ASSERT_GT (decoys.size(), 10) << "the other program made too few files to tell";

    auto sessions = r.linesWith ("SESSION ");
    ASSERT_EQ (sessions.size(), instances) << r.output;

    for (const auto& line : sessions)
        EXPECT_FALSE (line.contains ("decoy")) << line;

    // Four lines that name fewer than four sessions would mean that the host tied two instances to
    // the same file.
    sessions.removeDuplicates (false);
    EXPECT_EQ (sessions.size(), instances);

    for (int i = 0; i < instances; ++i)
        EXPECT_GE (intField (sessionInfo (r, i), "pluginHeartbeat"), 16) << sessionInfo (r, i);

    // The decoys are gone by now, so a file found here comes from a plug-in instance.
    EXPECT_TRUE (sessionFilesLeft().isEmpty());
}

TEST (PluginHostE2E, StateSurvivesASaveAndRestoreRoundTripAlsoFromABackgroundThread)
{
    // The values test the limits of the round trip: quotes and an ampersand must survive XML
    // escaping, the pitch can be negative, and the speed of 5.0 is out of range. The paths do not
    // exist, since only the stored state matters here.
    const std::vector<TrackSpec> tracks {
        { "/nonexistent/first track.wav", "First", 0.5, 3, 1.25, 4, true },
        { "/nonexistent/zweite \"Spur\" & more.flac", "Zweite", 1.0, -12, 5.0, 0, false },
    };
    // The second track is the active one, so a restore that fell back to index 0 would be noticed.
    const auto xmlFile = writeStateXml ("state.xml", tracks, 1);
    const auto block = workFolder().getChildFile ("state.bin");

    // The empty entry is the plain run; the other adds the host's option for handling state on a
    // background thread.
    for (const char* threadOption : { "", "--state-thread" })
    {
        SCOPED_TRACE (threadOption);
        juce::StringArray args { "--fast", "--blocks", "4", "--state-xml", xmlFile.getFullPathName(),
                                 "--save-state", block.getFullPathName(), "--print-state" };

        // The option is added only when there is one, as an empty string would reach the host as
        // an argument of its own.
        if (juce::String (threadOption).isNotEmpty())
            args.add (threadOption);

        const auto first = runHost (args);
        ASSERT_EQ (first.exitCode, 0) << describe (first);

        // The rest of the line after the prefix is the XML document. parseXML returns null when it
        // cannot be parsed, so the pointer is asserted before it is used.
        auto saved = juce::parseXML (first.line ("STATE ").fromFirstOccurrenceOf ("STATE ", false, false));
        ASSERT_NE (saved, nullptr) << first.output;
        EXPECT_TRUE (saved->hasTagName ("LumerockState"));
        EXPECT_EQ (saved->getIntAttribute ("active"), 1);

        auto* playlist = saved->getChildByName ("Playlist");
        ASSERT_NE (playlist, nullptr);
        ASSERT_EQ (playlist->getNumChildElements(), 2);

        auto* a = playlist->getChildElement (0);
        EXPECT_EQ (a->getStringAttribute ("path"), tracks[0].path);
        EXPECT_EQ (a->getStringAttribute ("title"), "First");
        // 0.5 and 1.25 have exact binary forms, so they must come back unchanged; 2.1 has none and
        // is compared with a tolerance further down.
        EXPECT_DOUBLE_EQ (a->getDoubleAttribute ("vol"), 0.5);
        EXPECT_EQ (a->getIntAttribute ("pitch"), 3);
        EXPECT_DOUBLE_EQ (a->getDoubleAttribute ("speed"), 1.25);
        EXPECT_EQ (a->getIntAttribute ("delay"), 4);
        EXPECT_TRUE (a->getBoolAttribute ("xfade"));

        auto* b = playlist->getChildElement (1);
        EXPECT_EQ (b->getStringAttribute ("path"), tracks[1].path);
        EXPECT_EQ (b->getIntAttribute ("pitch"), -12);
        EXPECT_NEAR (b->getDoubleAttribute ("speed"), 2.1, 1e-6);   // clamped on reading
        EXPECT_FALSE (b->getBoolAttribute ("xfade"));

        // The saved block restores the same state in a new instance.
        args = { "--fast", "--blocks", "4", "--load-state", block.getFullPathName(), "--print-state" };

        if (juce::String (threadOption).isNotEmpty())
            args.add (threadOption);

        const auto second = runHost (args);
        ASSERT_EQ (second.exitCode, 0) << describe (second);
        // Comparing the whole text covers every attribute, including those not checked one by one.
        // The speed was already brought down to 2.1 in the first run, so a second reading has
        // nothing left to clamp.
        EXPECT_EQ (second.line ("STATE "), first.line ("STATE "));
    }
}

TEST (PluginHostE2E, AStateBlockThatIsNotJucesWrapperChangesNothing)
{
    const auto garbage = workFolder().getChildFile ("garbage.bin");
    // Plain text stands in for a damaged or foreign state block.
    garbage.replaceWithText ("this is not a plug-in state");

    const auto r = runHost ({ "--fast", "--blocks", "4", "--load-state", garbage.getFullPathName(), "--print-state" });
    // The host still ends normally: a block that cannot be read is not an error of the run.
    ASSERT_EQ (r.exitCode, 0) << describe (r);

    auto saved = juce::parseXML (r.line ("STATE ").fromFirstOccurrenceOf ("STATE ", false, false));
    ASSERT_NE (saved, nullptr) << r.output;
    // An active index of -1 goes with the empty playlist: no track is selected, because there is
    // none.
    EXPECT_EQ (saved->getIntAttribute ("active"), -1);
    // This is asserted because the next line uses the pointer.
    ASSERT_NE (saved->getChildByName ("Playlist"), nullptr);
    EXPECT_EQ (saved->getChildByName ("Playlist")->getNumChildElements(), 0);
}

TEST (PluginHostE2E, EditorOpensAndClosesRepeatedlyWhileBlocksRun)
{
    // An editor needs a window, so without a display the test is skipped rather than failed.
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    // 200 real-time blocks of 512 at 48 kHz last about 2 s; the cycles run beside them.
    const auto r = runHost ({ "--editor-cycles", "6", "--blocks", "200", "--midi", "15@20,17@40", "--print-session" }, 90000);
    ASSERT_EQ (r.exitCode, 0) << describe (r);
    EXPECT_TRUE (r.output.contains ("EDITOR cycles=6")) << r.output;

    const auto info = sessionInfo (r);
    // Opening and closing the editor must not hold up the audio: all 200 blocks still have to
    // beat, and each note counts once.
    EXPECT_GE (intField (info, "pluginHeartbeat"), 200) << info;
    EXPECT_EQ (intField (info, "midiPlayPauseCount"), 1) << info;
    EXPECT_EQ (intField (info, "midiShowVideoCount"), 1) << info;
}

TEST (PluginHostE2E, EditorSnapshotShowsThePaintedEditor)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    const auto png = workFolder().getChildFile ("editor.png");
    const auto r = runHost ({ "--snapshot", png.getFullPathName() }, 90000);
    ASSERT_EQ (r.exitCode, 0) << describe (r);

    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (image.isValid());
    // The size limits rule out an editor that opened collapsed; the uniform field then tells
    // whether anything was drawn in it.
    EXPECT_GT (image.getWidth(), 100);
    EXPECT_GT (image.getHeight(), 100);
    EXPECT_EQ (intField (r.line ("SNAPSHOT "), "uniform"), 0) << "the editor did not paint anything";
}

TEST (PluginHostE2E, BadCommandLinesAndMissingBundlesFailClearly)
{
    // The three failures have their own exit codes, so a caller can tell them apart: 2 for a
    // missing bundle, 1 for a bad argument, 3 for an engine that did not get ready in time.
    const auto missing = runHost ({ "--plugin", "/nonexistent/Marovane2.vst3", "--scan" });
    EXPECT_EQ (missing.exitCode, 2) << describe (missing);
    EXPECT_TRUE (missing.output.contains ("plug-in not found")) << missing.output;

    // The event lacks the @ between note and block, so it must be refused rather than read as some
    // other note.
    const auto bad = runHost ({ "--midi", "15at0" });
    EXPECT_EQ (bad.exitCode, 1) << describe (bad);

    // Without a track nothing wants the engine, so waiting for it gives up.
    const auto notReady = runHost ({ "--wait-ready", "0.5", "--blocks", "4" });
    EXPECT_EQ (notReady.exitCode, 3) << describe (notReady);
    EXPECT_TRUE (notReady.output.contains ("did not become ready")) << notReady.output;
}
