// The processor as a host meets it: identity answers, bus rules, and what hosts do to
// it (many instances, many prepare settings, odd and oversized blocks).

#include "PluginTestSupport.h"
#include "PluginProcessor.h"
#include "FakeEngineSide.h"

#include <cmath>

using namespace PluginTest;

TEST (Processor, AnswersAsAStereoInstrumentWithMidiIn)
{
    MarovaneAudioProcessor p;
    EXPECT_EQ (p.getName(), "Marovane");
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");
    EXPECT_EQ (p.getBusCount (true), 0);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    // Creating a processor must stay cheap, since hosts also create instances just to ask
    // questions like the ones above.
    EXPECT_FALSE (p.audioEngine.engineWanted) << "constructing starts no engine";
    EXPECT_EQ (p.audioEngine.launchAttempts, 0);
}

TEST (Processor, OnlyAStereoMainOutputIsSupported)
{
    MarovaneAudioProcessor p;

    struct Case { juce::AudioChannelSet in, out; bool supported; };
    const Case cases[] = {
        { {}, juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::stereo(), true },
        { {}, juce::AudioChannelSet::mono(), false },
        { {}, juce::AudioChannelSet::create5point1(), false },
        { {}, juce::AudioChannelSet::quadraphonic(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        // An empty channel set means no input bus at all here, not a bus that is present but
        // disabled.
        if (! c.in.isDisabled())
            layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.supported) << c.out.getDescription();
    }

    // With no output bus there is no main output to be stereo, so the layout is refused like the
    // mono and surround ones.
    juce::AudioProcessor::BusesLayout noOutputs;
    EXPECT_FALSE (p.isBusesLayoutSupported (noOutputs));
}

TEST (Processor, StandsWhatHostsDoToIt)
{
    // The fixed seed gives the same block sizes in every run, so a failure can be repeated.
    juce::Random random (99);

    for (int instance = 0; instance < 12; ++instance)
    {
        MarovaneAudioProcessor p;
        auto& e = p.audioEngine;
        FakeEngineSide side (e.sharedMemory);
        side.setReady ((instance % 2) == 0);
        // Readiness alternates and the pitch cycles through 0, 7 and -12, so twelve instances meet
        // each of the six combinations twice.
        e.setPitchSemitones (instance % 3 == 0 ? 0 : (instance % 3 == 1 ? 7 : -12));

        for (double rate : { 44100.0, 48000.0, 96000.0 })
        {
            for (int block : { 64, 100, 256, 511, 1024 })
            {
                p.prepareToPlay (rate, block);
                EXPECT_EQ (e.sharedMemory.header->hostSampleRate.load(), (int) rate);
                EXPECT_EQ (e.sharedMemory.header->hostBlockSize.load(), block);

                // The sizes are the announced one, a single sample, none, more than twice the
                // announced one (1024 gives 2051) and a random one up to 1499. The processor must
                // not rely on the size it was prepared for.
                for (int size : { block, 1, 0, block * 2 + 3, random.nextInt (1500) })
                {
                    // Engine audio waiting, as a running engine keeps it.
                    std::vector<float> frames ((size_t) size, 0.25f);
                    if (size > 0)
                        writeRing (e.sharedMemory, frames.data(), frames.data(), size);

                    juce::AudioBuffer<float> buffer (2, size);
                    juce::MidiBuffer midi;
                    // The note goes into every block, the empty one included, and the count at the
                    // end of the instance relies on that.
                    midi.addEvent (juce::MidiMessage::noteOn (1, 15, (juce::uint8) 100), 0);
                    p.processBlock (buffer, midi);

                    // With an input of 0.25 throughout, a NaN or a sample beyond full scale would
                    // come from the processing itself, for instance from the pitch change.
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < size; ++i)
                            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)) && std::abs (buffer.getSample (ch, i)) <= 1.0f);
                }
            }

            p.releaseResources();
        }

        // Three rates, five block sizes and five buffers make 75 notes. The sum holds only if no
        // note is lost or counted twice, an empty block still handles its MIDI, and neither
        // preparing nor releasing resets the count.
        EXPECT_EQ (e.sharedMemory.header->midiPlayPauseCount.load(), 3 * 5 * 5);
        side.setReady (false);
    }
}
