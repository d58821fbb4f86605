// The decoded streams, the streaming player and the deck's ring writer.

#include "EngineTestSupport.h"
#include "AVAssetAudioStream.h"
#include "FormatReaderStream.h"
#include "NativeMediaPlayer_Apple.h"
#include "SilentStream.h"
#include "SingleDeckPlayer.h"
#include "VideoFrameExtractor.h"

using namespace EngineTest;

namespace
{
    // Gives back a copy of what the player rendered, so a test can hold one block and compare it
    // with later ones.
    juce::AudioBuffer<float> renderBlock (NativeMediaPlayer_Apple& player, int numSamples = 512)
    {
        juce::AudioBuffer<float> block (2, numSamples);
        // A new AudioBuffer holds undefined samples. Clearing it makes anything the player leaves
        // unwritten read as silence, not as leftover memory.
        block.clear();
        player.render (juce::AudioSourceChannelInfo (&block, 0, numSamples));
        return block;
    }

    // Puts a stream straight into the player without loadFile, so no file or decoder is involved
    // and each output sample can be worked out from value and the gain. The length is frames /
    // rate: 2000 frames at 44100 Hz last about 45 ms.
    void installConstant (NativeMediaPlayer_Apple& player, double rate, juce::int64 frames, float value = 0.5f)
    {
        player.audio.setStream (std::make_unique<ConstantStream> (rate, frames, value));
    }
}

//==============================================================================
TEST (SilentStream, DeliversExactlyItsLengthAndSeeksByFrames)
{
    SilentStream stream (48000.0, 2.5);
    // Filled with ones, so the zero found in left[0] later must have been written by read().
    std::vector<float> left (1000, 1.0f), right (1000, 1.0f);

    juce::int64 total = 0;

    // A return of 0 marks the end of the stream. At 48000 Hz, 2.5 s is 120000 frames, which is 120
    // full reads before that 0.
    for (int got; (got = stream.read (left.data(), right.data(), 1000)) > 0;)
        total += got;

    EXPECT_EQ (total, 120000);
    EXPECT_EQ (left[0], 0.0f);
    // A zero or negative count must come back as 0, not as a negative number of frames.
    EXPECT_EQ (stream.read (left.data(), right.data(), 0), 0);
    EXPECT_EQ (stream.read (left.data(), right.data(), -5), 0);

    // The seek comes after the stream has run out, so it must also make it readable again. 1.0 s
    // is frame 48000, which leaves 120000 - 48000 = 72000 frames.
    EXPECT_TRUE (stream.seek (1.0));
    total = 0;

    for (int got; (got = stream.read (left.data(), right.data(), 1000)) > 0;)
        total += got;

    EXPECT_EQ (total, 72000);
}

TEST (FormatReaderStream, MonoFillsBothChannelsAndSeeksStayInside)
{
    const auto file = makeSine ("mono.wav", 44100, 1, 0.5);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // createReaderFor returns a raw pointer that the caller owns, so it is wrapped at once and its
    // ownership passes to the stream. A file that no format accepts gives a null reader, hence the
    // assertion before the reader is used.
    FormatReaderStream stream (std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file)));
    ASSERT_NE (stream.reader, nullptr);
    EXPECT_EQ (stream.getSampleRate(), 44100.0);
    EXPECT_NEAR (stream.getLengthSeconds(), 0.5, 1e-6);

    std::vector<float> left (256), right (256);
    ASSERT_EQ (stream.read (left.data(), right.data(), 256), 256);
    EXPECT_GT (rms (left.data(), 256), 0.1);
    // Exact equality holds because the single source channel is delivered unchanged to both sides.
    // The level check before it keeps two silent buffers from passing.
    EXPECT_EQ (left, right);

    // Seeks are clamped to the file: a time before the start lands on frame 0, and one past the
    // end lands on lengthInSamples, where the next read delivers nothing.
    stream.seek (-1.0);
    EXPECT_EQ (stream.position, 0);

    stream.seek (100.0);
    EXPECT_EQ (stream.position, stream.reader->lengthInSamples);
    EXPECT_EQ (stream.read (left.data(), right.data(), 256), 0);

    // 0.25 s * 44100 Hz = frame 11025, inside the file's 22050 frames.
    stream.seek (0.25);
    EXPECT_EQ (stream.position, 11025);
}

