// The ring reader on the plug-in side: wrap, discard, underrun padding, channel rules.

#include "SessionTestHelpers.h"

#include <vector>

using namespace SessionTest;

namespace
{
    // Frame k carries left k + 1 and right -(k + 1), so order and pairing both show.
    std::vector<float> rampFrames (int numFrames, int firstFrame = 0)
    {
        // Two floats per frame, left then right, as the ring stores them.
        std::vector<float> v ((size_t) numFrames * 2);

        for (int i = 0; i < numFrames; ++i)
        {
            // The + 1 keeps samples apart from padding zeros when firstFrame is not negative. With
            // firstFrame 50 the ramp starts at 51 and so continues a ramp of 50 frames.
            v[(size_t) i * 2] = (float) (firstFrame + i + 1);
            v[(size_t) i * 2 + 1] = -(float) (firstFrame + i + 1);
        }

        return v;
    }

    // Presets a buffer with a marker value, so that a sample popAudio left alone can be told from
    // one it set to zero.
    void fill (juce::AudioBuffer<float>& b, float value)
    {
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, b.getNumSamples());
    }
}

TEST (AudioRing, ReadsAcrossTheWrap)
{
    auto m = makeCreator();
    // Indices count floats, not frames, and wrap at 131072. From 131066 three frames fit before
    // the end and the fourth lands at 0, so both indices finish at 131066 + 8 - 131072 = 2.
    m->header->audioReadIndex.exchange (131066);
    m->header->audioWriteIndex.exchange (131066);
    const auto frames = rampFrames (4);
    writeFrames (*m, frames.data(), 4);
    // Makes sure the writing helper itself wrapped; otherwise the read below would not cross the
    // end.
    ASSERT_EQ (m->header->audioWriteIndex.load(), 2);

    juce::AudioBuffer<float> dest (2, 4);
    m->popAudio (dest, 4);

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (dest.getSample (0, i), (float) (i + 1));
        EXPECT_EQ (dest.getSample (1, i), -(float) (i + 1));
    }

    EXPECT_EQ (m->header->audioReadIndex.load(), 2);
}

TEST (AudioRing, LastFrameBeforeTheWrapLeavesTheReadIndexAtZero)
{
    auto m = makeCreator();
    m->header->audioReadIndex.exchange (131070);
    // The write index is now smaller than the read index, and the waiting amount has to be counted
    // around the end: 0 - 131070 + 131072 = 2 floats, one frame.
    m->header->audioWriteIndex.exchange (0);
    m->ring()[131070] = 0.25f;
    m->ring()[131071] = -0.25f;

    juce::AudioBuffer<float> dest (2, 8);
    fill (dest, 9.0f);
    m->popAudio (dest, 8);

    EXPECT_EQ (dest.getSample (0, 0), 0.25f);
    EXPECT_EQ (dest.getSample (1, 0), -0.25f);
    // With two arguments getMagnitude takes a start sample and a count and covers every channel,
    // so this checks samples 1 to 7 on both sides.
    EXPECT_EQ (dest.getMagnitude (1, 7), 0.0f) << "one frame available, the rest padded";
    // The index has to come back to 0; 131072 would lie just past the end of the ring.
    EXPECT_EQ (m->header->audioReadIndex.load(), 0);
}

TEST (AudioRing, EmptyRingGivesZerosAndKeepsTheReadIndex)
{
    auto m = makeCreator();
    // Equal indices mean an empty ring. A value other than 0 also shows that the index is kept and
    // not reset.
    m->header->audioReadIndex.exchange (5000);
    m->header->audioWriteIndex.exchange (5000);

    juce::AudioBuffer<float> dest (2, 256);
    fill (dest, 3.0f);
    m->popAudio (dest, 256);

    EXPECT_EQ (dest.getMagnitude (0, 256), 0.0f);
    EXPECT_EQ (m->header->audioReadIndex.load(), 5000);
}

TEST (AudioRing, UnderrunPadsWithZerosAndTouchesNothingBeyond)
{
    auto m = makeCreator();
    m->header->audioReadIndex.exchange (1000);
    m->header->audioWriteIndex.exchange (1000);
    const auto frames = rampFrames (100);
    writeFrames (*m, frames.data(), 100);

    // Three channels and 600 samples: channel 2 and samples from 512 on must stay as they were.
    juce::AudioBuffer<float> dest (3, 600);
    fill (dest, 7.0f);
    // Asks for 512 samples with only 100 frames waiting, in a buffer of 600, so real audio,
    // padding and untouched samples each have their own range.
    m->popAudio (dest, 512);

    for (int i = 0; i < 100; ++i)
    {
        ASSERT_EQ (dest.getSample (0, i), (float) (i + 1)) << i;
        ASSERT_EQ (dest.getSample (1, i), -(float) (i + 1)) << i;
    }

    for (int i = 100; i < 512; ++i)
    {
        ASSERT_EQ (dest.getSample (0, i), 0.0f) << i;
        ASSERT_EQ (dest.getSample (1, i), 0.0f) << i;
    }

    for (int i = 512; i < 600; ++i)
    {
        ASSERT_EQ (dest.getSample (0, i), 7.0f) << i;
        ASSERT_EQ (dest.getSample (1, i), 7.0f) << i;
    }

    for (int i = 0; i < 600; ++i)
        ASSERT_EQ (dest.getSample (2, i), 7.0f) << i;

    // Only frames really read move the index: 1000 + 100 * 2 = 1200. Counting the 412 padded
    // frames as well would carry the reader past the writer.
    EXPECT_EQ (m->header->audioReadIndex.load(), 1200);
}

