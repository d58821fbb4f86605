// Marovane2.clap as CLAP hosts meet it: MarovaneHost's CLAP host (dlopen, clap_entry, the
// plug-in factory, extensions, events, streams, an embedded editor), Debian's Qtractor
// scanner, and the engine found beside the .clap file.

#include "E2EHarness.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <iostream>

using namespace e2e;

namespace
{
juce::File clapFile()
{
    return juce::File (juce::String (MAROVANE_TEST_CLAP));
}

HostResult runClap (juce::StringArray args, int timeoutMs = 60000)
{
    args.insert (0, "--plugin");
    args.insert (1, clapFile().getFullPathName());
    return runHost (args, timeoutMs);
}

const juce::String qtractorScanner ("/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan");

// Lays out the CLAP form into the folder as install_clap does; false when that failed.
bool installClapInto (const juce::File& folder, juce::String& output)
{
    return runCommand ({ MAROVANE_CMAKE, "-DFROM=" + clapFile().getParentDirectory().getFullPathName(),
                         "-DTO=" + folder.getFullPathName(), "-P", MAROVANE_INSTALL_CLAP_SCRIPT }, 30000, &output);
}

bool engineBesideClap()
{
    return clapFile().getSiblingFile ("MarovaneEngine").existsAsFile();
}

// What a host's full scan of a CLAP folder queues, as Qtractor's does: every file below
// it, links followed, that looks like a shared library or is a .clap file.
juce::Array<juce::File> scanQueue (const juce::File& folder)
{
    juce::Array<juce::File> queued;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles,
                                                             juce::File::FollowSymlinks::noCycles))
    {
        const auto name = entry.getFile().getFileName();

        if (name.matchesWildcard ("*.so*", false) || name.endsWith (".clap"))
            queued.add (entry.getFile());
    }

    return queued;
}

// Qtractor's scanner's answer for one file: its CLAP| line, empty when it gave none.
juce::String qtractorAnswer (const juce::File& file)
{
    juce::String output;
    runCommand ({ "sh", "-c", "printf 'CLAP:%s\\n' \"$1\" | \"$0\"", qtractorScanner, file.getFullPathName() }, 30000, &output);

    for (const auto& l : juce::StringArray::fromLines (output))
        if (l.startsWith ("CLAP|"))
            return l;

    return {};
}
} // namespace

TEST (ClapHostE2E, EntryDescriptorPortsAndExtensionsShowTheIdentity)
{
    const auto r = runClap ({ "--scan" });
    ASSERT_EQ (r.exitCode, 0) << describe (r);

    EXPECT_EQ (r.line ("CLAPENTRY "), "CLAPENTRY version=1.2.0 plugins=1 descriptorPastEnd=null");
    EXPECT_EQ (r.line ("CLAPDESC "), "CLAPDESC id=com.keldrith.marovane2 name=\"Marovane2\" vendor=\"Keldrith\" version=\"2.0.1\""
                                     " description=\"Marovane2\" url=\"\" manual_url=\"\" support_url=\"\" features=instrument"
                                     " clapVersion=1.2.0");
    EXPECT_EQ (r.line ("CLAPPORTS "), "CLAPPORTS audioIn=0 audioOut=1 out0=Output:2:stereo:main"
                                      " noteIn=1 noteIn0dialects=3 noteIn0preferred=1 noteOut=0");
    EXPECT_EQ (r.line ("CLAPEXT "), "CLAPEXT audio-ports=1 note-ports=1 state=1 latency=1 render=1 gui=1 timer-support=1"
                                    " posix-fd-support=1 params=0 no-such-extension=0 latency=0 hardRealtime=0 guiX11=1 guiX11Floating=0");

    EXPECT_EQ (r.scanValue ("name"), "Marovane2");
    EXPECT_EQ (r.scanValue ("format"), "CLAP");
    EXPECT_EQ (r.scanValue ("isInstrument"), "1");
    EXPECT_EQ (r.scanValue ("numInputChannels"), "0");
    EXPECT_EQ (r.scanValue ("numOutputChannels"), "2");
}

