// The audio thread's side of AudioEngine: heartbeat, MIDI counters, ring to output,
// the prepare rules and the pitch shifter, measured on processPluginBlock's output.

#include "PluginTestSupport.h"
#include "FakeEngineSide.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace PluginTest;

namespace
{
    // Serves both as a reading of the four header counters and as the expected change between two
    // readings. readCounters and the case table fill it by position, so the field order matters: {
    // 1, 3, 0, 0 } means one heartbeat, three play/pause, no stop and no show.
    struct Counters
    {
        int heartbeat, playPause, stop, showVideo;
    };

    Counters readCounters (AudioEngine& e)
    {
        auto* h = e.sharedMemory.header;
        return { h->pluginHeartbeat.load(), h->midiPlayPauseCount.load(), h->midiStopCount.load(), h->midiShowVideoCount.load() };
    }

    std::vector<float> sine (int numFrames, double frequency, double sampleRate, float gain = 0.5f)
    {
        std::vector<float> v ((size_t) numFrames);

        // The phase comes from the frame index in double precision instead of from a running sum,
        // so long tones do not drift. At 440 Hz and 48000 each frame advances about 0.0576
        // radians, which puts frame 1 at about 0.0288 with the default gain.
        for (int i = 0; i < numFrames; ++i)
            v[(size_t) i] = gain * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate);

        return v;
    }

    // The seed makes the sequence repeatable, so a failing sample index is the same on each run.
    // Values lie from -1 to just under 1, inside the output ceiling, which lets the pass-through
    // tests compare exactly. Giving left and right different seeds makes swapped channels visible.
    std::vector<float> noise (int numFrames, int seed)
    {
        juce::Random random (seed);
        std::vector<float> v ((size_t) numFrames);

        for (auto& s : v)
            s = random.nextFloat() * 2.0f - 1.0f;

        return v;
    }

    // Rising zero crossings per second, with a little hysteresis.
    double zeroCrossingFrequency (const float* x, int n, double sampleRate)
    {
        int crossings = 0;
        bool below = x[0] < 0.0f;

        for (int i = 1; i < n; ++i)
        {
            // A crossing counts only on a climb above 0.02 that follows a dip below -0.02. Values
            // between the two leave the state alone, so ripple around zero adds no crossings.
            if (below && x[i] > 0.02f)
            {
                ++crossings;
                below = false;
            }
            else if (! below && x[i] < -0.02f)
            {
                below = true;
            }
        }

        // Over 40960 samples at 48000 Hz an 880 Hz tone gives about 751 crossings, and 751 * 48000
        // / 40960 is about 880.1. One crossing more or less moves the result by about 1.2 Hz.
        return crossings * sampleRate / n;
    }

    double chunkedPower (const float* x, int n, double frequency, double sampleRate)
    {
        constexpr int chunk = 1024;
        double sum = 0.0;
        int chunks = 0;

        // Whole chunks only: a tail shorter than 1024 samples is left out, and n must be at least
        // 1024 for the average to have a chunk to divide by. Power is averaged per chunk because a
        // phase jump inside a long stretch could cancel the tone in a single measurement over all
        // of it.
        for (int start = 0; start + chunk <= n; start += chunk, ++chunks)
            sum += tonePower (x + start, chunk, frequency, sampleRate);

        return sum / chunks;
    }

    // Runs blocks through processPluginBlock and collects every output channel.
    std::vector<std::vector<float>> runBlocks (AudioEngine& e, int numChannels, int blockSize, int numBlocks,
                                               std::vector<float>* phases = nullptr)
    {
        std::vector<std::vector<float>> out ((size_t) numChannels);
        // One buffer serves all blocks and is not cleared between them, so each later call is
        // handed the previous block's output. Audio the engine failed to overwrite would therefore
        // show up in the result.
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        juce::MidiBuffer midi;

        for (int b = 0; b < numBlocks; ++b)
        {
            e.processPluginBlock (buffer, midi);

            for (int ch = 0; ch < numChannels; ++ch)
                out[(size_t) ch].insert (out[(size_t) ch].end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + blockSize);

            if (phases != nullptr)
                phases->push_back (e.pitchPhase);
        }

        return out;
    }
}

