// Command handling, the pump pass (drain, MIDI counters, status, rate check, watchdog)
// and the damaged-queue recovery, on a session file made as the plug-in makes it.

#include "EngineCore.h"
#include "EngineTestSupport.h"
#include "OwnerOnlyFile.h"

#include <algorithm>
#include <memory>

using namespace EngineTest;

namespace
{
    // Fixture that runs an EngineCore against a real session file with the outside world replaced:
    // window requests land in shows (true means forced), quit requests are counted in quits, and
    // time is the plain number nowMs, which stands still until a test moves it. A test acts either
    // by handing text to handleCommand, which bypasses the queue, or by filling the session and
    // calling pass after core.beginRun.
    struct EngineCoreTest : public ::testing::Test
    {
        EngineCoreTest()
        {
            core.onShowVideoWindow = [this] (bool force) { shows.push_back (force); };
            core.onQuit = [this] { ++quits; };
            core.clock = [this] { return nowMs; };
        }

        // The session is checked here and not in the constructor because ASSERT_TRUE returns from
        // its function, and a fatal failure in SetUp keeps the test body from running on an
        // unusable session.
        void SetUp() override { ASSERT_TRUE (session.ok); }

        // One turn of the pump. False means that the engine has decided to quit, so tests that
        // expect it to go on assert the result.
        bool pass() { return core.runPass (block); }

        // A slot written by hand, for the cases the plug-in's writer never produces.
        void writeSlot (int k, const char* text, bool flag)
        {
            // The text goes in before the flag, since a set flag tells the reader that the slot is
            // complete. The write index is left alone and must be moved by the caller; k must lie
            // in 0..63 and the text with its zero must fit the slot.
            std::strcpy (session.shm.slotText (k), text);
            session.shm.slotFlag (k).exchange (flag ? 1 : 0);
        }

        juce::String sineWav() { return makeSine ("core.wav", 44100, 2, 1.0).getFullPathName(); }

        TestSession session;
        SingleDeckPlayer player;
        std::atomic<bool> windowVisible { true };
        // Declared after session, player and windowVisible because members are built in
        // declaration order and the constructor is given all three.
        EngineCore core { session.shm, player, windowVisible };
        juce::AudioBuffer<float> block { 2, 512 };
        std::vector<bool> shows;
        int quits = 0;
        // Unsigned 32-bit milliseconds, the same width the watchdog counts in, so the counter may
        // wrap.
        juce::uint32 nowMs = 1000;
    };
}

//==============================================================================
TEST_F (EngineCoreTest, LoadReportsResultThenIdAndShowsTheWindowUnforced)
{
    const auto generation = session.header().discardGeneration.load();
    // A write index that could not be there by chance: the load has to copy it to discardToIndex,
    // so that everything written to the ring before the load is dropped.
    session.header().audioWriteIndex.store (1234);

    core.handleCommand ("{\"type\": \"load\", \"path\": \"" + sineWav() + "\", \"vol\": 0.5, \"speed\": 1.0, \"id\": 7}");

    EXPECT_EQ (session.header().lastLoadOk.load(), 1);
    EXPECT_EQ (session.header().lastLoadId.load(), 7);
    EXPECT_EQ (session.header().durationMs.load(), 1000);
    EXPECT_EQ (session.header().discardGeneration.load(), generation + 1);
    EXPECT_EQ (session.header().discardToIndex.load(), 1234);
    EXPECT_EQ (player.nativePlayer.audio.volume, 0.5f);
    // Exactly one request, unforced: a load offers the window, while show_window and the MIDI
    // counter force it.
    EXPECT_EQ (shows, std::vector<bool> { false });
    EXPECT_FALSE (player.nativePlayer.isPlaying());

    const auto log = logText();
    EXPECT_TRUE (log.contains ("SingleDeckPlayer: Loading file: " + sineWav()));
    EXPECT_TRUE (log.contains ("SingleDeckPlayer: File loaded successfully"));
}