TEST (ClapHostE2E, TheModuleExportsClapEntryAlone)
{
    if (! toolAvailable ("nm"))
        GTEST_SKIP() << "needs nm";

    juce::String symbols;
    ASSERT_TRUE (runCommand ({ "nm", "-D", "--defined-only", clapFile().getFullPathName() }, 30000, &symbols));

    juce::StringArray names;

    for (const auto& line : juce::StringArray::fromLines (symbols))
        if (line.trim().isNotEmpty())
            names.add (line.fromLastOccurrenceOf (" ", false, false));

    EXPECT_EQ (names.joinIntoString (","), "clap_entry") << symbols;
}

TEST (ClapHostE2E, AMisbehavingHostGetsTheAnswersTheAbiAsksFor)
{
    const auto r = runClap ({ "--clap-probe" });
    ASSERT_EQ (r.exitCode, 0) << describe (r);

    // What each wrong (or borderline) call must answer: 0/false or null where it is refused,
    // 1/CLAP_PROCESS_CONTINUE where the plug-in copes.
    const std::pair<const char*, const char*> expected[] = {
        { "unknownFactory", "null" }, { "nullFactoryId", "null" }, { "descriptorPastEnd", "null" },
        { "createUnknownId", "null" }, { "createNullId", "null" }, { "createNullHost", "null" },
        { "secondInit", "0" }, { "unknownExtension", "null" }, { "nullExtension", "null" },
        { "renderOffline", "1" }, { "renderRealtime", "1" }, { "renderUnknownMode", "0" },
        { "processBeforeActivate", "0" }, { "processNull", "0" }, { "startBeforeActivate", "0" },
        { "activateZeroRate", "0" }, { "activateNoFrames", "0" }, { "activate", "1" }, { "secondActivate", "0" },
        { "startProcessing", "1" },
        { "processTooLong", "1" }, { "tooLongSilent", "1" }, { "processNoOutputs", "1" }, { "processMono", "1" },
        { "processNullChannels", "1" }, { "processEmpty", "1" }, { "processNullEvents", "1" }, { "processBadEvents", "1" },
        { "saveByteByByte", "1" }, { "saveNullStream", "0" }, { "saveFailingStream", "0" }, { "saveStuckStream", "0" },
        { "loadNullStream", "0" }, { "loadErroringStream", "0" }, { "loadOverlongRead", "0" }, { "loadEmptyStream", "0" },
        { "loadShortState", "0" }, { "loadGarbage", "0" }, { "loadWholeState", "1" },
        { "audioPortPastEnd", "0" }, { "audioInputPort", "0" }, { "audioPortNullInfo", "0" },
        { "noteOutputPort", "0" }, { "notePortNullInfo", "0" },
        { "guiFloating", "0" }, { "guiWin32", "0" }, { "guiNullApi", "0" }, { "guiCreateCocoa", "0" },
        { "guiSizeBeforeCreate", "0" }, { "guiCreate", "1" }, { "guiSecondCreate", "0" }, { "guiNullParent", "0" },
        { "guiWrongParentApi", "0" }, { "guiTransient", "0" }, { "guiSizeNullOut", "0" },
        { "foreignPluginProcess", "0" }, { "foreignPluginExtension", "null" },
        { "processAfterDeactivate", "0" }, { "reactivate", "1" }, { "done", "1" },
    };

    for (const auto& [name, value] : expected)
        EXPECT_EQ (r.line ("PROBE " + juce::String (name) + "="), "PROBE " + juce::String (name) + "=" + value) << r.output;

    // The block saved one byte a call is the plug-in's whole state.
    EXPECT_GT (r.line ("PROBE savedSize=").fromFirstOccurrenceOf ("=", false, false).getIntValue(), 50);
}

TEST (ClapHostE2E, NotesAndMidiEventsMoveTheCountersAsAVst3HostsNotesDo)
{
    // The same note-ons through the VST3 form and through both CLAP dialects, also with
    // the host offering no extensions at all (JUCE's own message thread).
    const juce::String notes ("15@0,15@10,16@20,17@30,15@40:ch16,15@50:v0,60@60,16@61,16@61");
    const juce::StringArray counters { "midiPlayPauseCount", "midiStopCount", "midiShowVideoCount" };
    const auto vst3 = runHost ({ "--fast", "--blocks", "80", "--print-session", "--midi", notes });
    ASSERT_EQ (vst3.exitCode, 0) << describe (vst3);

    const juce::StringArray variants[] = {
        { "--clap-events", "note" },
        { "--clap-events", "midi" },
        { "--clap-events", "note", "--clap-host-extensions", "none" },
    };

    for (const auto& variant : variants)
    {
        SCOPED_TRACE (variant.joinIntoString (" "));
        juce::StringArray args { "--fast", "--blocks", "80", "--print-session", "--midi", notes };
        args.addArray (variant);
        const auto clap = runClap (args);
        ASSERT_EQ (clap.exitCode, 0) << describe (clap);

        for (const auto& counter : counters)
            EXPECT_EQ (intField (sessionInfo (clap), counter), intField (sessionInfo (vst3), counter)) << counter;

        EXPECT_EQ (intField (sessionInfo (clap), "midiPlayPauseCount"), 3);
        EXPECT_EQ (intField (sessionInfo (clap), "midiStopCount"), 3);
        EXPECT_GE (intField (sessionInfo (clap), "pluginHeartbeat"), 80);
    }
}