// Ready is not set here, so the counters are shown to move without a ready engine. One engine runs
// all cases and its counters keep growing, hence the comparison of readings taken around each
// block.
TEST (AudioPath, MidiNotesCountAsTheRulesSay)
{
    struct Case
    {
        const char* name;
        std::vector<juce::MidiMessage> events;
        Counters delta;   // heartbeat always moves by one
    };

    // Notes 15, 16 and 17 drive play/pause, stop and show, tried on channels 1, 2, 3 and 16; notes
    // 14 and 18 check the neighbours on both sides. A note-on with velocity 0 is a note-off by
    // MIDI convention and must not count, while velocity 1 must. Events in one block add up: note
    // 16 once and note 17 twice gives one stop and two shows.
    const Case cases[] = {
        { "three play/pause", { juce::MidiMessage::noteOn (1, 15, (juce::uint8) 100), juce::MidiMessage::noteOn (1, 15, (juce::uint8) 1),
                                juce::MidiMessage::noteOn (2, 15, (juce::uint8) 127) }, { 1, 3, 0, 0 } },
        { "velocity 0",       { juce::MidiMessage::noteOn (1, 15, (juce::uint8) 0) }, { 1, 0, 0, 0 } },
        { "note-off",         { juce::MidiMessage::noteOff (1, 15, (juce::uint8) 64) }, { 1, 0, 0, 0 } },
        { "channel 16",       { juce::MidiMessage::noteOn (16, 15, (juce::uint8) 90) }, { 1, 1, 0, 0 } },
        { "stop and show",    { juce::MidiMessage::noteOn (3, 16, (juce::uint8) 90), juce::MidiMessage::noteOn (16, 17, (juce::uint8) 90),
                                juce::MidiMessage::noteOn (1, 17, (juce::uint8) 90) }, { 1, 0, 1, 2 } },
        { "other messages",   { juce::MidiMessage::noteOn (1, 14, (juce::uint8) 90), juce::MidiMessage::noteOn (1, 18, (juce::uint8) 90),
                                juce::MidiMessage::controllerEvent (1, 15, 100), juce::MidiMessage::aftertouchChange (1, 15, 100),
                                juce::MidiMessage::programChange (1, 15), juce::MidiMessage::pitchWheel (1, 15) }, { 1, 0, 0, 0 } },
    };

    AudioEngine engine;
    engine.prepareToPlay (48000.0, 128);

    for (const auto& c : cases)
    {
        juce::MidiBuffer midi;
        int position = 0;

        for (const auto& m : c.events)
            midi.addEvent (m, position++);

        // A SysEx carrying note-on bytes inside is no note-on.
        const juce::uint8 sysex[] = { 0x90, 15, 100 };
        midi.addEvent (juce::MidiMessage::createSysExMessage (sysex, 3), position);

        const auto before = readCounters (engine);
        juce::AudioBuffer<float> buffer (2, 128);
        engine.processPluginBlock (buffer, midi);
        const auto after = readCounters (engine);

        EXPECT_EQ (after.heartbeat - before.heartbeat, c.delta.heartbeat) << c.name;
        EXPECT_EQ (after.playPause - before.playPause, c.delta.playPause) << c.name;
        EXPECT_EQ (after.stop - before.stop, c.delta.stop) << c.name;
        EXPECT_EQ (after.showVideo - before.showVideo, c.delta.showVideo) << c.name;
    }
}

TEST (AudioPath, WithoutAReadyEngineTheOutputIsSilentButCountersMove)
{
    AudioEngine engine;
    engine.prepareToPlay (48000.0, 256);

    const auto left = noise (256, 1);
    writeRing (engine.sharedMemory, left.data(), left.data(), 256);
    const int readBefore = engine.sharedMemory.header->audioReadIndex.load();

    juce::AudioBuffer<float> buffer (2, 256);
    // The host buffer starts at 0.7, so a magnitude of exactly 0 proves that the engine cleared it
    // and did not merely leave it alone.
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.7f, 256);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 15, (juce::uint8) 100), 0);

    const auto before = readCounters (engine);
    engine.processPluginBlock (buffer, midi);
    const auto after = readCounters (engine);

    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
    EXPECT_EQ (after.heartbeat, before.heartbeat + 1);
    EXPECT_EQ (after.playPause, before.playPause + 1);
    EXPECT_EQ (engine.sharedMemory.header->audioReadIndex.load(), readBefore) << "the ring is not read";
}