TEST_F (EngineCoreTest, FailedLoadStillReportsItsIdAndShowsTheWindow)
{
    // A track is loaded and playing first, so the zeros checked after the failed load show that it
    // ended the old track and did not merely find nothing there.
    core.handleCommand ("{\"type\": \"load\", \"path\": \"" + sineWav() + "\", \"id\": 1}");
    core.handleCommand ("{\"type\": \"play\"}");
    ASSERT_TRUE (player.nativePlayer.isPlaying());

    // The id is 2^32 - 1, which has all 32 low bits set; stored in the header's signed 32-bit word
    // it reads back as -1.
    core.handleCommand ("{\"type\": \"load\", \"path\": \"/nowhere/missing.wav\", \"vol\": 1.0, \"speed\": 1.0, \"id\": 4294967295}");

    EXPECT_EQ (session.header().lastLoadOk.load(), 0);
    EXPECT_EQ (session.header().lastLoadId.load(), -1);   // the low 32 bits
    EXPECT_EQ (session.header().isPlaying.load(), 0);
    EXPECT_EQ (session.header().durationMs.load(), 0);
    EXPECT_EQ (shows, (std::vector<bool> { false, false }));
    EXPECT_TRUE (logText().contains ("SingleDeckPlayer: FAILED to load file!"));

    // A missing id and a missing path.
    core.handleCommand ("{\"type\": \"load\"}");
    // The word held -1 from the load before, so 0 shows that a missing id is written as 0 and does
    // not leave the old id standing.
    EXPECT_EQ (session.header().lastLoadId.load(), 0);
    EXPECT_EQ (session.header().lastLoadOk.load(), 0);
}

// Gain and rate of "load", "volume" and "rate": defaults, clamps and bad values.
TEST_F (EngineCoreTest, PathWithACharacterBeyondTheBasicPlaneLoads)
{
    // The plug-in's JSON writer sends such a character as an escaped surrogate pair.
    const auto music = juce::String::charToString ((juce::juce_wchar) 0x1f3b5);
    const auto source = juce::File (sineWav());
    const auto named = source.getSiblingFile (music + " song.wav");
    ASSERT_TRUE (source.copyFileTo (named));

    // The var takes a reference to the counted object and frees it at the end of the test; without
    // the holder nothing would own it.
    auto* object = new juce::DynamicObject();
    juce::var holder (object);
    object->setProperty ("type", "load");
    object->setProperty ("path", named.getFullPathName());
    object->setProperty ("id", 3);
    const auto text = juce::JSON::toString (holder, true);
    // Makes sure the writer really escaped the character, or the load below would not exercise the
    // pair. U+1F3B5 less 0x10000 is 0xF3B5: its upper ten bits, 0x3C, give d83c and its lower ten,
    // 0x3B5, give dfb5.
    ASSERT_TRUE (text.contains ("\\ud83c\\udfb5"));

    core.handleCommand (text);

    EXPECT_EQ (session.header().lastLoadOk.load(), 1);
    EXPECT_EQ (session.header().lastLoadId.load(), 3);
}

TEST_F (EngineCoreTest, LongPathOfNonAsciiLettersWrittenAsItIsLoadsThroughTheQueue)
{
    // About 2,800 bytes of two-byte letters in folders of 120 letters each, written into
    // the command as UTF-8 bytes, unescaped.
    auto folder = juce::File (sineWav()).getParentDirectory().getChildFile ("long-names");
    // Clears what an earlier run may have left, since a failed ASSERT returns before the removal
    // at the end of the test.
    folder.deleteRecursively();
    const auto letters = juce::String::fromUTF8 ("\xd0\x94\xd0\xbb\xd0\xb8\xd0\xbd\xd0\xbd\xd1\x8b\xd0\xb9");

    auto dir = folder;
    // Each turn adds a separator and 119 two-byte letters (seven letters 17 times), 239 bytes in
    // all. A single name is then 238 bytes, below the 255 that common file systems allow, and the
    // length has to come from nesting.
    while (dir.getFullPathName().getNumBytesAsUTF8() < 2700)
        dir = dir.getChildFile (juce::String::repeatedString (letters, 17).substring (0, 120));

    ASSERT_TRUE (dir.createDirectory());
    const auto named = dir.getChildFile (letters + ".wav");
    ASSERT_TRUE (juce::File (sineWav()).copyFileTo (named));
    ASSERT_GT (named.getFullPathName().getNumBytesAsUTF8(), 2700u);

    const auto text = "{\"type\": \"load\", \"path\": \"" + named.getFullPathName()
                    + "\", \"vol\": 1.0, \"speed\": 1.0, \"id\": 12}";
    ASSERT_TRUE (session.send (text));
    // The result is the number of commands taken from the queue. A text cut short or refused on
    // its way through the slot would show here or in the load's id.
    EXPECT_EQ (core.drainCommands(), 1);

    EXPECT_EQ (session.header().lastLoadId.load(), 12);
    EXPECT_EQ (session.header().lastLoadOk.load(), 1);
    EXPECT_EQ (session.header().durationMs.load(), 1000);
    folder.deleteRecursively();
}