//==============================================================================
// Every format that JUCE's basic readers open plays through the reader stream.
// The formats whose readers know their exact length go through JUCE's readers; MP3 goes
// to the asset reader (JUCE's MP3 reader trusts the header's length and keeps the
// encoder delay).
TEST (NativeMediaPlayer, LoadsEachBasicFormatThroughTheReaderStream)
{
    const juce::File files[] = { makeSine ("f.wav", 44100, 2, 1.0), makeSine ("f.aiff", 44100, 2, 1.0),
                                 makeSine ("f.flac", 44100, 2, 1.0), makeSine ("f.ogg", 44100, 2, 1.0),
                                 makeSineWithFfmpeg ("f.mp3", 44100, 1.0) };

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        const bool viaAssetReader = file.hasFileExtension ("mp3");

       #if defined (__SANITIZE_ADDRESS__)
        // JUCE's FLAC reader shifts negative samples left, which UBSan reports.
        if (file.hasFileExtension ("flac"))
            continue;
       #endif

        NativeMediaPlayer_Apple player;
        ASSERT_TRUE (player.loadFile (file.getFullPathName()));
        // The two casts together pin down the route: the one matching the file's type must succeed
        // and the other must give null.
        EXPECT_EQ (dynamic_cast<FormatReaderStream*> (player.audio.source.stream.get()) != nullptr, ! viaAssetReader);
        EXPECT_EQ (dynamic_cast<AVAssetAudioStream*> (player.audio.source.stream.get()) != nullptr, viaAssetReader);
        // The tolerance leaves room for lossy formats, which code whole frames: one MP3 frame of
        // 1152 samples is already 26 ms at 44.1 kHz.
        EXPECT_NEAR (player.getLengthSeconds(), 1.0, 0.06);
        EXPECT_FALSE (player.isPlaying());
        EXPECT_TRUE (player.videoPath.isEmpty());

        player.play();

        for (int i = 0; i < 6; ++i)   // past an mp3 encoder's leading silence
            renderBlock (player);

        const auto block = renderBlock (player);
        EXPECT_GT (rms (block.getReadPointer (0), 512), 0.05);
        EXPECT_GT (rms (block.getReadPointer (1), 512), 0.05);
    }
}

// Starts from a player that holds a good file, so an empty player afterwards is the result of the
// failed load and not just its initial state.
TEST (NativeMediaPlayer, FailedLoadEmptiesThePlayerAndClearsTheVideoPath)
{
    NativeMediaPlayer_Apple player;
    ASSERT_TRUE (player.loadFile (makeSine ("a.wav", 44100, 2, 0.5).getFullPathName()));
    // Lowered by hand, because the successful load may have raised it. The video side has to hear
    // about a failed load too, or it would keep showing the previous file.
    player.videoPathChanged = false;

    const auto empty = mediaFolder().getChildFile ("empty.wav");
    empty.replaceWithText ({});
    const auto notAudio = mediaFolder().getChildFile ("text.wav");
    notAudio.replaceWithText ("not audio at all");

    // In order: a file that does not exist, an empty path, a relative path, a file of zero bytes,
    // text under an audio name, a device that never reaches an end, and a folder.
    for (const auto& path : { mediaFolder().getChildFile ("missing.wav").getFullPathName(), juce::String(),
                              juce::String ("relative.wav"), empty.getFullPathName(), notAudio.getFullPathName(),
                              juce::String ("/dev/zero"), mediaFolder().getFullPathName() })
    {
        SCOPED_TRACE (path.toStdString());
        EXPECT_FALSE (player.loadFile (path));
        EXPECT_FALSE (player.audio.hasStream());
        EXPECT_EQ (player.getLengthSeconds(), 0.0);
        EXPECT_TRUE (player.videoPathChanged);
        EXPECT_TRUE (player.videoPath.isEmpty());
    }

    // With no stream to read, play() must leave the player stopped.
    player.play();
    EXPECT_FALSE (player.isPlaying());
}