TEST (ClapHostE2E, ProcessAllocatesNothingAndTakesNoLockOnTheAudioThread)
{
    if (MAROVANE_SANITIZED)
        GTEST_SKIP() << "the host counts heap and lock calls only outside sanitizer builds";

    // Odd block sizes, a flood of notes in both dialects, two instances, a restored playlist.
    const auto state = writeStateXml ("clap-audio.xml", { { "/nonexistent/a.wav", "A", 0.5, 2, 1.0, 0, false } }, 0);
    juce::String notes;

    for (int b = 0; b < 200; b += 3)
        notes << (15 + (b / 3) % 3) << "@" << b << ",60@" << b << ",";

    for (const char* events : { "note", "midi" })
    {
        SCOPED_TRACE (events);
        const auto r = runClap ({ "--fast", "--blocks", "200", "--block", "1024", "--block-sizes", "1024,1,333,64,1023",
                                  "--instances", "2", "--state-xml", state.getFullPathName(), "--midi", notes,
                                  "--clap-events", events, "--print-session" });
        ASSERT_EQ (r.exitCode, 0) << describe (r);

        const auto audio = r.line ("CLAPAUDIO ");
        EXPECT_EQ (intField (audio, "counted"), 1) << audio;
        EXPECT_EQ (intField (audio, "processCalls"), 400) << audio;
        EXPECT_EQ (intField (audio, "heapCalls"), 0) << audio;
        EXPECT_EQ (intField (audio, "lockCalls"), 0) << audio;
        EXPECT_EQ (intField (sessionInfo (r), "midiPlayPauseCount"), 23) << sessionInfo (r);
        EXPECT_EQ (intField (sessionInfo (r), "midiStopCount"), 22) << sessionInfo (r);
        EXPECT_EQ (intField (sessionInfo (r), "midiShowVideoCount"), 22) << sessionInfo (r);
    }
}