TEST_F (EngineCoreTest, GainAndRateAreReadAndClamped)
{
    // The keys are pasted into the load text as they stand, so a case can hold JSON that a
    // number-typed field could not express.
    struct Case { const char* keys; float volume; float rate; };
    // A missing key gives 1. A text, an array or null counts as 0 and true as 1, after which the
    // clamp applies: gain is at least 0 and speed lies in 0.1..4, so "speed": null ends at 0.1. A
    // number that is not finite as a float gives 1: 1e400 overflows a double already, 1e39 fits a
    // double but exceeds the float maximum of about 3.4e38.
    const Case loads[] = {
        { "", 1.0f, 1.0f },
        { ", \"vol\": -0.5, \"speed\": 5", 0.0f, 4.0f },
        { ", \"vol\": 0.25, \"speed\": 0.05", 0.25f, 0.1f },
        { ", \"vol\": \"loud\", \"speed\": [2]", 0.0f, 0.1f },
        { ", \"vol\": 1e400, \"speed\": -1e400", 1.0f, 1.0f },
        { ", \"vol\": 1e39, \"speed\": 1e39", 1.0f, 1.0f },
        { ", \"vol\": true, \"speed\": null", 1.0f, 0.1f },
    };

    for (const auto& c : loads)
    {
        SCOPED_TRACE (c.keys);
        // Gain 9 and rate 3 are expected by no case, so a match afterwards proves that the load
        // itself set both values.
        player.nativePlayer.setVolume (9.0f);
        player.nativePlayer.setRate (3.0f);
        core.handleCommand ("{\"type\": \"load\", \"path\": \"" + sineWav() + "\"" + c.keys + "}");
        EXPECT_EQ (session.header().lastLoadOk.load(), 1);
        EXPECT_FLOAT_EQ (player.nativePlayer.audio.volume, c.volume);
        EXPECT_FLOAT_EQ (player.nativePlayer.audio.rate.load(), c.rate);
    }

    // Here a missing or overflowing value falls back to 0, unlike the gain of a load, which falls
    // back to 1.
    const std::pair<const char*, float> volumes[] = { { "{\"type\": \"volume\"}", 0.0f },
                                                      { "{\"type\": \"volume\", \"val\": 0.75}", 0.75f },
                                                      { "{\"type\": \"volume\", \"val\": -3}", 0.0f },
                                                      { "{\"type\": \"volume\", \"val\": 1e400}", 0.0f } };

    for (auto [text, expected] : volumes)
    {
        // Three of the four cases expect 0; without this reset, a command that was ignored would
        // pass on the value its predecessor left.
        player.nativePlayer.setVolume (9.0f);
        core.handleCommand (text);
        EXPECT_FLOAT_EQ (player.nativePlayer.audio.volume, expected) << text;
    }

    // A missing or non-numeric value counts as 0, which the clamp lifts to 0.1, so a bad command
    // slows playback down but never sets a rate of zero.
    const std::pair<const char*, float> rates[] = { { "{\"type\": \"rate\"}", 0.1f },
                                                    { "{\"type\": \"rate\", \"val\": 1.5}", 1.5f },
                                                    { "{\"type\": \"rate\", \"val\": 12}", 4.0f },
                                                    { "{\"type\": \"rate\", \"val\": \"fast\"}", 0.1f } };

    for (auto [text, expected] : rates)
    {
        core.handleCommand (text);
        EXPECT_FLOAT_EQ (player.nativePlayer.audio.rate.load(), expected) << text;
    }

    // The load failed: gain and rate keep their values.
    core.handleCommand ("{\"type\": \"load\", \"path\": \"/nowhere.wav\", \"vol\": 0.1, \"speed\": 2}");
    // 0.1 is what the "fast" case left; the failed load asked for 2.
    EXPECT_FLOAT_EQ (player.nativePlayer.audio.rate.load(), 0.1f);
}

