// The command queue on the plug-in side, and the reset before each engine launch.

#include "SessionTestHelpers.h"
#include "FakeEngineSide.h"

using namespace SessionTest;

namespace
{
    // Joins the piece to itself the given number of times; zero or fewer gives an empty string.
    juce::String repeated (const juce::String& piece, int times)
    {
        juce::String s;
        for (int i = 0; i < times; ++i)
            s << piece;
        return s;
    }
}

TEST (CommandQueue, AcceptsAtMost8191Bytes)
{
    auto m = makeCreator();
    // The queue refuses everything while the engine is not ready, so without this the refusal
    // below would prove nothing about length.
    m->header->engineReady.exchange (1);

    // Counted in UTF-8 bytes, not characters: 4095 two-byte letters plus one ASCII letter.
    const auto longest = repeated (juce::String::fromUTF8 ("\xc3\xa9"), 4095) + "a";
    ASSERT_EQ (std::strlen (longest.toRawUTF8()), (size_t) 8191);
    // Both texts have 4096 characters and differ only in bytes, 4095 * 2 + 1 = 8191 against 4096 *
    // 2 = 8192, so a limit on characters could not tell them apart.
    const auto tooLong = repeated (juce::String::fromUTF8 ("\xc3\xa9"), 4096);
    ASSERT_EQ (std::strlen (tooLong.toRawUTF8()), (size_t) 8192);

    // The refused text goes first, while slot 0 is still unused, so any trace of it would show in
    // the index or the flag.
    EXPECT_FALSE (m->sendCommand (tooLong));
    EXPECT_EQ (m->commandWriteIndex().load(), 0);
    EXPECT_EQ (m->slotFlag (0).load(), 0);

    EXPECT_TRUE (m->sendCommand (longest));
    EXPECT_EQ (m->slotFlag (0).load(), 1);
    EXPECT_EQ (std::memcmp (m->slotText (0), longest.toRawUTF8(), 8192), 0) << "text and its zero byte";
    EXPECT_EQ (m->commandWriteIndex().load(), 1);
}

TEST (CommandQueue, SixtyThreeWaitingIsFull)
{
    auto m = makeCreator();
    FakeEngineSide engine (*m);
    engine.setReady (true);

    // The queue has 64 slots but takes 63 commands. With the last slot filled too, the write index
    // would return to the read index, which is how an empty queue looks.
    for (int i = 0; i < 63; ++i)
        ASSERT_TRUE (m->sendCommand ("c" + juce::String (i))) << i;

    EXPECT_FALSE (m->sendCommand ("one too many"));
    EXPECT_EQ (m->commandWriteIndex().load(), 63);
    EXPECT_EQ (m->slotFlag (63).load(), 0);

    // Once the engine takes the commands, the writer wraps past slot 63 to 0.
    const auto taken = engine.takeCommands();
    ASSERT_EQ (taken.size(), 63);
    EXPECT_EQ (taken[0], "c0");
    EXPECT_EQ (taken[62], "c62");

    EXPECT_TRUE (m->sendCommand ("after"));
    EXPECT_TRUE (m->sendCommand ("wrapped"));
    // The first text went into slot 63 and moved the index to 0, the second went into slot 0 and
    // moved it to 1.
    EXPECT_EQ (m->commandWriteIndex().load(), 1);
    EXPECT_EQ (engine.takeCommands(), juce::StringArray ({ "after", "wrapped" }));
}

TEST (CommandQueue, RefusesWhileReadyBitIsClear)
{
    auto m = makeCreator();

    struct Case { uint8_t ready; bool accepted; };
    // Only the lowest bit decides: 2 is binary 10 and refuses, 3 is binary 11 and accepts.
    const Case cases[] = { { 0, false }, { 2, false }, { 1, true }, { 3, true } };

    for (const auto& c : cases)
    {
        m->header->engineReady.exchange (c.ready);
        const int before = m->commandWriteIndex().load();
        EXPECT_EQ (m->sendCommand ("{\"type\": \"play\"}"), c.accepted) << (int) c.ready;
        // The write index moves exactly when the command is accepted, so a refused command leaves
        // no gap in the queue.
        EXPECT_EQ (m->commandWriteIndex().load() != before, c.accepted) << (int) c.ready;
    }
}