TEST (ClapHostE2E, StateSavedThroughTheStreamsRestoresByteIdentical)
{
    const std::vector<TrackSpec> tracks {
        { "/nonexistent/first track.wav", "First", 0.5, 3, 1.25, 4, true },
        { "/nonexistent/zweite \"Spur\" & more.flac", "Zweite", 1.0, -12, 5.0, 0, false },
    };
    const auto xmlFile = writeStateXml ("clap-state.xml", tracks, 1);
    const auto first = workFolder().getChildFile ("clap-first.bin");
    const auto second = workFolder().getChildFile ("clap-second.bin");

    for (const char* extensions : { "all", "none" })
    {
        SCOPED_TRACE (extensions);
        const auto save = runClap ({ "--fast", "--blocks", "4", "--state-xml", xmlFile.getFullPathName(),
                                     "--save-state", first.getFullPathName(), "--clap-host-extensions", extensions });
        ASSERT_EQ (save.exitCode, 0) << describe (save);
        EXPECT_EQ (save.line ("STATELOAD "), "STATELOAD ok=1");

        const auto restore = runClap ({ "--fast", "--blocks", "4", "--load-state", first.getFullPathName(), "--state-thread",
                                        "--save-state", second.getFullPathName(), "--clap-host-extensions", extensions });
        ASSERT_EQ (restore.exitCode, 0) << describe (restore);
        EXPECT_EQ (restore.line ("STATELOAD "), "STATELOAD ok=1");

        juce::MemoryBlock a, b;
        ASSERT_TRUE (first.loadFileAsData (a));
        ASSERT_TRUE (second.loadFileAsData (b));
        EXPECT_GT (a.getSize(), 100u);
        EXPECT_TRUE (a == b) << "the restored state saves differently";

        // It is the processor's own block: JUCE's binary XML with the playlist.
        auto xml = juce::AudioProcessor::getXmlFromBinary (a.getData(), (int) a.getSize());
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->hasTagName ("LumerockState"));
        ASSERT_NE (xml->getChildByName ("Playlist"), nullptr);
        EXPECT_EQ (xml->getChildByName ("Playlist")->getNumChildElements(), 2);
    }

    // A block that is not a state is refused and changes nothing.
    const auto garbage = workFolder().getChildFile ("clap-garbage.bin");
    garbage.replaceWithText ("not a state");
    const auto refused = runClap ({ "--fast", "--blocks", "4", "--load-state", garbage.getFullPathName(), "--print-state" });
    ASSERT_EQ (refused.exitCode, 0) << describe (refused);
    EXPECT_EQ (refused.line ("STATELOAD "), "STATELOAD ok=0");
    EXPECT_TRUE (refused.line ("STATE ").contains ("active=\"-1\"")) << refused.output;

    // Nor does a block nested 100,000 deep, which JUCE's XML parser cannot survive.
    juce::MemoryOutputStream deepText;
    deepText << "<LumerockState active=\"0\"><Playlist><Item path=\"/deep.wav\">";

    for (int i = 0; i < 100000; ++i)
        deepText << "<a>";

    for (int i = 0; i < 100000; ++i)
        deepText << "</a>";

    deepText << "</Item></Playlist></LumerockState>";
    deepText.writeByte (0);

    juce::MemoryOutputStream deepBlock;
    deepBlock.writeInt (0x21324356);
    deepBlock.writeInt ((int) deepText.getDataSize());
    deepBlock.write (deepText.getData(), deepText.getDataSize());
    const auto deep = workFolder().getChildFile ("clap-deep.bin");
    deep.replaceWithData (deepBlock.getData(), deepBlock.getDataSize());

    const auto deepRun = runClap ({ "--fast", "--blocks", "4", "--load-state", deep.getFullPathName(), "--print-state" });
    ASSERT_EQ (deepRun.exitCode, 0) << describe (deepRun);
    EXPECT_EQ (deepRun.line ("STATELOAD "), "STATELOAD ok=0");
    EXPECT_TRUE (deepRun.line ("STATE ").contains ("active=\"-1\"")) << deepRun.output;
}

TEST (ClapHostE2E, TheEditorOpensEmbeddedInTheHostWindowAndTheHostDrivesItsLoop)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    // The picture is of the host's window, and the plug-in's window is its child.
    for (const char* extensions : { "all", "none" })
    {
        SCOPED_TRACE (extensions);
        const auto png = workFolder().getChildFile (juce::String ("clap-editor-") + extensions + ".png");
        const auto r = runClap ({ "--snapshot", png.getFullPathName(), "--blocks", "100", "--clap-host-extensions", extensions }, 90000);
        ASSERT_EQ (r.exitCode, 0) << describe (r);

        const auto snapshot = r.line ("SNAPSHOT ");
        EXPECT_EQ (intField (snapshot, "width"), 1000) << snapshot;
        EXPECT_EQ (intField (snapshot, "height"), 700) << snapshot;
        EXPECT_EQ (intField (snapshot, "uniform"), 0) << "the editor did not paint into the host window";

        // The plug-in's window lives inside the host's embedding window.
        const auto embed = r.line ("EMBED ");
        EXPECT_EQ (intField (embed, "attached"), 1) << embed;
        EXPECT_EQ (intField (embed, "hostWindowChildren"), 1) << embed;

        // The editor's size and its resize limits (800 x 500 to 1920 x 1080), as the gui
        // extension gives them; a size inside the limits is taken, one outside refused.
        EXPECT_EQ (r.line ("GUISIZE "), "GUISIZE size=1000x700 canResize=1 hints=1,1,0 adjustSmall=800x500 adjustLarge=1920x1080"
                                        " setTooSmall=0 setSize=1 sizeAfter=1200x800 hide=1 show=1");

        const auto image = juce::ImageFileFormat::loadFrom (png);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), 1000);

        if (juce::String (extensions) == "all")
        {
            // JUCE's message loop ran on the host's main thread: its fds and its timer.
            const auto loop = r.line ("CLAPLOOP ");
            EXPECT_EQ (intField (loop, "timers"), 1) << loop;
            EXPECT_GT (intField (loop, "timerCalls"), 10) << loop;
            EXPECT_GE (intField (loop, "fds"), 2) << "the message queue and the X display" << loop;
            EXPECT_GT (intField (loop, "fdCalls"), 0) << loop;

            // Kept where a report can show it.
            png.copyFileTo (clapFile().getSiblingFile ("editor-embedded.png"));
        }
        else
        {
            EXPECT_TRUE (r.line ("CLAPLOOP ").isEmpty());
        }
    }
}