TEST (AudioPath, ZeroSampleBlockBeatsAndCountsButReadsNothing)
{
    AudioEngine engine;
    engine.prepareToPlay (48000.0, 256);
    FakeEngineSide side (engine.sharedMemory);
    side.setReady (true);

    const auto left = noise (64, 2);
    writeRing (engine.sharedMemory, left.data(), left.data(), 64);

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 16, (juce::uint8) 100), 0);

    const auto before = readCounters (engine);
    // With ready set and 64 frames waiting, the block length is the one reason left for not
    // reading. The read index is expected at 0 since nothing was queued when prepareToPlay ran.
    engine.processPluginBlock (empty, midi);
    const auto after = readCounters (engine);

    EXPECT_EQ (after.heartbeat, before.heartbeat + 1);
    EXPECT_EQ (after.stop, before.stop + 1);
    EXPECT_EQ (engine.sharedMemory.header->audioReadIndex.load(), 0);
}

TEST (AudioPath, PrepareStoresRateAndBlockAndDropsQueuedAudio)
{
    struct Case { double rate; int block; int expectedRate; int expectedBlock; };
    // The order matters, as a refused value leaves what an earlier case stored. Rates are rounded
    // (44100.4 to 44100, 1000.6 to 1001); 800 and exactly 1000 are refused, as are blocks of 0 and
    // -5.
    const Case cases[] = {
        { 44100.4, 256, 44100, 256 },
        { 800.0, 0, 44100, 256 },      // kept from the case before
        { 96000.0, 1024, 96000, 1024 },
        { 1000.0, -5, 96000, 1024 },
        { 1000.6, 64, 1001, 64 },
    };

    AudioEngine engine;
    auto* h = engine.sharedMemory.header;
    ASSERT_NE (h, nullptr);

    int writeIndex = 0;

    for (const auto& c : cases)
    {
        writeIndex = (writeIndex + 2000) % Session::ringFloats;
        h->audioWriteIndex.exchange (writeIndex);

        engine.prepareToPlay (c.rate, c.block);

        EXPECT_EQ (h->hostSampleRate.load(), c.expectedRate) << c.rate;
        EXPECT_EQ (h->hostBlockSize.load(), c.expectedBlock) << c.block;
        // Equal indices mean an empty ring, so audio queued before the prepare is not played after
        // it.
        EXPECT_EQ (h->audioReadIndex.load(), writeIndex) << c.rate;
        EXPECT_EQ (engine.pitchDelayBuffer.getNumChannels(), 2);
        EXPECT_EQ (engine.pitchDelayBuffer.getNumSamples(), 16384);
        // This buffer follows the argument, not the stored block size: for a block of 0 the header
        // keeps 256 while the buffer gets the minimum of 1 sample.
        EXPECT_EQ (engine.engineAudioBuffer.getNumSamples(), juce::jmax (1, c.block));
    }
}

TEST (AudioPath, PitchZeroPassesTheRingThroughBitExact)
{
    AudioEngine engine;
    engine.prepareToPlay (48000.0, 512);
    FakeEngineSide side (engine.sharedMemory);
    side.setReady (true);

    // Odd and larger-than-prepared blocks included.
    const int sizes[] = { 512, 7, 1024, 333, 1 };
    // The sizes add up to 1877 frames, all queued before the first block, so a frame lost or read
    // twice at a block border would shift the comparisons after it.
    int total = 0;
    for (int s : sizes) total += s;

    const auto left = noise (total, 3);
    const auto right = noise (total, 4);
    writeRing (engine.sharedMemory, left.data(), right.data(), total);

    int offset = 0;

    for (int size : sizes)
    {
        juce::AudioBuffer<float> buffer (3, size);
        buffer.clear();
        buffer.setSample (2, 0, 0.3f);   // an extra channel is cleared, never fed
        engine.processPluginBlock (buffer, {});

        for (int i = 0; i < size; ++i)
        {
            ASSERT_EQ (buffer.getSample (0, i), left[(size_t) (offset + i)]) << offset + i;
            ASSERT_EQ (buffer.getSample (1, i), right[(size_t) (offset + i)]) << offset + i;
        }

        EXPECT_EQ (buffer.getMagnitude (2, 0, size), 0.0f);
        offset += size;
    }

    // The ring is empty now: the next block is silent.
    juce::AudioBuffer<float> buffer (2, 64);
    engine.processPluginBlock (buffer, {});
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
}

