// The vlc form through the whole chain: MarovaneHost restores a one-track playlist,
// note 15 starts it, and the test checks what the DAW hears (level, pitch, when the first
// sound comes after the engine starts writing), the picture libVLC draws into the
// engine's window, and media that cannot play.

#include "E2EHarness.h"
#include "ScreenCapture.h"
#include "SessionLayout.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

using namespace e2e;

namespace
{
// The host runs at this rate and the tests turn frame counts into seconds with it. makeMedia
// writes its files at 48000 too, so the two should change together.
constexpr int rate = 48000;

// One row of the format table: the ffmpeg codec options for a file, and the pitch and colour the
// test later expects back from it.
struct Format
{
    const char* file;
    const char* videoCodec;   // empty: audio only
    const char* audioCodec;
    double frequency;
    // ARGB, opaque for the clips. 0 marks an audio-only row and makes the playback test skip the
    // picture check.
    juce::uint32 colour;
};

// Other tests pick rows by index (0, 1 and 5), so a reordering changes what they play. The pitches
// differ by far more than the 0.5 % tolerance, so a tone from the wrong file fails the check.
const Format formats[] = {
    { "tone.wav", "", "-c:a pcm_s16le", 440.0, 0 },
    { "tone.flac", "", "-c:a flac", 523.25, 0 },
    { "tone.mp3", "", "-c:a libmp3lame -b:a 192k", 587.33, 0 },
    { "tone.ogg", "", "-c:a libvorbis -q:a 6", 659.25, 0 },
    { "clip.mp4", "-c:v libx264 -preset veryfast -pix_fmt yuv420p -g 25", "-c:a aac -b:a 160k", 698.46, 0xffe02020 },
    { "clip-vorbis.mkv", "-c:v libx264 -preset veryfast -pix_fmt yuv420p -g 25", "-c:a libvorbis -q:a 6", 783.99, 0xff20e020 },
    { "clip-opus.mkv", "-c:v libx264 -preset veryfast -pix_fmt yuv420p -g 25", "-c:a libopus -b:a 128k", 880.0, 0xff2020e0 },
    { "clip.webm", "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 300k -g 25", "-c:a libopus -b:a 128k", 987.77, 0xffe0e020 },
    { "clip.avi", "-c:v mpeg4 -q:v 3 -g 25", "-c:a libmp3lame -b:a 192k", 1046.5, 0xffe020e0 },
};

// Four seconds of a tone (from its first sample) at -12 dBFS, and for a video a solid colour.
juce::File makeMedia (const Format& f)
{
    const auto file = workFolder().getChildFile (f.file);
    juce::String args;
    // This decides whether there is a video input and also whether codec options for it are
    // passed, so the two cannot disagree.
    const bool video = juce::String (f.videoCodec).isNotEmpty();

    if (video)
        args << "-f lavfi -i color=c=0x" << juce::Colour (f.colour).toDisplayString (false) << ":s=320x240:r=25:d=4 ";

    // The two expressions split by | are the left and right channels. A sine of peak 0.25 is
    // -12.04 dBFS, and its RMS of 0.25 / sqrt(2) = 0.1768 is the -15.05 dB expected of the output.
    args << "-f lavfi -i \"aevalsrc=0.25*sin(2*PI*" << f.frequency << "*t)|0.25*sin(2*PI*" << f.frequency << "*t):s=48000:d=4\" ";

    if (video)
        args << f.videoCodec << " ";

    args << f.audioCodec << " -ac 2";
    // A failed encode gives an empty File, which callers catch with existsAsFile().
    return ffmpeg (args, file) ? file : juce::File();
}

// Straight-line distance in RGB, alpha ignored: 0 for equal colours, about 442 from black to
// white. Red e02020 against yellow e0e020 gives 192, the smallest distance between two clips in
// the table.
double colourDistance (juce::Colour a, juce::Colour b)
{
    const auto dr = (double) a.getRed() - b.getRed(), dg = (double) a.getGreen() - b.getGreen(), db = (double) a.getBlue() - b.getBlue();
    return std::sqrt (dr * dr + dg * dg + db * db);
}

// Watches the session's ring while the host plays: the frames the engine writes from
// its first block on, and how many of them came before the first sound.
class RingWatcher : public juce::Thread
{
public:
    // The mapping is read-only and not exclusive, so watching neither alters the ring nor claims
    // the file for this process.
    explicit RingWatcher (const juce::File& sessionFile)
        : juce::Thread ("RingWatcher"), map (sessionFile, juce::MemoryMappedFile::readOnly, false)
    {
    }