TEST_F (EngineCoreTest, TransportCommandsAndSeek)
{
    core.handleCommand ("{\"type\": \"play\"}");
    EXPECT_FALSE (player.nativePlayer.isPlaying());   // nothing loaded

    core.handleCommand ("{\"type\": \"load\", \"path\": \"" + sineWav() + "\", \"id\": 1}");
    core.handleCommand ("{\"type\": \"play\"}");
    EXPECT_TRUE (player.nativePlayer.isPlaying());
    core.handleCommand ("{\"type\": \"pause\"}");
    EXPECT_FALSE (player.nativePlayer.isPlaying());

    // Kept up to date by the ++ inside the following checks, each of which demands exactly one
    // more discard per seek.
    auto generation = session.header().discardGeneration.load();
    core.handleCommand ("{\"type\": \"seek\", \"pos\": 0.5}");
    EXPECT_NEAR (player.nativePlayer.getPosition(), 0.5f, 1e-6f);
    EXPECT_EQ (session.header().discardGeneration.load(), ++generation);

    // Positions are fractions of the track, so 1.5 is clamped to the end.
    core.handleCommand ("{\"type\": \"seek\", \"pos\": 1.5}");
    EXPECT_FLOAT_EQ (player.nativePlayer.getPosition(), 1.0f);
    EXPECT_EQ (session.header().discardGeneration.load(), ++generation);

    // Without "pos" the seek goes to the start and still discards, because the audio already in
    // the ring belongs to the old position.
    core.handleCommand ("{\"type\": \"seek\"}");
    EXPECT_EQ (player.nativePlayer.getPosition(), 0.0f);
    EXPECT_EQ (session.header().discardGeneration.load(), ++generation);

    core.handleCommand ("{\"type\": \"play\"}");
    core.handleCommand ("{\"type\": \"seek\", \"pos\": 0.5}");
    core.handleCommand ("{\"type\": \"stop\"}");
    EXPECT_FALSE (player.nativePlayer.isPlaying());
    EXPECT_EQ (player.nativePlayer.getPosition(), 0.0f);
    // One discard for the seek and one for the stop; the play between the last check and these
    // adds none. The unload below makes the third.
    EXPECT_EQ (session.header().discardGeneration.load(), generation + 2);

    core.handleCommand ("{\"type\": \"unload\"}");
    EXPECT_EQ (session.header().durationMs.load(), 0);
    EXPECT_EQ (session.header().discardGeneration.load(), generation + 3);
    EXPECT_FALSE (player.nativePlayer.audio.hasStream());

    core.handleCommand ("{\"type\": \"show_window\"}");
    EXPECT_EQ (shows.back(), true);

    core.handleCommand ("{\"type\": \"quit\"}");
    EXPECT_EQ (quits, 1);
    EXPECT_TRUE (logText().contains ("Received quit command from plugin"));
}

// Texts that are no command change nothing.
TEST_F (EngineCoreTest, MalformedCommandsAreIgnored)
{
    // A loaded, paused track is needed: with nothing loaded, a text wrongly taken for "play" would
    // have no visible effect.
    core.handleCommand ("{\"type\": \"load\", \"path\": \"" + sineWav() + "\", \"id\": 3}");
    // A copy of the whole header, so the final comparison catches a change to any of its words,
    // including the load results and the discard counter.
    const auto before = juce::MemoryBlock (session.shm.base(), Session::headerSize);

    // 5,000 unclosed brackets: a parser that descends one call per bracket without a limit could
    // run out of stack. It is tried both as the whole text and as the value of a key.
    juce::String deep;

    for (int i = 0; i < 5000; ++i)
        deep << "[";

    // The key and its value are both case-sensitive, the type must be a string, and an object that
    // is not closed is refused even though its type is readable. The last text has a UTF-8 lead
    // byte followed by a quote where a continuation byte belongs.
    const juce::String texts[] = { "", "not json", "[1, 2, 3]", "\"play\"", "42", "{\"type\": \"PLAY\"}",
                                   "{\"type\": \"dance\"}", "{\"type\": 5}", "{\"Type\": \"quit\"}",
                                   "{\"type\": [\"quit\"]}", "{\"type\": \"play\"",
                                   deep, "{\"type\": \"load\", \"path\": " + deep + "}",
                                   juce::String::fromUTF8 ("{\"type\": \"\xc3\"}") };

    for (const auto& text : texts)
        core.handleCommand (text);

    EXPECT_FALSE (player.nativePlayer.isPlaying());
    EXPECT_EQ (quits, 0);
    EXPECT_EQ (juce::MemoryBlock (session.shm.base(), Session::headerSize), before);
}

//==============================================================================
TEST_F (EngineCoreTest, OnePassDrains63CommandsOldestFirst)
{
    // Each command sets a different gain in rising order, so the gain left at the end tells which
    // was handled last.
    for (int i = 1; i <= 63; ++i)
        ASSERT_TRUE (session.send ("{\"type\": \"volume\", \"val\": " + juce::String (i) + "}"));

    // The queue has 64 slots but holds 63 commands: equal indices mean empty, so one slot stays
    // free to tell a full queue from an empty one.
    EXPECT_FALSE (session.send ("{\"type\": \"show_window\"}"));   // full

    core.beginRun();
    ASSERT_TRUE (pass());
    EXPECT_EQ (player.nativePlayer.audio.volume, 63.0f);
    EXPECT_EQ (session.shm.commandReadIndex().load(), session.shm.commandWriteIndex().load());
    EXPECT_EQ (session.shm.commandReadIndex().load(), 63);

    // A flag left set would make a slot look complete on the next lap, before its new text was
    // written.
    for (int k = 0; k < 64; ++k)
        EXPECT_EQ (session.shm.slotFlag (k).load(), 0) << k;
}