TEST (AudioPath, OctaveShiftsMoveASineByAnOctave)
{
    struct Case { int semitones; double expected; };
    const Case cases[] = { { 12, 880.0 }, { -12, 220.0 } };

    for (const auto& c : cases)
    {
        AudioEngine engine;
        engine.prepareToPlay (48000.0, 512);
        FakeEngineSide side (engine.sharedMemory);
        side.setReady (true);
        engine.setPitchSemitones (c.semitones);

        constexpr int numBlocks = 96;
        const auto tone = sine (numBlocks * 512, 440.0, 48000.0);
        writeRing (engine.sharedMemory, tone.data(), tone.data(), (int) tone.size());

        std::vector<float> phases;
        const auto out = runBlocks (engine, 2, 512, numBlocks, &phases);

        for (float p : phases)
            ASSERT_TRUE (p >= 0.0f && p < 1.0f) << p;

        // Past the first window. The taps' cross-fades move the phase, so the tone is
        // measured in short chunks and by its rate of zero crossings.
        const int skip = 8192;
        const int length = (int) out[0].size() - skip;
        const auto* samples = out[0].data() + skip;

        EXPECT_NEAR (zeroCrossingFrequency (samples, length, 48000.0), c.expected, 0.05 * c.expected) << c.semitones;

        const double shifted = chunkedPower (samples, length, c.expected, 48000.0);
        const double original = chunkedPower (samples, length, 440.0, 48000.0);
        // The input is measured over the same frames as the output to give a fair reference. A
        // quarter of its power means half its amplitude, which leaves room for losses in the
        // cross-fades, and the tenfold margin over what remains at 440 Hz shows that the tone was
        // moved and not just added to.
        const double input = chunkedPower (tone.data() + skip, length, 440.0, 48000.0);
        EXPECT_GT (shifted, 0.25 * input) << c.semitones;
        EXPECT_GT (shifted, 10.0 * original) << c.semitones;
        EXPECT_EQ (out[0], out[1]) << "both channels shift alike";
    }
}

TEST (AudioPath, MonoOutputTakesTheLeftChannelAndShiftsIt)
{
    // Two instances fed the same ring: the mono output equals the left of the stereo one.
    AudioEngine stereo, mono;

    const auto left = sine (8 * 512, 300.0, 44100.0);
    const auto right = noise (8 * 512, 5);

    for (auto* e : { &stereo, &mono })
    {
        e->prepareToPlay (44100.0, 512);
        e->sharedMemory.header->engineReady.exchange (1);
        e->setPitchSemitones (5);
        writeRing (e->sharedMemory, left.data(), right.data(), (int) left.size());
    }

    const auto stereoOut = runBlocks (stereo, 2, 512, 8);
    const auto monoOut = runBlocks (mono, 1, 512, 8);

    EXPECT_EQ (monoOut[0], stereoOut[0]);
    EXPECT_NE (monoOut[0], left) << "the shift is applied";
}