    // The thread has to end here, before the map member is destroyed, because run() reads through
    // that mapping.
    ~RingWatcher() override { stopThread (2000); }

    // Must hold before startThread(), since run() uses the mapped address unchecked. A file of
    // another size would put the header or the ring outside the mapping.
    bool mapped() const { return map.getData() != nullptr && map.getSize() == Session::fileSize; }

    void run() override
    {
        const auto* base = static_cast<const char*> (map.getData());
        const auto& header = *reinterpret_cast<const SessionHeader*> (base);
        const auto* ring = reinterpret_cast<const float*> (base + Session::ringOffset);
        // Counting starts from the current write index, so the watcher must be running before the
        // engine writes its first block. Frames written earlier are not counted.
        int last = header.audioWriteIndex.load();

        while (! threadShouldExit() && soundAfter.load() < 0)
        {
            const int w = header.audioWriteIndex.load();

            // The index counts floats, two to a frame, and wraps at ringFloats. Going from last to
            // w walks the frames added since the previous poll; with no news the loop body does
            // not run.
            for (; last != w; last = (last + 2) % Session::ringFloats)
            {
                if (std::abs (ring[last]) > 0.01f || std::abs (ring[last + 1]) > 0.01f)
                {
                    // Stores the count of quiet frames before this one, so 0 is a valid result.
                    // The value also ends the outer loop.
                    soundAfter = written.load();
                    break;
                }

                ++written;
            }

            // The pause has to stay far shorter than one lap of the ring, as a whole lap between
            // two polls would look like no progress.
            juce::Thread::sleep (1);
        }
    }

    // Written by the watcher thread and read by the test, hence atomic. soundAfter stays at -1
    // until a frame exceeds 0.01 in either channel.
    std::atomic<int> written { 0 }, soundAfter { -1 };

private:
    juce::MemoryMappedFile map;
};

class VlcPlaybackE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A machine without these tools or the engine skips the tests instead of failing them; a
        // skip in SetUp keeps the test body from running.
        if (const auto why = whyEngineTestCannotRun ({ "ffmpeg", "xwininfo", "import" }); why.isNotEmpty())
            GTEST_SKIP() << why;
    }
};
} // namespace

TEST_F (VlcPlaybackE2E, EveryFormatPlaysAfterNote15AtItsLevelAndPitchAndVideoIsDrawnInTheWindow)
{
    for (const auto& f : formats)
    {
        SCOPED_TRACE (f.file);
        const auto media = makeMedia (f);
        ASSERT_TRUE (media.existsAsFile());
        const auto out = workFolder().getChildFile (juce::String (f.file) + "-out.wav");

        HostProcess host;
        // The run of 2.5 s is shorter than the four-second media, so the track cannot reach its
        // end while it is being measured.
        ASSERT_TRUE (host.start ({ "--state-xml", stateFor (media).getFullPathName(), "--wait-ready", "30", "--rate", juce::String (rate),
                                   "--block", "512", "--seconds", "2.5", "--midi", "15@0", "--status-every", "10",
                                   "--out", out.getFullPathName(), "--print-session" }));

        // The session path is needed before READY, so that the watcher is already counting when
        // playback begins.
        const auto session = host.waitForLine ("SESSION ", 30000).fromFirstOccurrenceOf ("SESSION ", false, false).trim();
        ASSERT_TRUE (session.isNotEmpty()) << host.output();
        RingWatcher watcher { juce::File (session) };
        ASSERT_TRUE (watcher.mapped());
        watcher.startThread();

        ASSERT_TRUE (host.waitForLine ("READY", 40000).isNotEmpty()) << host.output() << engineLog();

        if (f.colour != 0)
        {
            // The picture must be taken during playback. 60 blocks of 512 frames are 30720 frames,
            // or 0.64 s, which leaves time for a frame to be drawn.
            ASSERT_TRUE (host.waitForLineWhere ("STATUS ", [] (const juce::String& l)
                         { return intField (l, "playing") == 1 && intField (l, "block") >= 60; }, 20000).isNotEmpty()) << host.output();
            const auto area = findVideoWindow();
            const auto screen = screenshot (juce::String (f.file) + ".png");
            ASSERT_TRUE (screen.isValid());
            ASSERT_GT (area.width, 100) << "no video window";
            const auto centre = screen.getPixelAt (area.x + area.width / 2, area.y + area.height / 2);
            // 60 leaves room for loss in the codec and colour conversion, yet is far below the 192
            // between the closest two clips.
            EXPECT_LT (colourDistance (centre, juce::Colour (f.colour)), 60.0)
                << "centre of the window " << centre.toDisplayString (false) << ", the clip is " << juce::Colour (f.colour).toDisplayString (false);
        }

        ASSERT_TRUE (host.waitForExit (60000)) << host.output();
        ASSERT_EQ (host.exitCode(), 0) << host.output();
        EXPECT_EQ (intField (host.output().fromFirstOccurrenceOf ("SESSIONINFO ", true, false), "lastLoadOk"), 1);

        // The first sound follows the engine's first block by no more than the ring's fill
        // (4,096 frames of silence at most, up to when libVLC wants it heard).
        ASSERT_TRUE (waitUntil ([&] { return watcher.soundAfter.load() >= 0; }, 2000)) << "no sound reached the ring";
        // 4096 frames are 85.3 ms; with the 5 ms margin the limit is about 90.3 ms, or 4336
        // frames.
        const double delay = watcher.soundAfter.load() / (double) rate;
        EXPECT_LE (delay, 4096.0 / rate + 0.005) << delay;

        const auto wav = readWav (out);
        ASSERT_TRUE (wav.ok);
        // The onset anchors the measurements below, so the latency before it does not count as a
        // gap or lower the level.
        const int onset = firstSampleAbove (wav.buffer, 0, 0.01f);
        ASSERT_GE (onset, 0) << "silent output";
        // Skips the first 100 ms after the onset, then measures one second. That needs 52800
        // frames after the onset, which the assertion checks before the buffer is read.
        const int start = onset + rate / 10, length = rate;
        ASSERT_LE (start + length, wav.buffer.getNumSamples()) << "onset at " << onset;

        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_NEAR (toDb (rms (wav.buffer, channel, start, length)), -15.05, 1.0) << "channel " << channel;
            EXPECT_NEAR (dominantFrequency (wav.buffer, channel, rate, start, length), f.frequency, f.frequency * 0.005) << "channel " << channel;
        }

        // From its first sound to the end of the run the track plays without a gap (libVLC
        // hands over Ogg audio a second at a time: the FIFO must hold such a burst).
        EXPECT_LT (longestZeroRun (wav.buffer, 0, onset, wav.buffer.getNumSamples() - onset - rate / 20), 64);
    }
}