TEST_F (EngineCoreTest, DrainStopsAtAClearFlagAndAfterAnEmptyText)
{
    core.beginRun();

    // Slot 0 still being written: its flag is clear.
    writeSlot (0, "{\"type\": \"show_window\"}", false);
    // The write index already counts the slot although its flag is clear, so the drain must stop
    // there without moving the read index, or the command would be lost.
    session.shm.commandWriteIndex().exchange (1);
    pass();
    EXPECT_TRUE (shows.empty());
    EXPECT_EQ (session.shm.commandReadIndex().load(), 0);

    // Setting the flag is all that was missing: the same slot is now read on the next pass.
    session.shm.slotFlag (0).exchange (1);
    pass();
    EXPECT_EQ (shows.size(), 1u);
    EXPECT_EQ (session.shm.commandReadIndex().load(), 1);

    // An empty text is consumed and ends the drain; the next command waits a pass.
    writeSlot (1, "", true);
    writeSlot (2, "{\"type\": \"show_window\"}", true);
    session.shm.commandWriteIndex().exchange (3);
    pass();
    EXPECT_EQ (shows.size(), 1u);
    // Slot 1 has been passed and its flag cleared, while slot 2 is untouched although it was
    // complete.
    EXPECT_EQ (session.shm.commandReadIndex().load(), 2);
    EXPECT_EQ (session.shm.slotFlag (1).load(), 0);
    pass();
    EXPECT_EQ (shows.size(), 2u);
    EXPECT_EQ (session.shm.commandReadIndex().load(), 3);
}

// Damaged queue indices and slots: nothing is read outside the queue, the index is
// repaired and each kind of damage is logged once.
TEST_F (EngineCoreTest, DamagedQueueIsRepaired)
{
    core.beginRun();

    // Read index outside 0..63: it moves to the write index, what waited is dropped.
    for (const int damaged : { 64, -1, 1000000, std::numeric_limits<int>::min() })
    {
        // One command waits in every round. All four must vanish with the repair, and the fact
        // that send succeeds each time shows that the round before left a working queue.
        ASSERT_TRUE (session.send ("{\"type\": \"show_window\"}"));
        session.shm.commandReadIndex().exchange (damaged);
        pass();
        EXPECT_EQ (session.shm.commandReadIndex().load(), session.shm.commandWriteIndex().load()) << damaged;
    }

    EXPECT_TRUE (shows.empty());
    // Four damaged indices but one line in the log: a fault that repeats on every pass must not
    // flood it.
    EXPECT_EQ (countOccurrences (logText(), "Command queue: damaged read index"), 1);

    // The queue works again.
    ASSERT_TRUE (session.send ("{\"type\": \"show_window\"}"));
    pass();
    EXPECT_EQ (shows.size(), 1u);

    // A slot without a terminating zero in its 8192 text bytes is dropped; the next is handled.
    const int r = session.shm.commandReadIndex().load();
    // Fills all 8,192 text bytes and leaves out the flag, which is the slot's remaining byte.
    std::memset (session.shm.slotText (r), 'a', Session::slotSize - 1);
    // The modulo keeps the neighbour inside the queue when r is 63. Its flag byte is the first one
    // a search running past the text would meet, and a zero there would end that search by luck.
    auto* next = session.shm.slot ((r + 1) % 64);
    *next = (char) 0x7f;   // the next slot's flag byte, right after the text: not zero
    session.shm.slotFlag (r).exchange (1);
    session.shm.commandWriteIndex().exchange ((r + 1) % 64);
    ASSERT_TRUE (session.send ("{\"type\": \"show_window\"}"));
    // The dropped slot ends this drain, just as an empty text does, so the valid command behind it
    // is handled one pass later.
    pass();
    EXPECT_EQ (shows.size(), 1u);
    EXPECT_EQ (session.shm.slotFlag (r).load(), 0);
    pass();
    EXPECT_EQ (shows.size(), 2u);
    EXPECT_EQ (countOccurrences (logText(), "has no terminating zero"), 1);

    // Text that is not UTF-8 (a lead byte with no continuation before the zero) is dropped.
    const int bad = session.shm.commandReadIndex().load();
    // The last lead byte stands directly before the terminating zero, where a decoder that trusts
    // it would step over the zero and read on.
    writeSlot (bad, "{\"type\": \"show_window\xd4\xd4\"}\xd4", true);
    session.shm.commandWriteIndex().exchange ((bad + 1) % 64);
    ASSERT_TRUE (session.send ("{\"type\": \"show_window\"}"));
    pass();
    EXPECT_EQ (shows.size(), 2u);
    pass();
    EXPECT_EQ (shows.size(), 3u);
    EXPECT_EQ (countOccurrences (logText(), "is not UTF-8 text"), 1);

    // A write index outside 0..63 shuts the queue without touching either index.
    session.shm.commandWriteIndex().exchange (64);
    // With a write index of 64 there is no valid place to move the read index to, so unlike the
    // cases above nothing is repaired.
    const int readBefore = session.shm.commandReadIndex().load();
    pass();
    pass();
    EXPECT_EQ (session.shm.commandReadIndex().load(), readBefore);
    EXPECT_EQ (countOccurrences (logText(), "Command queue: damaged write index"), 1);
}