TEST (CommandQueue, ResetForNewEngineEmptiesTheQueueAndKeepsTheRest)
{
    auto m = makeCreator();
    auto* h = m->header;
    FakeEngineSide engine (*m);
    // Needed for the five commands below, which would otherwise be refused. The other fields get
    // values other than zero, so a field cleared by mistake cannot pass unnoticed.
    engine.setReady (true);
    engine.setPlaying (true);
    engine.setEnded (true);
    engine.setWindowVisible (true);
    engine.setPosition (0.5f);
    engine.setDurationMs (123456);
    engine.reportLoad (17, true);
    engine.beat();
    h->pluginHeartbeat.exchange (99);
    h->midiPlayPauseCount.exchange (3);
    h->midiStopCount.exchange (4);
    h->midiShowVideoCount.exchange (5);
    h->hostSampleRate.exchange (48000);
    h->hostBlockSize.exchange (128);
    h->audioWriteIndex.exchange (400);
    h->audioReadIndex.exchange (200);
    h->discardToIndex.exchange (300);
    h->discardGeneration.exchange (2);

    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE (m->sendCommand ("waiting " + juce::String (i)));

    // Clears what the last engine reported about itself and drops the commands it did not take, so
    // that a new engine does not carry out old requests.
    m->resetForNewEngine();

    EXPECT_EQ (h->engineReady.load(), 0);
    EXPECT_EQ (h->isPlaying.load(), 0);
    EXPECT_EQ (h->hasEnded.load(), 0);
    EXPECT_EQ (h->videoWindowVisible.load(), 0);
    EXPECT_EQ (h->position.load(), 0.0f);
    EXPECT_EQ (h->durationMs.load(), 0);

    EXPECT_EQ (m->commandWriteIndex().load(), 5);
    // The queue is emptied by moving the read index up to the write index at 5, not by setting
    // both back to 0.
    EXPECT_EQ (m->commandReadIndex().load(), 5);

    // The indices alone are not enough: a flag left at 1 would mark a slot as filled although its
    // command was dropped.
    for (int k = 0; k < Session::numSlots; ++k)
        ASSERT_EQ (m->slotFlag (k).load(), 0) << k;

    // From here on the fields must survive: the single heartbeat, the last load report, the MIDI
    // counters, the host's settings and the audio ring's indices.
    EXPECT_EQ (h->engineHeartbeat.load(), 1);
    EXPECT_EQ (h->lastLoadId.load(), 17);
    EXPECT_EQ (h->lastLoadOk.load(), 1);
    EXPECT_EQ (h->pluginHeartbeat.load(), 99);
    EXPECT_EQ (h->midiPlayPauseCount.load(), 3);
    EXPECT_EQ (h->midiStopCount.load(), 4);
    EXPECT_EQ (h->midiShowVideoCount.load(), 5);
    EXPECT_EQ (h->hostSampleRate.load(), 48000);
    EXPECT_EQ (h->hostBlockSize.load(), 128);
    EXPECT_EQ (h->audioWriteIndex.load(), 400);
    EXPECT_EQ (h->audioReadIndex.load(), 200);
    EXPECT_EQ (h->discardToIndex.load(), 300);
    EXPECT_EQ (h->discardGeneration.load(), 2);

    // The next engine finds an empty queue and the writer carries on where it was.
    engine.setReady (true);
    EXPECT_TRUE (engine.takeCommands().isEmpty());
    // Goes into slot 5, where both indices stand, and the engine side finds it there.
    EXPECT_TRUE (m->sendCommand ("fresh"));
    EXPECT_EQ (engine.takeCommands(), juce::StringArray ({ "fresh" }));
}