TEST (ClapHostE2E, AStrictHostLoadsItAndItsLoopRunsOnTheHostsTimerAndFds)
{
    // A strict host ends the run (exit 6) at a timer or fd registered before init() has
    // returned and it has read the plug-in's timer and fd support.
    const auto r = runClap ({ "--clap-strict", "--fast", "--blocks", "50", "--print-session" });
    ASSERT_EQ (r.exitCode, 0) << describe (r);
    EXPECT_TRUE (r.output.contains ("DONE")) << describe (r);

    if (! hasDisplay())
        GTEST_SKIP() << "the editor's part needs a display (run under xvfb-run)";

    const auto png = workFolder().getChildFile ("clap-editor-strict.png");
    const auto withEditor = runClap ({ "--clap-strict", "--snapshot", png.getFullPathName(), "--blocks", "100" }, 90000);
    ASSERT_EQ (withEditor.exitCode, 0) << describe (withEditor);
    EXPECT_EQ (intField (withEditor.line ("SNAPSHOT "), "uniform"), 0) << "the editor did not paint into the host window";
    EXPECT_EQ (intField (withEditor.line ("EMBED "), "attached"), 1) << withEditor.line ("EMBED ");

    const auto loop = withEditor.line ("CLAPLOOP ");
    EXPECT_EQ (intField (loop, "timers"), 1) << loop;
    EXPECT_GT (intField (loop, "timerCalls"), 10) << loop;
    EXPECT_GE (intField (loop, "fds"), 2) << "the message queue and the X display" << loop;
    EXPECT_GT (intField (loop, "fdCalls"), 0) << loop;
}

TEST (ClapHostE2E, TheInstalledFolderGivesAHostsFullScanTheClapFileAlone)
{
    if (! engineBesideClap())
        GTEST_SKIP() << "no engine beside " << clapFile().getFullPathName() << " (built in the vlc form)";

    // Installed over an earlier layout, whose links the install takes away.
    const auto folder = workFolder().getChildFile ("clap-folder");
    folder.deleteRecursively();
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (juce::File ("/usr/lib/x86_64-linux-gnu/vlc/plugins").createSymbolicLink (folder.getChildFile ("plugins"), true));
    ASSERT_TRUE (juce::File ("/usr/lib/x86_64-linux-gnu/libvlc.so.5").createSymbolicLink (folder.getChildFile ("libvlc.so.5"), true));

    juce::String output;
    ASSERT_TRUE (installClapInto (folder, output)) << output;

    juce::StringArray names;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());

    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ "Marovane2.clap", "MarovaneEngine", "libvlc.5", "libvlccore.9" }));
    EXPECT_EQ (folder.getChildFile ("libvlc.5").getLinkedTarget(), juce::File ("/usr/lib/x86_64-linux-gnu/libvlc.so.5"));
    EXPECT_EQ (folder.getChildFile ("libvlccore.9").getLinkedTarget(), juce::File ("/usr/lib/x86_64-linux-gnu/libvlccore.so.9"));

    const auto queued = scanQueue (folder);
    juce::StringArray queuedNames;

    for (const auto& f : queued)
        queuedNames.add (f.getFileName());

    ASSERT_EQ (queuedNames, juce::StringArray ({ "Marovane2.clap" }));

    if (! juce::File (qtractorScanner).existsAsFile())
        GTEST_SKIP() << "needs Debian's qtractor for the scanner's part";

    if (MAROVANE_SANITIZED)
        GTEST_SKIP() << "a sanitizer build's module loads only into a sanitized program";

    // Qtractor hands each queued file to its scanner and waits 3 s for one that gives no answer.
    int unanswered = 0;
    const auto started = juce::Time::getMillisecondCounter();

    for (const auto& f : queued)
    {
        const auto answer = qtractorAnswer (f);

        if (answer.isEmpty())
            ++unanswered;
        else
            EXPECT_TRUE (answer.contains ("|" + folder.getChildFile ("Marovane2.clap").getFullPathName() + "|")) << answer;
    }

    const auto scanning = juce::Time::getMillisecondCounter() - started;
    std::cout << "Qtractor's scan of the installed folder: " << queued.size() << " file(s) queued, " << scanning
              << " ms in the scanner, " << unanswered << " without an answer (3 s each in Qtractor)" << std::endl;
    EXPECT_EQ (unanswered, 0);
}