//==============================================================================
TEST_F (EngineCoreTest, MidiCountersActOncePerChange)
{
    session.header().midiPlayPauseCount.exchange (5);   // counted before the run: ignored
    core.handleCommand ("{\"type\": \"load\", \"path\": \"" + sineWav() + "\", \"id\": 1}");
    core.beginRun();
    pass();
    EXPECT_FALSE (player.nativePlayer.isPlaying());

    // Two presses between passes count as one change. Handled one by one they would start and
    // pause the track and leave it silent.
    session.header().midiPlayPauseCount.fetch_add (2);
    pass();
    EXPECT_TRUE (player.nativePlayer.isPlaying());
    // The count has not moved since the last pass, so the track must not toggle again.
    pass();
    EXPECT_TRUE (player.nativePlayer.isPlaying());

    session.header().midiPlayPauseCount.fetch_add (1);
    pass();
    EXPECT_FALSE (player.nativePlayer.isPlaying());

    // Stop with or without a track requests a discard.
    auto generation = session.header().discardGeneration.load();
    session.header().midiStopCount.fetch_add (1);
    pass();
    EXPECT_EQ (session.header().discardGeneration.load(), generation + 1);
    core.handleCommand ("{\"type\": \"unload\"}");
    // Read afresh because the unload has just requested a discard of its own.
    generation = session.header().discardGeneration.load();
    // Three stops between passes still give a single discard.
    session.header().midiStopCount.fetch_add (3);
    pass();
    EXPECT_EQ (session.header().discardGeneration.load(), generation + 1);

    session.header().midiShowVideoCount.fetch_add (2);
    pass();
    pass();
    EXPECT_EQ (shows, std::vector<bool> ({ false, true }));   // the load's, then the counter's

    // A counter that wraps is still a change.
    session.header().midiShowVideoCount.exchange (std::numeric_limits<int>::min());
    pass();
    EXPECT_EQ (shows.size(), 3u);
}

TEST_F (EngineCoreTest, StatusAndHeartbeatEveryEighthPass)
{
    windowVisible = true;
    const auto heartbeat = session.header().engineHeartbeat.load();
    core.beginRun();

    pass();   // pass 0 publishes
    EXPECT_EQ (session.header().engineHeartbeat.load(), heartbeat + 1);
    EXPECT_EQ (session.header().videoWindowVisible.load(), 1);

    // Changed right after a publication, so the header has to keep showing the old value through
    // passes 1 to 7.
    windowVisible = false;

    for (int i = 1; i < 8; ++i)
        pass();

    EXPECT_EQ (session.header().engineHeartbeat.load(), heartbeat + 1);
    EXPECT_EQ (session.header().videoWindowVisible.load(), 1);

    pass();   // pass 8
    EXPECT_EQ (session.header().engineHeartbeat.load(), heartbeat + 2);
    EXPECT_EQ (session.header().videoWindowVisible.load(), 0);

    // A playing track's position shows at the next publication.
    core.handleCommand ("{\"type\": \"load\", \"path\": \"" + sineWav() + "\", \"id\": 1}");
    core.handleCommand ("{\"type\": \"play\"}");

    // These are passes 9 to 16, and the last of them publishes.
    for (int i = 0; i < 8; ++i)
        pass();

    EXPECT_EQ (session.header().isPlaying.load(), 1);
    EXPECT_GT (session.header().position.load(), 0.0f);
    EXPECT_EQ (session.header().durationMs.load(), 1000);
}

