// The picture on screen against the audio at the plug-in's read point, from screenshots
// of the engine's video window while a clip plays through MarovaneHost and the real
// engine. Each frame of the clip carries its number as a row of black and white cells;
// its audio is a ramp whose sample values are its own media time. Run under a display:
//
//   xvfb-run -a -s "-screen 0 1920x1080x24 +extension GLX" marovane_avsync_bench [--seconds 12] [--keep folder]
//
// For each screenshot: offset = audio time at the plug-in's read index (the media time of
// the last frame it read) - the middle of the shown frame's display interval. Positive
// means the picture trails the sound.

#include "SessionLayout.h"
#include "AvSyncCapture_Linux.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
    constexpr double rampSeconds = 64.0;   // the audio's sample value is media time / 64
    constexpr int codeBits = 16;

    bool ffmpeg (const juce::String& arguments, const juce::File& output)
    {
        if (output.existsAsFile())
            return true;

        const auto command = "ffmpeg -nostdin -v error -y " + arguments + " \"" + output.getFullPathName() + "\"";
        return std::system (command.toRawUTF8()) == 0 && output.existsAsFile();
    }

    // testsrc2 under a top third of 16 x 3 cells: bits of the frame number, the same
    // bits inverted, and the bits again. PCM float audio: both channels t / 64.
    juce::File makeClip (const juce::File& folder, int w, int h, int fps, double seconds)
    {
        const auto d = juce::String (seconds);
        const auto file = folder.getChildFile ("sync-" + juce::String (w) + "x" + juce::String (h) + "-" + juce::String (fps) + "fps-" + d + "s.mov");
        const auto code = "color=black:size=16x3:rate=" + juce::String (fps) + ":duration=" + d
                        + ",format=gray,geq=lum='255*mod(floor(N/pow(2\\,X))+eq(Y\\,1)\\,2)'";
        const auto args = "-f lavfi -i testsrc2=size=" + juce::String (w) + "x" + juce::String (h) + ":rate=" + juce::String (fps) + ":duration=" + d
                        + " -f lavfi -i \"" + code + "\""
                        + " -f lavfi -i \"aevalsrc=t/" + juce::String (rampSeconds) + "|t/" + juce::String (rampSeconds) + ":s=48000:d=" + d + "\""
                        + " -filter_complex \"[1:v]scale=" + juce::String (w) + ":" + juce::String (h / 3) + ":flags=neighbor[c];[0:v][c]overlay=0:0,format=yuv420p[v]\""
                        + " -map \"[v]\" -map 2:a -c:v libx264 -preset veryfast -g " + juce::String (2 * fps) + " -c:a pcm_f32le";
        return ffmpeg (args, file) ? file : juce::File();
    }

    // The frame number in a screenshot of the picture, or -1 when the cells disagree.
    int readFrameNumber (const AvSyncCapture::Shot& shot)
    {
        if (shot.width < codeBits || shot.height < 9)
            return -1;

        auto cell = [&] (int x, int y)
        {
            const auto px = (int) ((x + 0.5) * shot.width / codeBits);
            const auto py = (int) ((y + 0.5) * (shot.height / 3.0) / 3.0);
            const auto p = shot.pixels[(size_t) py * (size_t) shot.width + (size_t) px];
            const auto luma = ((p >> 16) & 0xff) * 3 + ((p >> 8) & 0xff) * 6 + (p & 0xff);
            return luma > 128 * 10 ? 1 : 0;
        };

        int n = 0;

        for (int x = 0; x < codeBits; ++x)
        {
            const auto bit = cell (x, 0);

            if (cell (x, 1) == bit || cell (x, 2) != bit)
                return -1;

            n |= bit << x;
        }

        return n;
    }

    double percentile (std::vector<double> v, double p)
    {
        if (v.empty())
            return 0.0;

        std::sort (v.begin(), v.end());
        return v[(size_t) std::min ((double) v.size() - 1.0, std::floor (p * (double) (v.size() - 1) + 0.5))];
    }

    struct Figures
    {
        std::vector<double> offsets;
        int unreadable = 0;
        juce::String problem;
    };

    // Plays the clip through the host; note 15 (play) comes at block playBlock after the
    // engine has loaded the clip.
    Figures playThroughHost (const juce::File& clip, int fps, double seconds, int playBlock, const juce::File& folder)
    {
        Figures figures;
        const juce::File host (MAROVANE_HOST_PATH);
        const auto state = folder.getChildFile ("sync-state.xml");
        state.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<LumerockState active=\"0\"><Playlist><Item path=\""
                               + clip.getFullPathName() + "\" title=\"clip\" vol=\"1\" pitch=\"0\" speed=\"1\" delay=\"0\" xfade=\"0\"/></Playlist></LumerockState>\n");
        const auto log = folder.getChildFile ("sync-host.txt");
        log.deleteFile();
        const auto home = folder.getChildFile ("home");
        home.createDirectory();

        const auto command = "HOME=\"" + home.getFullPathName() + "\" \"" + host.getFullPathName() + "\" --state-xml \"" + state.getFullPathName()
                           + "\" --rate 48000 --block 512 --wait-ready 30 --seconds " + juce::String (seconds + 1.0 + playBlock * 512.0 / 48000.0)
                           + " --midi 15@" + juce::String (playBlock) + " > \"" + log.getFullPathName() + "\" 2>&1";
        std::thread runner ([command] { std::system (command.toRawUTF8()); });

        juce::String sessionPath;
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 40000.0;

        while (juce::Time::getMillisecondCounterHiRes() < deadline)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
            const auto text = log.loadFileAsString();

            if (text.contains ("READY"))
            {
                sessionPath = text.fromFirstOccurrenceOf ("SESSION ", false, false).upToFirstOccurrenceOf ("\n", false, false).trim();
                break;
            }
        }

        const auto playStartMs = juce::Time::getMillisecondCounterHiRes() + playBlock * 512.0 / 48.0;
        juce::MemoryMappedFile session (juce::File (sessionPath), juce::MemoryMappedFile::readOnly);

        if (sessionPath.isEmpty() || session.getData() == nullptr || session.getSize() != Session::fileSize)
        {
            runner.join();
            figures.problem = "no session (" + log.loadFileAsString().trim() + ")";
            return figures;
        }

        const auto* header = static_cast<const SessionHeader*> (session.getData());
        const auto* ring = reinterpret_cast<const float*> (static_cast<const char*> (session.getData()) + Session::ringOffset);

        AvSyncCapture capture;

        if (! capture.findWindow ("Marovane2 Video Output", 10000))
        {
            runner.join();
            figures.problem = "no video window found";
            return figures;
        }

        juce::Random random (1);

        while (juce::Time::getMillisecondCounterHiRes() < playStartMs + 1500.0)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));

        while (juce::Time::getMillisecondCounterHiRes() - playStartMs < (seconds - 0.5) * 1000.0)
        {
            // The read index is read right after the screenshot (which takes about a millisecond).
            const auto shot = capture.grab();
            const auto r = header->audioReadIndex.load();
            const auto audioTime = (double) ring[((r - 2) + Session::ringFloats) % Session::ringFloats] * rampSeconds;
            const auto n = readFrameNumber (shot);

            if (n < 0)
                ++figures.unreadable;
            else if (audioTime > 0.0)
                figures.offsets.push_back (audioTime - (n + 0.5) / fps);

            std::this_thread::sleep_for (std::chrono::microseconds (4000 + random.nextInt (6000)));
        }

        runner.join();
        return figures;
    }
}