TEST (ClapHostE2E, TheEditorOpensAndClosesWhileBlocksRun)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    const auto r = runClap ({ "--editor-cycles", "5", "--blocks", "150", "--midi", "15@20,17@40", "--print-session" }, 90000);
    ASSERT_EQ (r.exitCode, 0) << describe (r);
    EXPECT_TRUE (r.output.contains ("EDITOR cycles=5")) << r.output;
    EXPECT_EQ (intField (sessionInfo (r), "midiPlayPauseCount"), 1);
    EXPECT_EQ (intField (sessionInfo (r), "midiShowVideoCount"), 1);
}

TEST (ClapHostE2E, QtractorsScannerListsAnInstrumentWithAStereoOutputAndNoAudioInput)
{
    if (! juce::File (qtractorScanner).existsAsFile())
        GTEST_SKIP() << "needs Debian's qtractor";

    if (MAROVANE_SANITIZED)
        GTEST_SKIP() << "a sanitizer build's module loads only into a sanitized program";

    // The scanner reads "CLAP:<path>" lines and prints one line per descriptor:
    // CLAP|name|audioIns:audioOuts|midiIns:midiOuts|ctlIns:ctlOuts|flags|file|index|id
    juce::String output;
    const auto started = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (runCommand ({ "sh", "-c", "printf 'CLAP:%s\\n' \"$1\" | \"$0\"", qtractorScanner, clapFile().getFullPathName() },
                             30000, &output)) << output;
    const auto elapsed = juce::Time::getMillisecondCounter() - started;

    juce::String line;

    for (const auto& l : juce::StringArray::fromLines (output))
        if (l.startsWith ("CLAP|"))
            line = l;

    const auto fields = juce::StringArray::fromTokens (line, "|", "");
    ASSERT_EQ (fields.size(), 9) << output;
    EXPECT_EQ (fields[1], "Marovane2");
    EXPECT_EQ (fields[2], "0:2") << "no audio input, a stereo output";
    EXPECT_EQ (fields[3], "1:0") << "a note input, no note output";
    EXPECT_EQ (fields[4], "0:0") << "no parameters";
    EXPECT_EQ (fields[5], "GUI,EXT,RT");
    EXPECT_EQ (fields[6], clapFile().getFullPathName());
    EXPECT_EQ (fields[7], "0");

    // Scanning instantiates the plug-in and its gui but starts no engine, and does not
    // hold the scanner up.
    EXPECT_FALSE (pluginLog().contains ("AudioEngine: launching")) << pluginLog();
    EXPECT_LT (elapsed, 15000u);
}

//==============================================================================
// With the engine beside the .clap file (the vlc form).
class ClapEngineE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! clapFile().getSiblingFile ("MarovaneEngine").existsAsFile())
            GTEST_SKIP() << "no engine beside " << clapFile().getFullPathName() << " (built in the vlc form)";

        if (! hasDisplay())
            GTEST_SKIP() << "the engine opens a window: run under xvfb-run";

        if (! toolAvailable ("sox"))
            GTEST_SKIP() << "sox is needed for the test media";
    }
};