TEST (AudioRing, NeverReadsMoreThanTheDestinationHolds)
{
    auto m = makeCreator();
    const auto frames = rampFrames (100);
    writeFrames (*m, frames.data(), 100);

    juce::AudioBuffer<float> dest (2, 10);
    m->popAudio (dest, 512);

    EXPECT_EQ (dest.getSample (0, 9), 10.0f);
    // The request of 512 is cut to the 10 samples the buffer has room for, so the index moves by
    // 20 and the other 90 frames stay for the next call.
    EXPECT_EQ (m->header->audioReadIndex.load(), 20);
}

TEST (AudioRing, ChangedDiscardGenerationJumpsBeforeCounting)
{
    auto m = makeCreator();
    const auto frames = rampFrames (50);
    writeFrames (*m, frames.data(), 50);   // frames 1..50 at indices 0..98

    // The engine discards: the reader continues at frame 31 (index 60).
    m->header->discardToIndex.exchange (60);
    // Raised only after the target is in place, because the change of generation is what makes the
    // reader jump; the other way round it could jump to an old target.
    m->header->discardGeneration.fetch_add (1);

    juce::AudioBuffer<float> dest (2, 30);
    m->popAudio (dest, 30);

    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (dest.getSample (0, i), (float) (31 + i)) << i;

    for (int i = 20; i < 30; ++i)
        EXPECT_EQ (dest.getSample (0, i), 0.0f) << "only 20 frames wait after the jump";

    // The jump to 60 comes first and then 20 frames are read: 60 + 40 = 100. Counting the waiting
    // frames before the jump would have given 50.
    EXPECT_EQ (m->header->audioReadIndex.load(), 100);
    EXPECT_EQ (m->lastDiscardGeneration, 1);

    // Unchanged generation: no second jump, even though discardToIndex now differs.
    const auto more = rampFrames (10, 50);
    writeFrames (*m, more.data(), 10);
    // Index 0 still holds frame 1, so a reader that jumped again would return 1 instead of 51.
    m->header->discardToIndex.exchange (0);

    juce::AudioBuffer<float> next (2, 10);
    m->popAudio (next, 10);
    EXPECT_EQ (next.getSample (0, 0), 51.0f);
    EXPECT_EQ (m->header->audioReadIndex.load(), 120);
}

// After the DAW's rate changes, audio the engine made for the old rate is never read:
// the reader gives silence until the engine names the new rate, then reads from the
// discard the engine made before naming it.
TEST (AudioRing, AudioMadeForAnotherRateIsNeverPlayed)
{
    auto m = makeCreator();
    m->header->hostSampleRate.exchange (48000);
    // The ring carries the rate its audio was made for, next to the rate the host asks for.
    // Reading depends on the two being equal.
    m->ringSampleRate().exchange (48000);
    const auto old = rampFrames (40);
    writeFrames (*m, old.data(), 40);

    juce::AudioBuffer<float> dest (2, 10);
    m->popAudio (dest, 10);
    EXPECT_EQ (dest.getSample (0, 0), 1.0f) << "the rates agree: the ring is read";

    m->header->hostSampleRate.exchange (96000);   // the DAW prepares at 96 kHz
    // The silence must not use up any frames, so the index is noted here and compared after the
    // call.
    const auto readIndex = m->header->audioReadIndex.load();
    fill (dest, 7.0f);
    m->popAudio (dest, 10);
    EXPECT_EQ (dest.getMagnitude (0, 10), 0.0f);
    EXPECT_EQ (dest.getMagnitude (1, 0, 10), 0.0f);
    EXPECT_EQ (m->header->audioReadIndex.load(), readIndex);

    // The engine follows: discard, the new rate, then audio for it.
    m->header->discardToIndex.exchange (m->header->audioWriteIndex.load());
    m->header->discardGeneration.fetch_add (1);
    m->ringSampleRate().exchange (96000);
    // These frames carry 101 to 110, outside the old range of 1 to 40, so a leftover frame would
    // show at once.
    const auto fresh = rampFrames (10, 100);
    writeFrames (*m, fresh.data(), 10);

    m->popAudio (dest, 10);

    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (dest.getSample (0, i), (float) (101 + i)) << i;
}

TEST (AudioRing, MonoDestinationTakesLeftAndStillAdvancesTwoFloats)
{
    auto m = makeCreator();
    const auto frames = rampFrames (64);
    writeFrames (*m, frames.data(), 64);

    juce::AudioBuffer<float> dest (1, 64);
    m->popAudio (dest, 64);

    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (dest.getSample (0, i), (float) (i + 1));

    // The right samples are skipped but still count: 64 frames * 2 = 128. Moving on by 64 would
    // also leave half of the audio to be read again.
    EXPECT_EQ (m->header->audioReadIndex.load(), 128);
}

TEST (AudioRing, WithoutMappingClearsTheWholeDestination)
{
    // This manager is only constructed, not set up through makeCreator, so there is no header or
    // ring to read from.
    SharedMemoryManager m (SessionRole::creator);
    juce::AudioBuffer<float> dest (3, 300);
    fill (dest, 4.0f);

    m.popAudio (dest, 100);

    // The whole buffer is cleared, all 300 samples on three channels, although only 100 were asked
    // for. An underrun with a mapping is different: there, whatever lies beyond the request stays
    // as it was.
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_EQ (dest.getMagnitude (ch, 0, 300), 0.0f) << ch;

    EXPECT_EQ (m.lastDiscardGeneration, 0);
}

TEST (AudioRing, NoChannelsLeavesTheRingAlone)
{
    auto m = makeCreator();
    const auto frames = rampFrames (8);
    writeFrames (*m, frames.data(), 8);

    juce::AudioBuffer<float> dest (0, 0);
    m->popAudio (dest, 8);
    // With nowhere to put the audio, nothing is consumed, and the 8 frames remain for a later
    // call.
    EXPECT_EQ (m->header->audioReadIndex.load(), 0);
}