// Two kinds of bad media: the empty file and the directory are refused at load, while the text and
// the cut clip load and then have to end by themselves.
TEST_F (VlcPlaybackE2E, BadMediaFailsCleanlyAndTheEngineRunsOn)
{
    const auto folder = workFolder();
    const auto empty = folder.getChildFile ("empty.mp4");
    ASSERT_TRUE (empty.replaceWithText (""));
    const auto directory = folder.getChildFile ("x.mp4");
    ASSERT_TRUE (directory.createDirectory());
    const auto text = folder.getChildFile ("readme.mkv");
    ASSERT_TRUE (text.replaceWithText ("This is a text file, not a video.\n"));

    const auto whole = makeMedia (formats[5]);
    const auto truncated = folder.getChildFile ("truncated.mkv");
    // The whole clip lasts four seconds and would still be playing after the 3 s run; a third of
    // its bytes runs out sooner, so isPlaying can be expected to be 0.
    ASSERT_TRUE (MediaTools::copyFirstBytes (truncated, whole, (size_t) whole.getSize() / 3));

    struct Case { juce::File file; int loadOk; };

    for (const auto& c : { Case { empty, 0 }, Case { directory, 0 }, Case { text, 1 }, Case { truncated, 1 } })
    {
        SCOPED_TRACE (c.file.getFileName());
        const auto r = runHost ({ "--state-xml", stateFor (c.file).getFullPathName(), "--wait-ready", "30", "--seconds", "3",
                                  "--midi", "15@0", "--status-every", "20", "--print-session" }, 90000);
        ASSERT_EQ (r.exitCode, 0) << r.output << engineLog();

        const auto info = r.line ("SESSIONINFO ");
        EXPECT_EQ (intField (info, "lastLoadId"), 1) << info;
        EXPECT_EQ (intField (info, "lastLoadOk"), c.loadOk) << info << "\n" << engineLog();
        EXPECT_EQ (intField (info, "isPlaying"), 0) << "nothing left playing after 3 s\n" << info;
        EXPECT_EQ (intField (info, "engineReady"), 1) << info;

        // The pump thread kept beating to the end.
        const auto statuses = r.linesWith ("STATUS ");
        ASSERT_GE (statuses.size(), 4);
        // Comparing with the third from last status spans two intervals, so the beat need not
        // advance between two neighbouring lines. The size check above keeps the index valid.
        EXPECT_GT (intField (statuses[statuses.size() - 1], "ehb"), intField (statuses[statuses.size() - 3], "ehb")) << r.output;
    }
}

