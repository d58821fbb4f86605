// Auto-Play as a user meets it: a playlist of three short tracks in the DAW project,
// the editor open, play pressed by MIDI note 15, and the list plays itself through
// against the real engine, each track after its predecessor's end plus its wait.

#include "E2EHarness.h"

#include <gtest/gtest.h>

using namespace e2e;

namespace
{
struct Segment
{
    double start = 0.0, end = 0.0;   // seconds
    double frequency = 0.0;
};

// Stretches of the output louder than the threshold, in 10 ms windows; gaps shorter
// than 100 ms (a window at a zero crossing, a grain of the pitch shifter) are bridged.
std::vector<Segment> findSegments (const Wav& wav)
{
    const int window = (int) (wav.sampleRate * 0.01);
    const int n = wav.buffer.getNumSamples() / window;
    std::vector<Segment> result;
    int startWindow = -1, lastLoud = -100;

    auto close = [&]
    {
        Segment s;
        s.start = startWindow * window / wav.sampleRate;
        s.end = (lastLoud + 1) * window / wav.sampleRate;
        const int from = startWindow * window, length = (lastLoud + 1 - startWindow) * window;

        // The frequency from the middle, away from the edges.
        s.frequency = dominantFrequency (wav.buffer, 0, wav.sampleRate, from + length / 4, length / 2);
        result.push_back (s);
    };

    for (int w = 0; w < n; ++w)
    {
        const bool loud = rms (wav.buffer, 0, w * window, window) > 0.02f;

        if (! loud)
            continue;

        if (startWindow >= 0 && w - lastLoud > 10)
        {
            close();
            startWindow = -1;
        }

        if (startWindow < 0)
            startWindow = w;

        lastLoud = w;
    }

    if (startWindow >= 0)
        close();

    return result;
}
} // namespace

TEST (AutoPlayE2E, ThreeTracksPlayThroughWithTheirWaitsAndPitch)
{
    if (! engineIsBuilt() || ! hasDisplay())
        GTEST_SKIP() << "needs the engine in the bundle and a display";

    if (! toolAvailable ("sox"))
        GTEST_SKIP() << "needs sox";

    // 1 s each; the third is a 440 Hz tone played a octave up by its track's pitch.
    const auto a = makeSine ("ap-1.wav", 440.0, 1.0, 48000, -6.0);
    const auto b = makeSine ("ap-2.wav", 660.0, 1.0, 48000, -6.0);
    const auto c = makeSine ("ap-3.wav", 440.0, 1.0, 48000, -6.0);
    ASSERT_TRUE (a.existsAsFile() && b.existsAsFile() && c.existsAsFile());

    std::vector<TrackSpec> tracks (3);
    tracks[0].path = a.getFullPathName(); tracks[0].title = "one";
    tracks[1].path = b.getFullPathName(); tracks[1].title = "two";   tracks[1].delay = 1;
    tracks[2].path = c.getFullPathName(); tracks[2].title = "three"; tracks[2].pitch = 12;
    const auto state = writeStateXml ("autoplay.xml", tracks, 0);
    const auto out = workFolder().getChildFile ("autoplay.wav");

    // 48 kHz, 480-frame blocks: 100 blocks a second, a STATUS line every 5 blocks.
    const auto r = runHost ({ "--editor", "--state-xml", state.getFullPathName(), "--wait-ready", "30",
                              "--rate", "48000", "--block", "480", "--seconds", "7.5", "--midi", "15@0",
                              "--status-every", "5", "--print-state", "--out", out.getFullPathName() },
                            120000);
    ASSERT_EQ (r.exitCode, 0) << describe (r);

    // The output: three tones in order, the last an octave up.
    const auto wav = readWav (out);
    ASSERT_TRUE (wav.ok);
    const auto segments = findSegments (wav);
    juce::String seen;

    for (auto& s : segments)
        seen << juce::String (s.start, 2) << "-" << juce::String (s.end, 2) << "s @" << juce::String (s.frequency, 0) << "Hz  ";

    ASSERT_EQ (segments.size(), 3u) << seen << "\n" << describe (r);

    const double expectedHz[] = { 440.0, 660.0, 880.0 };

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR (segments[(size_t) i].frequency, expectedHz[i], expectedHz[i] * 0.03) << seen;
        EXPECT_NEAR (segments[(size_t) i].end - segments[(size_t) i].start, 1.0, 0.25) << seen;
    }

    // Each starts after its predecessor's end plus the pause (6 ticks after the first
    // ended one) and its wait: 16 more ticks for 0 s, 31 for 1 s; at 30 Hz about 0.73 s
    // and 1.23 s, a little less on the output, where the end arrives after the engine
    // reported it. Timers may run late, never early.
    const double gap1 = segments[1].start - segments[0].end;
    const double gap2 = segments[2].start - segments[1].end;
    EXPECT_GT (gap1, 0.45) << seen;
    EXPECT_LT (gap1, 4.0) << seen;
    EXPECT_GT (gap2, 0.95) << seen;
    EXPECT_LT (gap2, 5.0) << seen;

    // The status agrees: playing, ended, playing again, three times over.
    juce::String pattern;

    for (auto& line : r.linesWith ("STATUS "))
    {
        if (intField (line, "inst") != 0 && intField (line, "inst") != -1)
            continue;

        const auto state = intField (line, "playing") == 1 ? juce::String ("P")
                         : intField (line, "ended") == 1   ? juce::String ("E")
                                                           : juce::String ("-");
        if (! pattern.endsWith (state))
            pattern << state;
    }

    EXPECT_TRUE (pattern.matchesWildcard ("*P*E*P*E*P*E*", false)) << pattern;

    // Auto-Play moved the current track on to the last one, and told the host each time
    // that the project changed.
    EXPECT_TRUE (r.line ("STATE ").contains ("active=\"2\"")) << r.line ("STATE ");
    EXPECT_GE (intField (r.line ("DIRTY "), "calls"), 2) << r.line ("DIRTY ");
}
