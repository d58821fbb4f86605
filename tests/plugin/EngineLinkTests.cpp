// AudioEngine's link rules that need no engine process: current track, load ids,
// pitch, timer period, the problem texts, and the lookup when no engine is installed
// (this test binary lives outside any plug-in bundle).

#include "PluginTestSupport.h"
#include "FakeEngineSide.h"

using namespace PluginTest;

namespace
{
    // The title comes from the path, so "/m/up.wav" is titled "up". The defaults are neutral, so a
    // test names only the values it checks.
    PlaylistItem item (const juce::String& path, float volume = 1.0f, float speed = 1.0f, int pitch = 0)
    {
        PlaylistItem i;
        i.path = path;
        i.title = juce::File (path).getFileNameWithoutExtension();
        i.volume = volume;
        i.speed = speed;
        i.pitch = pitch;
        return i;
    }
}

TEST (EngineLink, PlayWithoutATrackDoesNothing)
{
    AudioEngine engine;
    // A lookup would leave one of these lines: "launching" when an engine is found, "CRITICAL"
    // when none is. The log may already hold some from other tests, so the counts are compared
    // instead of being expected to be zero.
    const int launchesBefore = countLogLines ("AudioEngine: launching") + countLogLines ("CRITICAL");

    engine.play();

    EXPECT_FALSE (engine.engineWanted);
    EXPECT_FALSE (engine.playPending);
    EXPECT_EQ (engine.launchAttempts, 0);
    // 200 ms is the idle period; the first loadTrack shortens it to 40 ms.
    EXPECT_EQ (engine.getTimerPeriodMs(), 200);
    EXPECT_EQ (countLogLines ("AudioEngine: launching") + countLogLines ("CRITICAL"), launchesBefore);
}

TEST (EngineLink, LoadTrackSetsTheCurrentTrackIdAndPitch)
{
    AudioEngine engine;
    EXPECT_EQ (engine.getTimerPeriodMs(), 200);

    engine.loadTrack (item ("/m/up.wav", 0.5f, 1.5f, 12));
    EXPECT_EQ (engine.currentPath, "/m/up.wav");
    EXPECT_EQ (engine.currentVolume, 0.5f);
    EXPECT_EQ (engine.currentSpeed, 1.5f);
    // Ids start from 0 and each loadTrack adds one, so the first load has id 1.
    EXPECT_EQ (engine.loadId, 1u);
    EXPECT_EQ (engine.pitchSemitones.load(), 12);
    // The ratio is 2 to the power of semitones / 12: 12 gives 2.0, and -12 further down gives 0.5.
    EXPECT_EQ (engine.pitchRatio.load(), 2.0f);
    EXPECT_TRUE (engine.engineWanted);
    EXPECT_EQ (engine.getTimerPeriodMs(), 40);

    engine.loadTrack (item ("/m/up.wav", 0.5f, 1.5f, 12));
    EXPECT_EQ (engine.loadId, 2u) << "the same item again still counts";

    engine.loadTrack (item ("/m/down.wav", 1.0f, 1.0f, -12));
    EXPECT_EQ (engine.loadId, 3u);
    EXPECT_EQ (engine.pitchRatio.load(), 0.5f);

    engine.unloadTrack();
    EXPECT_EQ (engine.currentPath, "");
    // Unloading empties the path but uses up no load id; only loads are numbered.
    EXPECT_EQ (engine.loadId, 3u);
    EXPECT_EQ (engine.pitchSemitones.load(), -12) << "unload leaves the pitch";
    EXPECT_EQ (engine.getTimerPeriodMs(), 40) << "never switched back";
}