TEST_F (VlcPlaybackE2E, AnAutoPlayAdvanceTellsTheHostTheProjectChangedARestoreAloneDoesNot)
{
    // Two tracks of a second each, the editor open (Auto-Play runs in it). With note 15
    // the list plays through and the active track moves on: an edit the project saves.
    // Without it the state stays as restored.
    const auto a = makeMedia (formats[0]);
    const auto b = makeMedia (formats[1]);
    ASSERT_TRUE (a.existsAsFile() && b.existsAsFile());

    std::vector<TrackSpec> tracks (2);
    tracks[0].path = a.getFullPathName(); tracks[0].title = "one";
    tracks[1].path = b.getFullPathName(); tracks[1].title = "two";
    const auto state = writeStateXml ("dirty-autoplay.xml", tracks, 0);

    struct Case { const char* note; int active; bool told; };

    // Both runs differ just in the note. The files last four seconds, so the 5 s run goes past the
    // end of the first track and leaves index 1 active; note 60 starts nothing and index 0 stays.
    for (const auto& c : { Case { "15@0", 1, true }, Case { "60@0", 0, false } })
    {
        SCOPED_TRACE (c.note);
        const auto r = runHost ({ "--editor", "--state-xml", state.getFullPathName(), "--wait-ready", "30",
                                  "--seconds", "5", "--midi", c.note, "--print-state" }, 120000);
        ASSERT_EQ (r.exitCode, 0) << r.output << engineLog();
        EXPECT_TRUE (r.line ("STATE ").contains ("active=\"" + juce::String (c.active) + "\"")) << r.line ("STATE ");

        const auto dirty = r.line ("DIRTY ");
        // Without this, a host that printed no DIRTY line could be mistaken for one that counted
        // no calls.
        ASSERT_TRUE (dirty.isNotEmpty()) << r.output;
        EXPECT_FALSE (r.output.contains ("off the main thread")) << r.output;

        if (c.told)
            EXPECT_GE (intField (dirty, "calls"), 1) << dirty;
        else
            EXPECT_EQ (intField (dirty, "calls"), 0) << dirty;
    }
}

TEST_F (VlcPlaybackE2E, FloatSourcesFarBeyondFullScaleLeaveThePlugInWithinItsCeiling)
{
    // The highest level a legitimate setting reaches: full scale at the track's +22 dB.
    const float ceiling = 12.589254f;

    // ffmpeg's sine source peaks at 1/8, so 800 gives a peak of 100 and 8e30 gives 1e30. Even
    // after the track gain the latter stays finite in a float, whose limit is about 3.4e38.
    for (const char* volume : { "800", "8e30" })
    {
        SCOPED_TRACE (volume);
        const auto media = workFolder().getChildFile (juce::String ("loud-") + volume + ".wav");
        // Float samples are essential: an integer format would clip the tone at full scale.
        ASSERT_TRUE (ffmpeg (juce::String ("-f lavfi -i sine=frequency=500:sample_rate=48000:duration=4 -af volume=") + volume
                                 + " -ac 2 -c:a pcm_f32le", media));
        ASSERT_GT (peak (readWav (media).buffer, 0), 50.0f) << "the test file is not as loud as meant";

        TrackSpec t;
        t.path = media.getFullPathName();
        // A linear gain, 10^(22/20), the same number as the ceiling.
        t.vol = 12.589254;
        const auto state = writeStateXml ("state-loud.xml", { t }, 0);
        const auto out = workFolder().getChildFile ("loud-out.wav");

        const auto r = runHost ({ "--state-xml", state.getFullPathName(), "--wait-ready", "30", "--rate", juce::String (rate),
                                  "--seconds", "2", "--midi", "15@0", "--out", out.getFullPathName() }, 90000);
        ASSERT_EQ (r.exitCode, 0) << r.output << engineLog();

        const auto wav = readWav (out);
        ASSERT_TRUE (wav.ok);
        // Silence would also stay below the ceiling, so sound must be proven first.
        ASSERT_GE (firstSampleAbove (wav.buffer, 0, 0.01f), 0) << "the output stayed silent";

        for (int ch = 0; ch < 2; ++ch)
            EXPECT_LE (peak (wav.buffer, ch), ceiling) << "channel " << ch;
    }
}