// The rate is followed on the very next pass; audio made for the old rate is discarded
// and the ring's rate word names the new rate only after that discard.
TEST_F (EngineCoreTest, SampleRateFollowsTheHeaderOnEveryPass)
{
    session.header().hostSampleRate.exchange (48000);
    core.beginRun();
    pass();
    EXPECT_EQ (player.currentSampleRate, 48000);
    EXPECT_EQ (session.shm.ringSampleRate().load(), 48000);

    // Passes 1 to 20, which makes the next one pass 21. That is no status pass, so a rate check
    // tied to every eighth pass would fail below.
    for (int i = 0; i < 20; ++i)
        pass();

    session.header().hostSampleRate.exchange (96000);
    const auto generation = session.header().discardGeneration.load();
    pass();
    EXPECT_EQ (player.currentSampleRate, 96000);
    EXPECT_EQ (session.shm.ringSampleRate().load(), 96000);
    EXPECT_EQ (session.header().discardGeneration.load(), generation + 1);
    // The discard reaches up to the write index, so no sample made for the old rate is left to be
    // played at the new one.
    EXPECT_EQ (session.header().discardToIndex.load(), session.header().audioWriteIndex.load());

    session.header().hostSampleRate.exchange (44100);
    pass();
    EXPECT_EQ (player.currentSampleRate, 44100);
    EXPECT_EQ (session.shm.ringSampleRate().load(), 44100);

    // Rates too low to be taken as a host rate: player, ring and discard counter all keep the last
    // accepted state, on repeated passes too.
    for (const int ignored : { 4000, 0, 1000 })
    {
        session.header().hostSampleRate.exchange (ignored);
        const auto before = session.header().discardGeneration.load();

        for (int i = 0; i < 3; ++i)
            pass();

        EXPECT_EQ (player.currentSampleRate, 44100) << ignored;
        EXPECT_EQ (session.shm.ringSampleRate().load(), 44100) << ignored;
        EXPECT_EQ (session.header().discardGeneration.load(), before) << ignored;
    }
}

//==============================================================================
TEST (PluginWatchdog, FiresOnlyAfter15SecondsWithoutAChange)
{
    PluginWatchdog dog;
    // The heartbeat count and the time it was last seen to change. The limit is exclusive: at
    // 16000 exactly 15,000 ms have passed and it holds, at 16001 it expires.
    dog.reset (5, 1000);
    EXPECT_FALSE (dog.hasExpired (5, 16000));
    EXPECT_TRUE (dog.hasExpired (5, 16001));

    dog.reset (5, 1000);
    // The new count is noted together with this check's time, so the 15 seconds run from 15000 and
    // end after 30000.
    EXPECT_FALSE (dog.hasExpired (6, 15000));   // a change restarts the time
    EXPECT_FALSE (dog.hasExpired (6, 30000));
    EXPECT_TRUE (dog.hasExpired (6, 30001));

    // The millisecond counter wraps between two checks.
    dog.reset (1, 0xfffff000u);
    // Unsigned subtraction carries the interval across the wrap: 0x100 less 0xfffff000 is 0x1100,
    // or 4,352 ms.
    EXPECT_FALSE (dog.hasExpired (1, 0x00000100u));
    EXPECT_FALSE (dog.hasExpired (1, 0xfffff000u + 15000u));
    EXPECT_TRUE (dog.hasExpired (1, 0xfffff000u + 15001u));
}

TEST_F (EngineCoreTest, WatchdogQuitsAtThe500thPassCheck)
{
    session.header().pluginHeartbeat.exchange (10);
    core.beginRun();

    // Passes 0 to 499. The heartbeat is compared at pass 500 and then at 1000 and 1500, so each
    // loop of 500 ends just before a check.
    for (int i = 0; i < 500; ++i)
        ASSERT_TRUE (pass());

    // Moving heartbeat: no quit, however late.
    nowMs += 100000;
    // Pass 500 finds a changed count 100 seconds later; the change counts, not the time that went
    // by, and the 15 seconds start again from there.
    session.header().pluginHeartbeat.fetch_add (1);

    for (int i = 0; i < 500; ++i)
        ASSERT_TRUE (pass());

    // Frozen from here on; 15000 ms later the next check still waits, one more fires.
    nowMs += 15000;

    for (int i = 0; i < 500; ++i)
        ASSERT_TRUE (pass());

    // Pass 1500 is the next check and sees 15,001 ms without a change, one more than allowed.
    nowMs += 1;
    EXPECT_FALSE (pass());
    EXPECT_EQ (quits, 1);
    EXPECT_EQ (countOccurrences (logText(), "WATCHDOG: the plugin stopped responding. Quitting engine."), 1);
}