// A wav header claiming 2 GHz would have the resampler pull hundreds of millions of
// frames per block; no reader accepts it, so the load fails instead.
TEST (NativeMediaPlayer, RefusesAWavWhoseHeaderClaimsAnAbsurdSampleRate)
{
    juce::MemoryBlock bytes;
    // Starts from a valid WAV and changes only the rate fields, so the refusal can be put down to
    // the rate. The size check keeps the writes to bytes 24 to 31 inside the block.
    ASSERT_TRUE (makeSine ("rate.wav", 44100, 2, 0.5).loadFileAsData (bytes));
    ASSERT_GT (bytes.getSize(), (size_t) 44);

    // rate * 4 does not fit in 32 bits and wraps, as unsigned arithmetic defines, from 8000000000
    // to 3705032704.
    const juce::uint32 rate = 2000000000u, byteRate = rate * 4u;   // "fmt " fields at bytes 24 and 28

    // WAV numbers are little-endian, so the lowest byte goes first: 2000000000 is 0x77359400 and
    // is stored as 00 94 35 77.
    for (int i = 0; i < 4; ++i)
    {
        static_cast<juce::uint8*> (bytes.getData())[24 + i] = (juce::uint8) (rate >> (8 * i));
        static_cast<juce::uint8*> (bytes.getData())[28 + i] = (juce::uint8) (byteRate >> (8 * i));
    }

    const auto file = mediaFolder().getChildFile ("absurd-rate.wav");
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    NativeMediaPlayer_Apple player;
    EXPECT_FALSE (player.loadFile (file.getFullPathName()));
    EXPECT_FALSE (player.audio.hasStream());
}

// mp4, m4v and mov (any letter case) take their audio from the asset reader and hand
// their path to the video side; other names never do, whatever they hold.
TEST (NativeMediaPlayer, VideoFilesGetAssetAudioAndAVideoPath)
{
    NativeMediaPlayer_Apple player;
    // Comes before the load because the asset stream is opened at the requested rate, as the 48000
    // Hz check below shows.
    player.prepareToPlay (512, 48000.0);

    const auto mov = makeVideo ("clip.MOV", true);
    ASSERT_TRUE (player.loadFile (mov.getFullPathName()));
    EXPECT_NE (dynamic_cast<AVAssetAudioStream*> (player.audio.source.stream.get()), nullptr);
    EXPECT_EQ (player.audio.source.stream->getSampleRate(), 48000.0);
    EXPECT_NEAR (player.getLengthSeconds(), 2.0, 0.1);
    EXPECT_EQ (player.videoPath, mov.getFullPathName());
    EXPECT_TRUE (player.videoPathChanged);

    // Nobody has asked for pictures yet (as without a window): nothing opens the video.
    EXPECT_EQ (player.preparedVideoPlayer, nullptr);

    // Once pictures are asked for, the video player starts opening the file at the load;
    // the frame follower made when the message thread takes the path drives that same
    // player. An unload drops both.
    player.getCurrentVideoFrame();
    ASSERT_TRUE (player.loadFile (mov.getFullPathName()));
    ASSERT_NE (player.preparedVideoPlayer, nullptr);
    // Kept as a bare address because preparedVideoPlayer is emptied when the follower takes the
    // player over. It is only compared, to show that the file was not opened a second time.
    const auto* prepared = player.preparedVideoPlayer.get();
    player.getCurrentVideoFrame();
    ASSERT_NE (player.frameExtractor, nullptr);
    EXPECT_EQ (player.frameExtractor->avPlayer.get(), prepared);
    EXPECT_EQ (player.preparedVideoPlayer, nullptr);
    EXPECT_FALSE (player.videoPathChanged);

    player.unload();
    EXPECT_FALSE (player.getCurrentVideoFrame().isValid());
    EXPECT_EQ (player.frameExtractor, nullptr);

    // A load that the message thread never saw leaves no prepared player behind its unload.
    ASSERT_TRUE (player.loadFile (mov.getFullPathName()));
    // The player still remembers that pictures were asked for, so this load prepares a video
    // player although getCurrentVideoFrame() has not been called since the unload.
    EXPECT_NE (player.preparedVideoPlayer, nullptr);
    player.unload();
    EXPECT_EQ (player.preparedVideoPlayer, nullptr);

    // No audio track: silence of the video's length at the requested rate.
    const auto silent = makeVideo ("silent.mp4", false);
    ASSERT_TRUE (player.loadFile (silent.getFullPathName()));
    auto* stream = dynamic_cast<SilentStream*> (player.audio.source.stream.get());
    ASSERT_NE (stream, nullptr);
    EXPECT_EQ (stream->sampleRate, 48000.0);
    EXPECT_NEAR (stream->lengthSeconds, 2.0, 0.1);
    EXPECT_EQ (player.videoPath, silent.getFullPathName());

    // Video content under an audio name: the asset reader's audio, no video.
    const auto disguised = mediaFolder().getChildFile ("disguised.wav");
    // The same bytes as the MOV under another name: the content still yields its audio through the
    // asset reader, while the extension alone keeps videoPath empty.
    ASSERT_TRUE (mov.copyFileTo (disguised));
    ASSERT_TRUE (player.loadFile (disguised.getFullPathName()));
    EXPECT_NE (dynamic_cast<AVAssetAudioStream*> (player.audio.source.stream.get()), nullptr);
    EXPECT_TRUE (player.videoPath.isEmpty());
}