int main (int argc, char** argv)
{
    juce::StringArray args (argv + 1, argc - 1);
    auto seconds = 12.0;

    if (auto i = args.indexOf ("--seconds"); i >= 0 && i + 1 < args.size())
        seconds = juce::jmax (4.0, args[i + 1].getDoubleValue());

    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("avsync-bench");

    if (auto i = args.indexOf ("--keep"); i >= 0 && i + 1 < args.size())
        folder = juce::File (args[i + 1]);

    folder.createDirectory();

    if (! juce::File (MAROVANE_HOST_PATH).existsAsFile() || juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        std::printf ("picture vs audio: skipped (needs MarovaneHost and a display: run under xvfb-run -a)\n");
        return 0;
    }

    struct Case { int w, h, fps; };
    const Case cases[] = { { 640, 360, 25 }, { 640, 360, 30 }, { 640, 360, 60 }, { 1920, 1080, 25 }, { 1920, 1080, 30 }, { 1920, 1080, 60 } };

    std::printf ("picture on screen vs audio at the plug-in's read point, %.0f s per clip through MarovaneHost (offset > 0: picture trails)\n", seconds);
    bool allMet = true;

    // Play as soon as the clip is loaded (as Auto-Play does), and a second after the load.
    struct Start { int block; const char* name; };

    for (const auto start : { Start { 0, "play with the load" }, Start { 94, "play 1 s after the load" } })
    {
        for (const auto& c : cases)
        {
            const auto clip = makeClip (folder, c.w, c.h, c.fps, seconds + 4.0);

            if (clip == juce::File())
            {
                std::printf ("ffmpeg could not make the %dx%d %d fps clip\n", c.w, c.h, c.fps);
                return 1;
            }

            const auto f = playThroughHost (clip, c.fps, seconds, start.block, folder);

            if (f.offsets.empty())
            {
                std::printf ("  %-24s %4dx%-4d %2d fps: no readable screenshots (%d unreadable) %s\n", start.name, c.w, c.h, c.fps, f.unreadable, f.problem.toRawUTF8());
                allMet = false;
                continue;
            }

            double sum = 0.0;
            std::vector<double> magnitudes;

            for (auto o : f.offsets)
            {
                sum += o;
                magnitudes.push_back (std::abs (o));
            }

            const auto mean = sum / (double) f.offsets.size() * 1000.0;
            const auto p95 = percentile (magnitudes, 0.95) * 1000.0;
            const bool met = std::abs (mean) <= 20.0 && p95 <= 45.0;
            allMet = allMet && met;

            std::printf ("  %-24s %4dx%-4d %2d fps: mean %+6.1f ms, p95 |offset| %5.1f ms, min %+6.1f, max %+6.1f (n=%d, unreadable %d)  goal mean within 20 ms, p95 within 45 ms: %s\n",
                         start.name, c.w, c.h, c.fps, mean, p95, percentile (f.offsets, 0.0) * 1000.0, percentile (f.offsets, 1.0) * 1000.0,
                         (int) f.offsets.size(), f.unreadable, met ? "met" : "MISSED");
            std::fflush (stdout);
        }
    }

    std::printf ("goal: picture within 20 ms mean and 45 ms p95 of the audio in every case: %s\n", allMet ? "met" : "MISSED");
    return 0;
}