TEST (AudioPath, AfterReleaseResourcesAShiftBypassesUntilPrepared)
{
    AudioEngine engine;
    engine.prepareToPlay (48000.0, 256);
    FakeEngineSide side (engine.sharedMemory);
    side.setReady (true);
    engine.setPitchSemitones (7);
    // Releasing empties both buffers but the shift of 7 stays set, so the next block asks for a
    // shift with no delay buffer to run it in.
    engine.releaseResources();

    EXPECT_EQ (engine.pitchDelayBuffer.getNumSamples(), 0);
    EXPECT_EQ (engine.engineAudioBuffer.getNumSamples(), 0);

    const auto left = noise (512, 6);
    const auto right = noise (512, 7);
    writeRing (engine.sharedMemory, left.data(), right.data(), 512);

    const auto out = runBlocks (engine, 2, 256, 1);
    EXPECT_TRUE (std::equal (out[0].begin(), out[0].end(), left.begin())) << "bypassed, bit-exact";
    EXPECT_TRUE (std::equal (out[1].begin(), out[1].end(), right.begin()));
    EXPECT_GE (engine.engineAudioBuffer.getNumSamples(), 256) << "grown on demand";

    // Prepared again: the shift runs (and the prepare dropped the queued frames).
    engine.prepareToPlay (48000.0, 256);
    writeRing (engine.sharedMemory, left.data(), right.data(), 256);
    const auto shifted = runBlocks (engine, 2, 256, 1);
    EXPECT_FALSE (std::equal (shifted[0].begin(), shifted[0].end(), left.begin()));
}

TEST (AudioPath, SetPitchSemitonesStoresTheRatio)
{
    AudioEngine engine;

    struct Case { int semitones; float ratio; };
    // The ratio is 2 to the power semitones / 12: 7 gives about 1.4983. The case of 24 reaches
    // 4.0, so the setter does not stop at an octave.
    const Case cases[] = { { 12, 2.0f }, { -12, 0.5f }, { 0, 1.0f }, { 7, std::pow (2.0f, 7.0f / 12.0f) }, { 24, 4.0f } };

    for (const auto& c : cases)
    {
        engine.setPitchSemitones (c.semitones);
        EXPECT_EQ (engine.pitchSemitones.load(), c.semitones);
        EXPECT_FLOAT_EQ (engine.pitchRatio.load(), c.ratio) << c.semitones;
    }
}

TEST (AudioPath, ShiftsFarBeyondTheSlidersNeverProduceNaN)
{
    // Pitch reaches the shifter unclamped from saved states and playlist files; 1430
    // overflows k * (1 - ratio) within a 512 block, 2000 makes the ratio infinite.
    for (const int semitones : { 1430, 2000 })
    {
        AudioEngine engine;
        engine.prepareToPlay (48000.0, 512);
        FakeEngineSide side (engine.sharedMemory);
        side.setReady (true);
        // The ratio for 1430 is about 7.5e35, still a finite float, but multiplied by a frame
        // index from about 457 on it passes the float limit of about 3.4e38. For 2000 the power
        // itself is beyond the float range.
        engine.setPitchSemitones (semitones);

        const auto left = noise (1024, 8);
        writeRing (engine.sharedMemory, left.data(), left.data(), 1024);

        std::vector<float> phases;
        // The second block starts from the phase the first one left, so a bad phase would spread
        // into it.
        const auto out = runBlocks (engine, 2, 512, 2, &phases);

        for (const auto& channel : out)
            EXPECT_TRUE (std::all_of (channel.begin(), channel.end(), [] (float x) { return std::isfinite (x); }))
                << semitones;

        // A NaN phase fails this too, because both comparisons are then false.
        for (const float p : phases)
            EXPECT_TRUE (p >= 0.0f && p < 1.0f) << semitones;
    }
}

TEST (AudioPath, OutputIsFiniteWhateverTheRingHolds)
{
    // Damaged engine audio: huge, infinite and NaN samples, bypassed and shifted.
    const float huge = 3.0e38f, inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();

    for (const int semitones : { 0, 7 })
    {
        AudioEngine engine;
        engine.prepareToPlay (48000.0, 512);
        FakeEngineSide side (engine.sharedMemory);
        side.setReady (true);
        engine.setPitchSemitones (semitones);

        std::vector<float> left (1024), right (1024);

        for (size_t i = 0; i < left.size(); ++i)
        {
            // Two of the huge values added together already exceed the float range. The six values
            // repeat, with the right channel three places ahead, so left starts with huge where
            // right starts with -inf. Index 5 is the first 0.5 on the left, the sample compared at
            // the end for pitch 0.
            const float values[] = { huge, -huge, inf, -inf, nan, 0.5f };
            left[i] = values[i % 6];
            right[i] = values[(i + 3) % 6];
        }

        writeRing (engine.sharedMemory, left.data(), right.data(), 1024);
        const auto out = runBlocks (engine, 2, 512, 2, nullptr);

        for (const auto& channel : out)
            EXPECT_TRUE (std::all_of (channel.begin(), channel.end(), [] (float x) { return std::isfinite (x); }))
                << semitones;

        // Finite samples pass unchanged when nothing is shifted.
        if (semitones == 0)
            EXPECT_EQ (out[0][5], 0.5f);
    }
}