TEST_F (ClapEngineE2E, TheInstalledCopyPlaysWithItsEngineAndLibVlcsOwnPlugins)
{
    const auto folder = workFolder().getChildFile ("clap-installed");
    folder.deleteRecursively();
    juce::String output;
    ASSERT_TRUE (installClapInto (folder, output)) << output;

    const auto sine = makeSine ("clap-installed.wav", 440.0, 4.0, 48000, -6.0);
    TrackSpec t;
    t.path = sine.getFullPathName();
    const auto state = writeStateXml ("clap-installed.xml", { t }, 0);
    const auto out = workFolder().getChildFile ("clap-installed-out.wav");
    const auto installed = folder.getChildFile ("Marovane2.clap");

    const auto r = runHost ({ "--plugin", installed.getFullPathName(), "--state-xml", state.getFullPathName(), "--wait-ready", "30",
                              "--seconds", "3", "--midi", "15@2", "--out", out.getFullPathName() }, 120000);
    ASSERT_EQ (r.exitCode, 0) << describe (r) << "\n--- engine log ---\n" << engineLog();

    // libVLC decoded and delivered the tone: its plug-ins were found with no link to them.
    const auto wav = readWav (out);
    ASSERT_TRUE (wav.ok);
    EXPECT_NEAR (rms (wav.buffer, 0, 48000 * 3 / 2, 48000), std::pow (10.0, -6.0 / 20.0) / std::sqrt (2.0), 0.02);
    EXPECT_NEAR (dominantFrequency (wav.buffer, 0, 48000.0, 48000 * 3 / 2, 48000), 440.0, 2.5);
    EXPECT_TRUE (pluginLog().contains ("AudioEngine: launching (attempt 1): " + folder.getChildFile ("MarovaneEngine").getFullPathName()))
        << pluginLog();
}

TEST_F (ClapEngineE2E, ARestoredTrackPlaysAfterNote15AtItsLevelWithTheEngineFoundBesideTheClapFile)
{
    const auto sine = makeSine ("clap-sine.wav", 440.0, 4.0, 48000, -6.0);
    ASSERT_TRUE (sine.existsAsFile());
    const auto peakLevel = std::pow (10.0, -6.0 / 20.0);

    struct Case { const char* events; double vol; int pitch; bool play; };
    const Case cases[] = {
        { "note", 1.0, 0, true },
        { "midi", 0.5, 0, true },
        { "note", 1.0, 3, true },    // three semitones up: 523 Hz
        { "note", 1.0, 0, false },   // no note 15: nothing plays
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.events) + " vol " + juce::String (c.vol) + " pitch " + juce::String (c.pitch)
                      + (c.play ? " note 15" : " no note"));
        TrackSpec t;
        t.path = sine.getFullPathName();
        t.title = "Sine";
        t.vol = c.vol;
        t.pitch = c.pitch;
        const auto state = writeStateXml ("clap-play.xml", { t }, 0);
        const auto out = workFolder().getChildFile ("clap-play.wav");

        const auto r = runClap ({ "--state-xml", state.getFullPathName(), "--wait-ready", "30", "--rate", "48000", "--block", "512",
                                  "--seconds", "3", "--midi", c.play ? "15@2" : "60@2", "--out", out.getFullPathName(),
                                  "--clap-events", c.events, "--print-session" }, 120000);
        ASSERT_EQ (r.exitCode, 0) << describe (r) << "\n--- plug-in log ---\n" << pluginLog() << "\n--- engine log ---\n" << engineLog();

        // Reading the engine's ring, pitch shifting included, neither allocates nor locks.
        const auto audio = r.line ("CLAPAUDIO ");
        EXPECT_EQ (intField (audio, "heapCalls"), 0) << audio;
        EXPECT_EQ (intField (audio, "lockCalls"), 0) << audio;

        const auto wav = readWav (out);
        ASSERT_TRUE (wav.ok);
        const int from = 48000 * 3 / 2, length = 48000;

        if (! c.play)
        {
            EXPECT_EQ (peak (wav.buffer, 0), 0.0f);
            continue;
        }

        const auto frequency = 440.0 * std::pow (2.0, c.pitch / 12.0);

        for (int ch = 0; ch < 2; ++ch)
        {
            if (c.pitch == 0)
            {
                EXPECT_NEAR (rms (wav.buffer, ch, from, length), c.vol * peakLevel / std::sqrt (2.0), 0.02) << "channel " << ch;
            }

            EXPECT_NEAR (dominantFrequency (wav.buffer, ch, 48000.0, from, length), frequency, frequency * 0.005) << "channel " << ch;
        }
    }

    // The engine was the one beside the .clap file, found at the first try.
    const auto expectedEngine = clapFile().getSiblingFile ("MarovaneEngine").getFullPathName();
    EXPECT_TRUE (pluginLog().contains ("AudioEngine: launching (attempt 1): " + expectedEngine + " --ipc ")) << pluginLog();
    EXPECT_FALSE (pluginLog().contains ("AudioEngine: no engine at ")) << pluginLog();
}
