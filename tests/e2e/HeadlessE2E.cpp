// A DAW rendering on a machine without a display: the host runs with DISPLAY unset or
// pointing at no server, and the engine it starts must still play the track's audio.

#include "E2EHarness.h"

#include <gtest/gtest.h>

using namespace e2e;

namespace
{
// Both values go on the host's command line and into the sample arithmetic below, so the two uses
// stay in step. A block of 512 frames at 48 kHz lasts about 10.7 ms, which puts note 17 at block
// 20 about 0.21 s into the run.
constexpr double hostRate = 48000.0;
constexpr int hostBlock = 512;

// An X display number with no server behind it.
juce::String unusedDisplay()
{
    // Both the socket and the lock file must be absent, since either one alone can mean that the
    // number is taken. The search has no upper end and returns the first free number.
    for (int n = 317;; ++n)
        if (! juce::File ("/tmp/.X11-unix/X" + juce::String (n)).exists() && ! juce::File ("/tmp/.X" + juce::String (n) + "-lock").exists())
            return ":" + juce::String (n);
}

juce::File makeClip (const juce::String& name)
{
    const auto file = workFolder().getChildFile (name);
    // A clip left by an earlier run is removed, so the existence check in the test speaks for one
    // made now.
    file.deleteFile();
    return MediaTools::ffmpegOnce (file, MediaTools::testClipArguments ("320x240", 3.0, true));
}
} // namespace

TEST (HeadlessE2E, WithoutADisplayTheEngineStartsAndPlaysAudioWithoutItsWindow)
{
    if (! engineIsBuilt())
        GTEST_SKIP() << "no engine in " << bundle().getFullPathName();

    if (! toolAvailable ("sox") || ! toolAvailable ("ffmpeg"))
        GTEST_SKIP() << "sox and ffmpeg are needed for the test media";

    // The sine is made at 44.1 kHz while the host runs at 48 kHz, so playing it at the right pitch
    // needs a rate conversion.
    const auto wav = makeSine ("headless440.wav", 440.0, 3.0, 44100, -6.0);
    const auto clip = makeClip ("headless.mp4");
    ASSERT_TRUE (wav.existsAsFile());
    ASSERT_TRUE (clip.existsAsFile());

    // The variables are handed to runHost in the form that env takes: "-u NAME" removes a variable
    // and "NAME=value" sets one. The loop below recognises the unset case by its first entry.
    struct Environment { const char* name; juce::StringArray variables; };
    const Environment environments[] = {
        { "DISPLAY unset", { "-u", "DISPLAY" } },
        { "DISPLAY pointing nowhere", { "DISPLAY=" + unusedDisplay() } },
    };

    struct Media { juce::File file; double frequency; };
    // The frequency is the pitch the host's output must have, which also tells the sound of one
    // file from that of the other.
    const Media media[] = { { wav, 440.0 }, { clip, 1000.0 } };

    for (const auto& environment : environments)
    {
        // With DISPLAY unset, X clients try display :0; a server there is a display after all.
        if (environment.variables[0] == "-u" && juce::File ("/tmp/.X11-unix/X0").exists())
        {
            std::cout << "skipping '" << environment.name << "': an X server runs on :0\n";
            continue;
        }

        for (const auto& m : media)
        {
            SCOPED_TRACE (juce::String (environment.name) + ", " + m.file.getFileName());

            TrackSpec track;
            track.path = m.file.getFullPathName();
            track.title = m.file.getFileNameWithoutExtension();
            // The last argument is the index of the active track, so the restored session has its
            // only track selected for note 15.
            const auto state = writeStateXml ("headless-state.xml", { track }, 0);
            const auto out = workFolder().getChildFile ("headless-out.wav");
            // Each pass writes to this same name, so the old output has to go before readWav could
            // take it for the new one.
            out.deleteFile();

            // The logs grow from pass to pass. Remembering their lengths lets the checks look only
            // at the text this run added; otherwise the engine starts of earlier passes would be
            // counted again.
            const auto logBefore = engineLog().length();
            const auto pluginLogBefore = pluginLog().length();

            // Note 17 (show the window) comes while the track plays; there is no window to show.
            const auto r = runHost ({ "--state-xml", state.getFullPathName(), "--wait-ready", "30",
                                      "--rate", juce::String (hostRate), "--block", juce::String (hostBlock),
                                      "--seconds", "2", "--midi", "15@0,17@20", "--status-every", "10",
                                      "--out", out.getFullPathName(), "--print-session" },
                                    90000, environment.variables);

            const auto engineText = engineLog().substring ((int) logBefore);
            const auto pluginText = pluginLog().substring ((int) pluginLogBefore);
            // A failed ASSERT leaves the whole test function, so the passes still to come do not
            // run either.
            ASSERT_EQ (r.exitCode, 0) << r.output << "\n--- engine log ---\n" << engineText << "\n--- plug-in log ---\n" << pluginText;

            // One engine started, said why it has no window, and never died.
            int starts = 0;

            for (const auto& l : juce::StringArray::fromLines (engineText))
                if (l.contains ("=== Engine Process Started ==="))
                    ++starts;

            // None would mean that the engine did not start, and two that it was started again
            // during the run.
            EXPECT_EQ (starts, 1) << engineText;
            EXPECT_TRUE (engineText.contains ("No display available: running without the video window")) << engineText;
            EXPECT_FALSE (pluginText.contains ("engine process died")) << pluginText;

            const auto info = r.line ("SESSIONINFO ");
            EXPECT_EQ (intField (info, "engineReady"), 1) << info;
            EXPECT_EQ (intField (info, "lastLoadOk"), 1) << info;
            EXPECT_EQ (intField (info, "isPlaying"), 1) << info;
            // Note 17 is counted in the session although the window stays hidden: the request
            // arrives and has no visible effect.
            EXPECT_EQ (intField (info, "videoWindowVisible"), 0) << info;
            EXPECT_EQ (intField (info, "midiShowVideoCount"), 1) << info;

            // The session line gives one set of values, while the status lines come every 10
            // blocks and so also cover the time around note 17.
            for (const auto& l : r.linesWith ("STATUS "))
                EXPECT_EQ (intField (l, "visible"), 0) << l;

            const auto played = readWav (out);
            ASSERT_TRUE (played.ok);
            const int first = firstSampleAbove (played.buffer, 0, 0.01f);
            ASSERT_GE (first, 0) << "the output stayed silent";
            // 40 blocks are 20480 frames, about 0.43 s for the engine to answer the note.
            EXPECT_LT (first, 40 * hostBlock) << "note 15 did not start the track";

            // The measurement starts 0.1 s (4800 frames) after the first sound, which keeps the
            // onset out of it. The 1 % tolerance is 4.4 Hz at 440 Hz and 10 Hz at 1000 Hz.
            const int start = first + (int) hostRate / 10;
            EXPECT_NEAR (dominantFrequency (played.buffer, 0, hostRate, start, -1), m.frequency, m.frequency * 0.01);
            // A sine may pass through zero on a sample, so short runs of zeros are allowed. A
            // single missing block would give 512 of them.
            EXPECT_LE (longestZeroRun (played.buffer, 0, first, -1), 2) << "a gap in the output";
        }
    }
}