//==============================================================================
TEST (StreamingAudioPlayer, ResamplesA44kFileTo48kAndKeepsItsFrequency)
{
    NativeMediaPlayer_Apple player;
    player.prepareToPlay (512, 48000.0);
    ASSERT_TRUE (player.loadFile (makeSine ("sine44.wav", 44100, 2, 2.0).getFullPathName()));
    // The ratio is the number of source frames used per output frame: 44100 / 48000 = 0.91875.
    EXPECT_DOUBLE_EQ (player.audio.resampler.getResamplingRatio(), 44100.0 / 48000.0);

    player.play();
    std::vector<float> out;

    for (int b = 0; b < 150; ++b)
    {
        const auto block = renderBlock (player);
        out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + 512);
    }

    // 150 blocks at 48 kHz are 1.6 s of the file.
    EXPECT_NEAR (player.audio.positionSeconds.load(), 150 * 512 * (44100.0 / 48000.0) / 44100.0, 0.01);
    // The first 1024 samples are left out so that the resampler's start does not disturb the
    // measurement. Without conversion, the tone would come out at 440 * 48000 / 44100, about 479
    // Hz.
    EXPECT_NEAR (measureFrequency (out.data() + 1024, (int) out.size() - 1024, 48000.0), 440.0, 0.5);
    // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2), about 0.354, so resampling must keep
    // the level as well as the pitch.
    EXPECT_NEAR (rms (out.data() + 1024, (int) out.size() - 1024), 0.5 / std::sqrt (2.0), 0.01);

    // Rate 2 doubles the ratio and the pitch.
    player.setRate (2.0f);
    EXPECT_DOUBLE_EQ (player.audio.resampler.getResamplingRatio(), 2.0 * 44100.0 / 48000.0);

    // A new DAW rate keeps the rule.
    player.prepareToPlay (512, 96000.0);
    // The playback rate of 2 must survive the new preparation: 2 * 44100 / 96000 = 0.91875.
    EXPECT_DOUBLE_EQ (player.audio.resampler.getResamplingRatio(), 2.0 * 44100.0 / 96000.0);
}