TEST (AudioPath, OutputStaysWithinTheCeilingWhateverTheRingHolds)
{
    const float ceiling = AudioEngine::outputCeiling;
    EXPECT_NEAR (ceiling, PlaylistItem::maxVolume(), 1.0e-5f);

    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();

    // What the ring holds -> what pitch 0 plays.
    struct Case { float in, out; };
    // Finite values beyond the ceiling are clamped to it with their sign, while infinities and NaN
    // become 0 and not the ceiling. 12.5 passes and 12.6 is clamped, so the ceiling lies between
    // the two.
    const Case cases[] = { { 1.0e30f, ceiling }, { -1.0e30f, -ceiling }, { 100.0f, ceiling }, { -100.0f, -ceiling },
                           { 12.6f, ceiling }, { 12.5f, 12.5f }, { -12.5f, -12.5f }, { 0.25f, 0.25f },
                           { inf, 0.0f }, { -inf, 0.0f }, { nan, 0.0f } };
    const int numCases = (int) std::size (cases);

    // Odd blocks and a period of 61 put the cases in every place of a block.
    constexpr int frames = 8192, period = 61;

    for (const int blockSize : { 512, 509 })
    {
        for (const int semitones : { 0, 7, -12 })
        {
            SCOPED_TRACE ("block " + juce::String (blockSize) + ", " + juce::String (semitones) + " semitones");
            AudioEngine engine;
            engine.prepareToPlay (48000.0, blockSize);
            FakeEngineSide side (engine.sharedMemory);
            side.setReady (true);
            engine.setPitchSemitones (semitones);

            // Loud full-scale noise between the cases, so that the shifter's overlapping
            // taps add up past the ceiling too.
            std::vector<float> left (frames), right (frames);
            const auto loud = noise (frames, 11);

            for (size_t i = 0; i < left.size(); ++i)
            {
                // Of each 61 frames the first 11 hold the table's values and the other 50 hold
                // noise of up to 1000 either way; frame 61 starts the table again.
                left[i] = (i % period < (size_t) numCases) ? cases[i % period].in : 1.0e3f * loud[i];
                // The mirrored right channel takes each finite case through the opposite limit as
                // well.
                right[i] = -left[i];
            }

            writeRing (engine.sharedMemory, left.data(), right.data(), frames);
            // The division rounds up so that the last frames are played too: with 509, 17 blocks
            // give 8653 frames, and the final one runs past the 8192 queued.
            const auto out = runBlocks (engine, 2, blockSize, (frames + blockSize - 1) / blockSize);

            for (const auto& channel : out)
                EXPECT_TRUE (std::all_of (channel.begin(), channel.end(), [&] (float x) { return x >= -ceiling && x <= ceiling; }));

            if (semitones == 0)
            {
                for (size_t i = 0; i < left.size(); ++i)
                {
                    const auto k = i % period;
                    // Frames outside the table are expected as plainly clamped noise, so an
                    // extreme sample must not scale or smooth its neighbours.
                    const float expected = k < (size_t) numCases ? cases[k].out : juce::jlimit (-ceiling, ceiling, left[i]);
                    ASSERT_EQ (out[0][i], expected) << i;
                    ASSERT_EQ (out[1][i], expected == 0.0f ? 0.0f : -expected) << i;
                }
            }
            else
            {
                // The shifted output reaches the ceiling: the source really is that loud.
                EXPECT_EQ (*std::max_element (out[0].begin(), out[0].end()), ceiling);
            }
        }
    }
}