TEST_F (EngineCoreTest, ANewerLaunchEndsThePassWithoutTouchingTheSession)
{
    // This engine's launch number, then the plug-in's next launch (the counter wraps).
    const juce::uint16 launches[][2] = { { 4, 5 }, { 65535, 0 } };

    for (const auto& launch : launches)
    {
        quits = 0;
        // Header and core agree at first, so the nine passes run normally and prove that the
        // launch number alone causes the later quit.
        session.header().launchNumber.exchange (launch[0]);
        core.launchNumber = launch[0];
        core.beginRun();

        for (int i = 0; i < 9; ++i)
            ASSERT_TRUE (pass()) << launch[0];

        // Work waits for it: a command, a MIDI stop and an expired watchdog.
        ASSERT_TRUE (session.send ("{\"type\": \"play\"}"));
        session.header().midiStopCount.fetch_add (1);
        nowMs += 20000;
        // A 16-bit word, so 65535 becomes 0. The newer launch then has the smaller number, and
        // only a test for inequality recognises it.
        session.header().launchNumber.fetch_add (1);
        ASSERT_EQ (session.header().launchNumber.load(), launch[1]);

        const auto* bytes = reinterpret_cast<const char*> (&session.header());
        // Covers the full file size, not just the header: commands, flags and audio already belong
        // to the newer engine, and the older one must not consume or overwrite any of it.
        const std::vector<char> before (bytes, bytes + Session::fileSize);

        EXPECT_FALSE (pass()) << launch[0];
        EXPECT_EQ (quits, 1);
        EXPECT_TRUE (core.superseded);
        EXPECT_TRUE (std::equal (before.begin(), before.end(), bytes)) << "the session was touched";
        // The file must survive as well, since the newer engine is using it.
        EXPECT_TRUE (session.shm.sessionFile.existsAsFile());

        // Drop what this case left, for the next.
        core.launchNumber = launch[1];
        core.superseded = false;
        // Takes out the "play" that the superseded pass left in the queue, or the next case would
        // begin with it waiting.
        core.drainCommands();
    }

    EXPECT_EQ (countOccurrences (logText(), "A newer engine serves this session. Quitting engine."), 2);
}

TEST (EngineWatchdog, RemovesTheSessionFileItAttachedOnceNobodyClaimsIt)
{
    enum class Holder { livePlugIn, nobody, replaced };
    struct Case { Holder holder; bool removed; };
    // Of the three, just the file that nobody claims may go: a live plug-in still needs its own,
    // and a replaced file has the right name but is not the one that was attached.
    const Case cases[] = { { Holder::livePlugIn, false }, { Holder::nobody, true }, { Holder::replaced, false } };

    for (const auto& c : cases)
    {
        // A plug-in that lives claims its file; one that is gone has left it unclaimed.
        std::unique_ptr<TestSession> plugIn;
        juce::File file;

        if (c.holder == Holder::livePlugIn)
        {
            // Held outside this branch so that the claim lasts until the engine has quit.
            plugIn = std::make_unique<TestSession>();
            ASSERT_TRUE (plugIn->ok);
            file = plugIn->shm.sessionFile;
        }
        else
        {
            file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile (juce::String (Session::fileNamePrefix) + juce::Uuid().toString() + Session::fileNameSuffix);
            ASSERT_TRUE (createOwnerOnlyZeroFile (file, Session::fileSize));
        }

        SharedMemoryManager attached (SessionRole::attached);
        attached.sessionFile = file;
        ASSERT_TRUE (attached.mapFile());

        SingleDeckPlayer player;
        std::atomic<bool> visible { false };
        EngineCore core (attached, player, visible);
        juce::uint32 nowMs = 1000;
        core.clock = [&] { return nowMs; };
        // The identity is taken while the attached file is still in place. The path alone could
        // not tell it from the one created below under the same name.
        core.attachedFile = identifySessionFile (file);
        ASSERT_TRUE (core.attachedFile.isValid());

        if (c.holder == Holder::replaced)
        {
            ASSERT_TRUE (file.deleteFile());
            ASSERT_TRUE (createOwnerOnlyZeroFile (file, Session::fileSize));
        }

        juce::AudioBuffer<float> block (2, 512);
        core.beginRun();
        ASSERT_TRUE (core.runPass (block));
        // The plug-in heartbeat is never advanced in this test, so one step past 15,000 ms is
        // enough for the next check to fire.
        nowMs += 15001;

        bool quit = false;

        // Pass 0 ran above and these are passes 1 to 500, so the loop reaches the check at pass
        // 500 and cannot run forever if the watchdog stays quiet.
        for (int i = 0; i < 500 && ! quit; ++i)
            quit = ! core.runPass (block);

        ASSERT_TRUE (quit) << (int) c.holder;
        EXPECT_EQ (! file.existsAsFile(), c.removed) << (int) c.holder;

        // Removes the file in the cases where the engine rightly kept it; where it is gone
        // already, this does nothing.
        file.deleteFile();
    }
}