TEST (EngineLink, PendingPlayIsSetAndClearedByTheRules)
{
    // Each row is one step taken after loadTrack and play, with the value playPending must then
    // have. Loading another track also drops the pending play, so a play asked for a.wav does not
    // carry over to b.wav.
    struct Case { const char* name; std::function<void (AudioEngine&)> after; bool pending; };
    const Case cases[] = {
        { "play",           [] (AudioEngine&) {},                                    true },
        { "then pause",     [] (AudioEngine& e) { e.pause(); },                      false },
        { "then stop",      [] (AudioEngine& e) { e.stopAllPlayback(); },            false },
        { "then unload",    [] (AudioEngine& e) { e.unloadTrack(); },                false },
        { "then load",      [] (AudioEngine& e) { e.loadTrack (item ("/m/b.wav")); }, false },
        { "then volume",    [] (AudioEngine& e) { e.setTrackVolume (0.3f); },        true },
    };

    for (const auto& c : cases)
    {
        // A new engine for each row keeps the flag of one row from reaching the next.
        AudioEngine engine;
        engine.loadTrack (item ("/m/a.wav"));
        engine.play();
        c.after (engine);
        EXPECT_EQ (engine.playPending, c.pending) << c.name;
    }
}

TEST (EngineLink, VolumeAndRateChangeTheCurrentTrackOnly)
{
    AudioEngine engine;
    // The playlist entry is loaded as the current track, so the checks below can tell the current
    // values from the stored ones: the entry must keep 1.0 while the current track takes 0.25 and
    // 3.0.
    engine.playlist.push_back (item ("/m/a.wav"));
    engine.currentIndex = 0;
    engine.loadTrack (engine.playlist[0]);

    engine.setTrackVolume (0.25f);
    engine.setTrackRate (3.0f);   // not clamped here
    EXPECT_EQ (engine.currentVolume, 0.25f);
    EXPECT_EQ (engine.currentSpeed, 3.0f);
    EXPECT_EQ (engine.playlist[0].volume, 1.0f);
    EXPECT_EQ (engine.playlist[0].speed, 1.0f);
}

TEST (EngineLink, WithoutAnEngineTheLookupLogsBothPlacesAndGivesUp)
{
    // Declared before the engine, so the clock is in place while the engine is constructed and
    // outlives it.
    ManualClock clock;
    AudioEngine engine;
    const auto candidates = engineCandidates();
    ASSERT_EQ (candidates.size(), 2);
    const auto resources = "[WARN] AudioEngine: no engine at " + candidates[0];
    const auto helpers = "[WARN] AudioEngine: no engine at " + candidates[1];
    const auto critical = "[ERROR] AudioEngine: CRITICAL - MarovaneEngine was not found";

    // The first message of a process also writes the session marker. Logging once here keeps those
    // extra lines out of the count taken next.
    AppLogger::getInstance().log (AppLogger::Level::info, "lookup test");   // the log is open
    const int before = logLines().size();
    engine.ensureEngineRunning();

    auto newLines = logLines();
    newLines.removeRange (0, before);
    // One lookup writes three lines: a warning for each candidate, in list order, then the error.
    ASSERT_EQ (newLines.size(), 3) << newLines.joinIntoString ("\n");
    EXPECT_TRUE (newLines[0].endsWith (resources)) << newLines[0];
    EXPECT_TRUE (newLines[1].endsWith (helpers)) << newLines[1];
    EXPECT_TRUE (newLines[2].endsWith (critical)) << newLines[2];
    // A single lookup that finds nothing uses up all three attempts at once, which is why the
    // later ticks do not search again.
    EXPECT_EQ (engine.launchAttempts, 3);

    // Given up: further ticks try nothing; the problem shows after 20000 ms.
    const int criticalBefore = countLogLines (critical);
    const int resourcesBefore = countLogLines (resources);
    // The steps add up to the limit: 5000 + 15000 = 20000 ms still shows no problem, and 1 ms more
    // does.
    clock.advance (5000);
    engine.timerCallback();
    EXPECT_EQ (countLogLines (critical), criticalBefore);
    EXPECT_EQ (engine.getProblemDescription(), "");
    clock.advance (15000);
    EXPECT_EQ (engine.getProblemDescription(), "") << "exactly 20000 ms is not yet more than 20000";
    clock.advance (1);
    EXPECT_EQ (engine.getProblemDescription(), "The media engine could not be started - please reinstall Marovane2");

    // Wanted again: one more attempt at once.
    engine.loadTrack (item ("/m/a.wav"));
    EXPECT_EQ (countLogLines (critical), criticalBefore + 1);
    // Where both candidates are the same path, one lookup logs the same warning twice, so the
    // count rises by 2; with two different paths it rises by 1.
    EXPECT_EQ (countLogLines (resources), resourcesBefore + (resources == helpers ? 2 : 1));
    // The new load also restarts the wait for the problem text, although the lookup has just
    // failed again.
    EXPECT_EQ (engine.getProblemDescription(), "");
}