// The two rates are kept apart: requestedRate stores 800 as given, while the audio side replaces
// it with 44100. A block size of 0 is raised to 1.
TEST (StreamingAudioPlayer, PrepareKeepsTheRequestedRateButFallsBackForTheDawRate)
{
    NativeMediaPlayer_Apple player;
    player.prepareToPlay (512, 800.0);
    EXPECT_EQ (player.requestedRate, 800.0);
    EXPECT_EQ (player.audio.dawRate, 44100.0);

    player.prepareToPlay (0, 48000.0);
    EXPECT_EQ (player.audio.blockSize, 1);
}

TEST (StreamingAudioPlayer, VolumeChangeRampsOverOneBlock)
{
    NativeMediaPlayer_Apple player;
    installConstant (player, 44100.0, 44100 * 10);
    player.play();
    // Two blocks at full gain let the output settle, so the ramp below starts from a steady 0.5.
    renderBlock (player);
    renderBlock (player);

    player.setVolume (0.0f);
    const auto ramp = renderBlock (player);

    // The gain falls in a straight line from the first sample: 0.5 at k = 0, about 0.25 at k = 255
    // and about 0.002 at k = 510. The ramp ends with the block, so the next one must be exactly
    // silent.
    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < 512; k += 51)
            EXPECT_NEAR (ramp.getSample (ch, k), 0.5f * (1.0f - (float) k / 512.0f), 1e-4f) << "sample " << k;

    const auto silent = renderBlock (player);
    EXPECT_EQ (silent.getMagnitude (0, 512), 0.0f);

    // A volume above 1 is not cut back. Going from 0 to 2, the gain at sample 256 is 1, which
    // gives 0.5, and the following block stays at 2 * 0.5 = 1.0.
    player.setVolume (2.0f);
    const auto up = renderBlock (player);
    EXPECT_NEAR (up.getSample (0, 0), 0.0f, 1e-6f);
    EXPECT_NEAR (up.getSample (0, 256), 0.5f * 1.0f, 1e-3f);
    EXPECT_NEAR (renderBlock (player).getSample (1, 100), 1.0f, 1e-4f);
}

TEST (StreamingAudioPlayer, NewTrackStartsAtItsOwnGain)
{
    // Loaded at gain 0 after a track at gain 1 (and on a fresh player, whose last gain
    // is 1): the first block is silent; at gain 0.25 it is flat at that gain.
    struct Case { const char* name; bool playFirst; float gain; };
    const Case cases[] = { { "after a track", true, 0.0f }, { "fresh player", false, 0.0f },
                           { "after a track, 0.25", true, 0.25f } };

    for (const auto& c : cases)
    {
        NativeMediaPlayer_Apple player;

        if (c.playFirst)
        {
            installConstant (player, 44100.0, 44100 * 10);
            player.setVolume (1.0f);
            player.play();
            renderBlock (player);
            ASSERT_NEAR (renderBlock (player).getSample (0, 300), 0.5f, 1e-4f) << c.name;
        }

        // A new stream drops the gain reached by the last one. If it did not, the first block
        // would ramp from 1 down to c.gain and the start of the old level would be heard.
        installConstant (player, 44100.0, 44100 * 10);
        player.setVolume (c.gain);
        player.play();
        const auto first = renderBlock (player);

        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (first.getMagnitude (ch, 0, 512), 0.5f * c.gain, 1e-4f) << c.name;

        // The peak alone would also allow a ramp rising to the gain. A sample near the start rules
        // that out: at gain 0.25 it must already be 0.125.
        EXPECT_NEAR (first.getSample (0, 5), 0.5f * c.gain, 1e-4f) << c.name;
    }
}

TEST (StreamingAudioPlayer, EndsWhenTheStreamRunsOutAndPlayRewinds)
{
    NativeMediaPlayer_Apple player;
    // 2000 frames fill a little under four blocks of 512, so the player must have ended within the
    // six allowed below. The limit of 100 keeps the loop finite if the end is never noticed.
    installConstant (player, 44100.0, 2000);
    player.play();

    int blocks = 0;

    while (player.isPlaying() && blocks < 100)
    {
        renderBlock (player);
        ++blocks;
    }

    EXPECT_FALSE (player.isPlaying());
    EXPECT_TRUE (player.hasEnded());
    EXPECT_LE (blocks, 6);
    EXPECT_FLOAT_EQ (player.getPosition(), 1.0f);

    // After the end, play() starts over. Both the reported time and the stream's own frame
    // position must return to 0, or the display and the sound would disagree.
    player.play();
    EXPECT_TRUE (player.isPlaying());
    EXPECT_FALSE (player.hasEnded());
    EXPECT_EQ (player.audio.positionSeconds.load(), 0.0);
    EXPECT_EQ (static_cast<ConstantStream*> (player.audio.source.stream.get())->position, 0);

    // Stop goes back to the start and clears both flags.
    renderBlock (player);
    player.stop();
    EXPECT_FALSE (player.isPlaying());
    EXPECT_FALSE (player.hasEnded());
    EXPECT_EQ (player.getPosition(), 0.0f);
}