TEST (EngineLink, CannotPlayShowsOnlyForTheCurrentFailedLoad)
{
    AudioEngine engine;
    // Plays the engine's part on this AudioEngine's own shared memory, so load reports can be made
    // without a process.
    FakeEngineSide side (engine.sharedMemory);
    engine.loadTrack (item ("/m/some dir/clip.mov"));
    engine.loadTrack (item ("/m/some dir/clip.mov"));   // load id 2
    side.setReady (true);

    // The current load has id 2. A failure reported for id 1 belongs to the load before it and
    // must stay hidden, even though both loads name the same file.
    struct Case { int reportedId; bool ok; const char* expected; };
    const Case cases[] = {
        { 2, false, "Cannot play: clip.mov" },
        { 1, false, "" },   // a stale report
        { 2, true,  "" },
    };

    for (const auto& c : cases)
    {
        side.reportLoad (c.reportedId, c.ok);
        EXPECT_EQ (engine.getProblemDescription(), c.expected) << c.reportedId;
    }

    // The last case reported success, so the failure is set again first; otherwise the empty text
    // below would prove nothing about readiness.
    side.reportLoad (2, false);
    side.setReady (false);
    EXPECT_EQ (engine.getProblemDescription(), "") << "only while the engine is ready";
}

TEST (EngineLink, WithoutASessionEverythingStillWorksQuietly)
{
    // A plain file stands where a folder is expected. Nothing can be created beneath it, so with
    // TMPDIR and HOME both pointing at it the session has no place to go.
    const auto blocker = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    const juce::String oldTmp (std::getenv ("TMPDIR"));
    const juce::String oldHome (std::getenv ("HOME"));
    setenv ("TMPDIR", blocker.getFullPathName().toRawUTF8(), 1);

    // The log must still be writable: create the logger before HOME becomes unusable.
    AppLogger::getInstance().log (AppLogger::Level::info, "before the session test");
    const auto noSession = "[ERROR] AudioEngine: could not create the shared memory session";
    const int noSessionBefore = countLogLines (noSession);
    setenv ("HOME", blocker.getFullPathName().toRawUTF8(), 1);
    auto engine = std::make_unique<AudioEngine>();
    // Both variables are restored before the first check, because the environment belongs to the
    // whole process and a failed check must not leave it changed for later tests.
    setenv ("TMPDIR", oldTmp.toRawUTF8(), 1);
    setenv ("HOME", oldHome.toRawUTF8(), 1);

    EXPECT_EQ (engine->sharedMemory.header, nullptr);
    EXPECT_EQ (countLogLines (noSession), noSessionBefore + 1);
    EXPECT_EQ (engine->getProblemDescription(), "Could not create the media engine's shared memory");

    const int launches = countLogLines ("AudioEngine: launching") + countLogLines ("CRITICAL");
    engine->loadTrack (item ("/m/a.wav"));
    engine->play();
    engine->timerCallback();
    EXPECT_EQ (countLogLines ("AudioEngine: launching") + countLogLines ("CRITICAL"), launches) << "nothing is launched";
    EXPECT_EQ (engine->currentPath, "/m/a.wav");

    engine->prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    // The input is not silent, so a magnitude of 0 shows that the block was cleared and not merely
    // left alone.
    buffer.setSample (0, 0, 1.0f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 15, (juce::uint8) 100), 0);
    engine->processPluginBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);

    std::unique_ptr<juce::XmlElement> saved (engine->getStateXml());
    ASSERT_NE (saved, nullptr);
    // loadTrack sets the current track without adding it to the playlist, so the saved list is
    // empty.
    EXPECT_EQ (saved->getChildByName ("Playlist")->getNumChildElements(), 0);
    // Destroyed explicitly, as the destructor too must cope with a null header.
    engine.reset();
}