TEST (StreamingAudioPlayer, SetPositionClampsToTheTrack)
{
    NativeMediaPlayer_Apple player;
    // Position is a fraction of the length, so an empty player must answer 0 and not the result of
    // dividing by zero.
    EXPECT_EQ (player.getPosition(), 0.0f);   // length 0

    installConstant (player, 44100.0, 44100 * 4);
    player.play();

    player.setPosition (0.5f);
    EXPECT_NEAR (player.audio.positionSeconds.load(), 2.0, 1e-9);
    EXPECT_TRUE (player.isPlaying());

    player.setPosition (-0.2f);
    EXPECT_EQ (player.audio.positionSeconds.load(), 0.0);

    // NaN compares false with everything, so a clamp made of plain comparisons can let it through.
    // The position must stay a real number.
    player.setPosition (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (player.audio.positionSeconds.load(), 0.0);

    // Clamped to 1.0, the end of the 4 s track. The block rendered from there is silent, and after
    // it the player has ended and stopped.
    player.setPosition (1.5f);
    EXPECT_NEAR (player.audio.positionSeconds.load(), 4.0, 1e-9);
    const auto block = renderBlock (player);
    EXPECT_EQ (block.getMagnitude (0, 512), 0.0f);
    EXPECT_TRUE (player.hasEnded());
    EXPECT_FALSE (player.isPlaying());

    // A seek after the end clears ended.
    player.setPosition (0.25f);
    EXPECT_FALSE (player.hasEnded());
}

//==============================================================================
TEST (SingleDeckPlayer, FillTargetIsThreeBlocksWithinLimits)
{
    // The target is 3 * blockSize held between 4096 and 32768. 1366 is just past the lower limit
    // (4098), and 16384 would need 49152 and is cut. The extreme values show that the
    // multiplication must not overflow before the limits apply.
    const std::pair<int, int> table[] = { { 256, 4096 }, { 512, 4096 }, { 1366, 4098 }, { 2048, 6144 },
                                          { 16384, 32768 }, { 0, 4096 }, { -64, 4096 },
                                          { std::numeric_limits<int>::max(), 32768 },
                                          { std::numeric_limits<int>::min(), 4096 } };

    for (auto [blockSize, target] : table)
        EXPECT_EQ (SingleDeckPlayer::fillTarget (blockSize), target) << blockSize;
}

TEST (SingleDeckPlayer, PumpFillsToTheTargetAndThenWaits)
{
    TestSession session;
    ASSERT_TRUE (session.ok);
    juce::AudioBuffer<float> block (2, 512);

    // The pump writes whole blocks of 512 until the target is reached. For 1366 the target is
    // 4098: eight blocks give 4096, two frames short, so a ninth brings it to 4608.
    for (auto [blockSize, expectedFrames] : { std::pair<int, int> { 2048, 6144 }, { 1366, 4608 }, { 16384, 32768 } })
    {
        SCOPED_TRACE (blockSize);
        SingleDeckPlayer deck;
        installConstant (deck.nativePlayer, 44100.0, 44100 * 60);
        deck.nativePlayer.play();
        session.header().hostBlockSize.exchange (blockSize);
        // All cases share one session, so both indices go back to 0 to give each new deck an empty
        // ring.
        session.header().audioWriteIndex.store (0);
        session.header().audioReadIndex.store (0);

        deck.pumpAudio (session.shm, block);
        EXPECT_EQ (deck.framesWaiting (session.shm), expectedFrames);
        EXPECT_NEAR (deck.nativePlayer.bufferedLatencySeconds.load(), expectedFrames / 44100.0, 1e-9);

        // Full enough: nothing is rendered, the player does not move, the latency follows the reader.
        const double position = deck.nativePlayer.audio.positionSeconds.load();
        deck.pumpAudio (session.shm, block);
        EXPECT_EQ (deck.framesWaiting (session.shm), expectedFrames);

        // A host block of 512 lowers the target to 4096. Even the smallest case, 4608 - 100 = 4508
        // frames, is still above it, so the pump renders nothing although the reader has moved.
        session.header().hostBlockSize.exchange (512);
        // The indices count single floats, two per frame, so 100 frames are 200.
        session.header().audioReadIndex.store (2 * 100);
        deck.pumpAudio (session.shm, block);
        EXPECT_EQ (deck.nativePlayer.audio.positionSeconds.load(), position);
        EXPECT_EQ (deck.framesWaiting (session.shm), expectedFrames - 100);
        EXPECT_NEAR (deck.nativePlayer.bufferedLatencySeconds.load(), (expectedFrames - 100) / 44100.0, 1e-9);
    }
}

TEST (SingleDeckPlayer, RingWrapsAtItsEnd)
{
    TestSession session;
    ASSERT_TRUE (session.ok);
    SingleDeckPlayer deck;
    installConstant (deck.nativePlayer, 44100.0, 44100 * 60, 0.25f);
    deck.nativePlayer.play();
    deck.nativePlayer.setVolume (1.0f);

    juce::AudioBuffer<float> block (2, 512);
    deck.pumpAudio (session.shm, block);   // warms the resampler up

    // The ring holds 131072 floats, so 131070 is the left sample of its last frame. Equal indices
    // mean an empty ring, and the first frame written fills the end while the second starts again
    // at 0.
    session.header().audioWriteIndex.store (131070);
    session.header().audioReadIndex.store (131070);
    auto* ring = session.shm.ring();
    // A value the stream never produces marks the slots around the wrap, so a slot that was
    // skipped shows up.
    ring[131070] = ring[131071] = ring[0] = ring[1] = -9.0f;

    deck.pumpAudio (session.shm, block);

    EXPECT_NEAR (ring[131070], 0.25f, 1e-5f);
    EXPECT_NEAR (ring[131071], 0.25f, 1e-5f);
    EXPECT_NEAR (ring[0], 0.25f, 1e-5f);
    // 131070 + 8192 floats passes the end and comes round to 8190.
    EXPECT_EQ (session.header().audioWriteIndex.load(), (8 * 512 * 2 - 2) % 131072);   // 4096 frames
    EXPECT_EQ (deck.framesWaiting (session.shm), 4096);
}

TEST (SingleDeckPlayer, NotPlayingWritesNothingButUpdatesLatency)
{
    TestSession session;
    ASSERT_TRUE (session.ok);
    SingleDeckPlayer deck;
    installConstant (deck.nativePlayer, 44100.0, 44100);
    // 2000 floats are 1000 waiting frames. The deck is not playing, so the index must stay there
    // while the latency is still worked out from it.
    session.header().audioWriteIndex.store (2000);

    juce::AudioBuffer<float> block (2, 512);
    deck.pumpAudio (session.shm, block);
    EXPECT_EQ (session.header().audioWriteIndex.load(), 2000);
    EXPECT_NEAR (deck.nativePlayer.bufferedLatencySeconds.load(), 1000 / 44100.0, 1e-9);

    // Without a session the deck renders one block per call and reports no latency.
    SharedMemoryManager none (SessionRole::attached);
    deck.nativePlayer.play();
    deck.pumpAudio (none, block);
    EXPECT_NEAR (deck.nativePlayer.audio.positionSeconds.load(), 512 / 44100.0, 8 / 44100.0);   // the resampler reads a few frames ahead
    EXPECT_EQ (deck.nativePlayer.bufferedLatencySeconds.load(), 0.0);
}

// A damaged write index is moved to the reader's index, logged once, and no sample
// lands outside the ring.
TEST (SingleDeckPlayer, DamagedWriteIndexIsRepairedInsideTheRing)
{
    TestSession session;
    ASSERT_TRUE (session.ok);
    SingleDeckPlayer deck;
    installConstant (deck.nativePlayer, 44100.0, 44100 * 60, 0.25f);
    juce::AudioBuffer<float> block (2, 512);

    // The first bytes of the queue and one header field are remembered and compared after the
    // loop, to catch a sample written outside the ring.
    auto* queueBytes = reinterpret_cast<unsigned char*> (session.shm.base() + Session::queueOffset);
    const std::vector<unsigned char> queueBefore (queueBytes, queueBytes + 64);
    const auto headerBefore = session.header().hostSampleRate.load();

    // An odd index would swap left and right, 131072 is the first one past the end, and the others
    // are negative or far out of range.
    for (const int damaged : { 101, 131072, -2, std::numeric_limits<int>::max(), std::numeric_limits<int>::min() })
    {
        SCOPED_TRACE (damaged);
        deck.nativePlayer.play();
        session.header().audioReadIndex.store (5001);   // odd: the reader uses 5000
        session.header().audioWriteIndex.store (damaged);

        deck.pumpAudio (session.shm, block);

        const int w = session.header().audioWriteIndex.load();
        // Writing restarts at the reader's even index: 5000 + 4096 frames * 2 = 13192. The sample
        // checked below, at 13191, is the right channel of the last frame.
        EXPECT_EQ (w, (5000 + 4096 * 2) % 131072);
        EXPECT_EQ (deck.framesWaiting (session.shm), 4096);
        EXPECT_NEAR (session.shm.ring()[5000 + 2 * 4095 + 1], 0.25f, 1e-5f);
    }

    EXPECT_EQ (std::vector<unsigned char> (queueBytes, queueBytes + 64), queueBefore);
    EXPECT_EQ (session.header().hostSampleRate.load(), headerBefore);
    // Five damaged values on the same deck leave a single line, so a fault that keeps coming back
    // cannot flood the log.
    EXPECT_EQ (countOccurrences (logText(), "SingleDeckPlayer: damaged audio write index"), 1);
}

TEST (SingleDeckPlayer, ReconfiguresOnlyForNewRatesFrom8000)
{
    SingleDeckPlayer deck;
    // The log may already hold this line from elsewhere, so the test compares counts before and
    // after.
    const auto before = countOccurrences (logText(), "SingleDeckPlayer: Reconfiguring to DAW sample rate: 48000");

    // Only the first call takes effect: the second repeats the current rate, and 7999 and 0 are
    // below the minimum, so they neither change the rate nor log.
    deck.reconfigureSampleRate (48000);
    deck.reconfigureSampleRate (48000);
    deck.reconfigureSampleRate (7999);
    deck.reconfigureSampleRate (0);

    EXPECT_EQ (deck.currentSampleRate, 48000);
    EXPECT_EQ (deck.nativePlayer.audio.dawRate, 48000.0);
    EXPECT_EQ (countOccurrences (logText(), "SingleDeckPlayer: Reconfiguring to DAW sample rate: 48000"), before + 1);
}
