// Figures of the vlc form through MarovaneHost: engine CPU idle and playing a 1080p
// H.264 clip as ratios to "ffmpeg -i same -f null -", and the offset between the
// picture libVLC shows and the audio at the plug-in's read point, from screenshots of a
// clip whose frames carry their time (grey level) and whose audio beeps every 2 s, and
// the time from note 15 to the first sound. Prints figures beside their goals.

#include "E2EHarness.h"
#include "ProcessTools_Linux.h"
#include "ScreenCapture.h"

#include <algorithm>
#include <cstdio>

using namespace e2e;

namespace
{
    // Passed to the host as --rate and also used to turn output samples back into seconds, so both
    // uses have to share this value.
    constexpr int rate = 48000;

    // The arguments pass through a shell, so callers quote their own filter strings. Success needs
    // both a good run and the output file on disk.
    bool ffmpeg (const juce::String& arguments, const juce::File& output)
    {
        return runCommand ({ "/bin/sh", "-c", "ffmpeg -nostdin -v error -y " + arguments + " \"" + output.getFullPathName() + "\"" }, 300000)
            && output.existsAsFile();
    }

    // The state file is named after the full media name, extension included, so first-sound.wav
    // and first-sound.mp4 get separate state files.
    juce::File stateFor (const juce::File& media)
    {
        TrackSpec t;
        t.path = media.getFullPathName();
        t.title = media.getFileNameWithoutExtension();
        return writeStateXml ("bench-" + media.getFileName() + ".xml", { t }, 0);
    }

    // Nearest-rank percentile on a copy, so the caller's order survives the sort. With 10 values,
    // p = 0.95 gives 0.95 x 9 + 0.5 = 9.05, index 9; p = 1.0 always gives the largest.
    double percentile (std::vector<double> values, double p)
    {
        // Without this, size() - 1 would wrap round on an empty vector.
        if (values.empty())
            return 0.0;

        std::sort (values.begin(), values.end());
        return values[(size_t) juce::jlimit (0, (int) values.size() - 1, (int) (p * (double) (values.size() - 1) + 0.5))];
    }

    // The engine process of a running host (the one whose command line names its session).
    int enginePid (HostProcess& host)
    {
        const auto session = host.waitForLine ("SESSION ", 30000).fromFirstOccurrenceOf ("SESSION ", false, false).trim();
        int pid = -1;
        // The lambda leaves its last result in pid, so if no engine turns up the function returns
        // -1, which the callers test for with pid > 0.
        waitUntil ([&] { auto pids = findEngineProcesses (session); pid = pids.isEmpty() ? -1 : pids[0]; return pid > 0; }, 30000);
        return pid;
    }

    // CPU seconds per wall second of the engine between two host blocks.
    double engineCpuBetween (HostProcess& host, int pid, int fromBlock, int toBlock)
    {
        // Compares with >= because a status line need not fall on the exact block asked for.
        auto atBlock = [&] (int block) { return host.waitForLineWhere ("STATUS ", [block] (const juce::String& l) { return intField (l, "block") >= block; }, 60000); };
        atBlock (fromBlock);
        const double cpu0 = ProcessTools::cpuSeconds (pid);
        const auto t0 = juce::Time::getMillisecondCounterHiRes();
        atBlock (toBlock);
        const double cpu1 = ProcessTools::cpuSeconds (pid);
        const auto t1 = juce::Time::getMillisecondCounterHiRes();
        // Divides by the measured wall time, not by the block count, so a late status line
        // lengthens both sides of the ratio. A result of 1.0 means one core kept fully busy.
        return (cpu1 - cpu0) / ((t1 - t0) / 1000.0);
    }

    void cpuFigures()
    {
        const auto clip = workFolder().getChildFile ("bench-1080p.mp4");
        // Longer than the 12 s playing run below, so the clip does not run out while the engine is
        // being measured.
        const double seconds = 14.0;

        // A clip left in the work folder by an earlier run is used again. Changed encoding
        // arguments take effect only once the old file is gone.
        if (! clip.existsAsFile()
            && ! ffmpeg ("-f lavfi -i testsrc2=size=1920x1080:rate=30:duration=" + juce::String (seconds)
                             + " -f lavfi -i sine=frequency=440:sample_rate=48000:duration=" + juce::String (seconds)
                             + " -c:v libx264 -preset veryfast -g 30 -pix_fmt yuv420p -c:a aac -b:a 128k -ac 2", clip))
        {
            std::printf ("could not make the 1080p clip\n");
            return;
        }

        const double before = ProcessTools::childrenCpuSeconds();
        const int ff = ProcessTools::spawn ({ "ffmpeg", "-nostdin", "-loglevel", "error", "-i", clip.getFullPathName().toStdString(), "-f", "null", "-" });
        // The second reading must follow waitForExit, since Linux adds a child's CPU time to its
        // parent's total only once the child has been waited for. Dividing by the clip's length
        // gives CPU per media second: 7 CPU s over 14 s is 0.5. Failure leaves 0.
        const double ffmpegCpu = ff > 0 && ProcessTools::waitForExit (ff, 120000) ? (ProcessTools::childrenCpuSeconds() - before) / seconds : 0.0;

        double idle = 0.0, playing = 0.0;

        {
            // Each host lives in its own scope, so the idle one is gone before the playing one
            // starts.
            HostProcess host;
            host.start ({ "--state-xml", stateFor (clip).getFullPathName(), "--wait-ready", "30", "--seconds", "6", "--status-every", "10" });
            const int pid = enginePid (host);

            // No note is sent in this run, so the clip stays loaded but unplayed. Counting from
            // block 90 keeps the start-up work out of the figure.
            if (pid > 0)
                idle = engineCpuBetween (host, pid, 90, 470);

            host.waitForExit (60000);
        }

        {
            HostProcess host;
            // "15@0" sends note 15 at block 0. The measurement starts at block 190, after the work
            // of opening the clip and starting playback.
            host.start ({ "--state-xml", stateFor (clip).getFullPathName(), "--wait-ready", "30", "--seconds", "12", "--midi", "15@0",
                          "--status-every", "10" });
            const int pid = enginePid (host);

            if (pid > 0)
                playing = engineCpuBetween (host, pid, 190, 1030);

            host.waitForExit (60000);
        }

        std::printf ("%-52s %.3f CPU s per media s\n", "ffmpeg -i 1080p.mp4 -f null - (H.264 + AAC)", ffmpegCpu);
        // The ratio prints as 0.00 when the ffmpeg reference could not be measured, which avoids a
        // division by zero.
        std::printf ("%-52s %.3f CPU s per s = %.2f x ffmpeg\n", "engine idle (clip loaded, not playing)", idle, ffmpegCpu > 0 ? idle / ffmpegCpu : 0.0);
        std::printf ("%-52s %.3f CPU s per s = %.2f x ffmpeg\n", "engine playing the 1080p clip (libVLC, xcb_x11)", playing,
                     ffmpegCpu > 0 ? playing / ffmpegCpu : 0.0);
    }

    // Picture time from the clip's grey level: the frame number within a 2 s period.
    double pictureTimeInPeriod (const juce::Image& screen, const WindowArea& area)
    {
        double sum = 0.0;
        int n = 0;

        // Averages 25 points around the window's centre, so compression noise in single pixels
        // hardly moves the result. The picture is grey, so one colour channel is enough.
        for (int dy = -10; dy <= 10; dy += 5)
            for (int dx = -10; dx <= 10; dx += 5)
            {
                sum += screen.getPixelAt (area.x + area.width / 2 + dx, area.y + area.height / 2 + dy).getGreen();
                ++n;
            }

        // Inverts the clip's formula, level = 8 + 4.8 x frame, at 0.04 s a frame. A level of 128
        // gives 120 / 4.8 = frame 25, which is 1.0 s into the period.
        return (sum / n - 8.0) / 4.8 * 0.04;
    }

    // Places each screenshot on the output's sample line by the host blocks seen before and after
    // it, then compares the time read from the picture with the time since the last beep. Both are
    // known only within a 2 s period.
    void offsetFigures (double seconds)
    {
        // Grey level 8 + 4.8 x (frame mod 50); a 20 ms 1 kHz beep at every even second.
        const auto clip = workFolder().getChildFile ("bench-offset.mp4");

        if (! clip.existsAsFile()
            && ! ffmpeg ("-f lavfi -i \"color=c=black:s=640x360:r=25:d=" + juce::String (seconds + 4)
                             + ",format=gray,geq=lum='8+4.8*mod(N\\,50)'\""
                             + " -f lavfi -i \"aevalsrc='if(lt(mod(t\\,2)\\,0.02)\\,0.5*sin(2*PI*1000*t)\\,0)|if(lt(mod(t\\,2)\\,0.02)\\,0.5*sin(2*PI*1000*t)\\,0)':s=48000:d="
                             + juce::String (seconds + 4) + "\""
                             + " -c:v libx264 -preset veryfast -g 25 -pix_fmt yuv420p -c:a aac -b:a 160k -ac 2", clip))
        {
            std::printf ("could not make the offset clip\n");
            return;
        }

        const auto out = workFolder().getChildFile ("bench-offset-out.wav");
        HostProcess host;
        // A status line for each block gives the finest bracket round a screenshot.
        host.start ({ "--state-xml", stateFor (clip).getFullPathName(), "--wait-ready", "30", "--rate", juce::String (rate), "--block", "512",
                      "--seconds", juce::String (seconds), "--midi", "15@0", "--status-every", "1", "--out", out.getFullPathName() });
        host.waitForLine ("READY", 60000);

        struct Shot { double block; double pictureInPeriod; };
        std::vector<Shot> shots;
        int lastBlock = 0;

        for (;;)
        {
            // At least 40 blocks lie between shots, about 0.43 s. That does not divide the 2 s
            // period evenly, so the shots fall on different parts of it.
            const auto before = host.waitForLineWhere ("STATUS ", [&] (const juce::String& l) { return intField (l, "block") >= lastBlock + 40; }, 10000);

            // Stops one second before the host's end: for 16 s, 15 x 48000 / 512 gives block 1406.
            // An empty line means no further status came.
            if (before.isEmpty() || intField (before, "block") > (int) ((seconds - 1.0) * rate / 512))
                break;

            const auto area = findVideoWindow();
            const auto screen = screenshot ("bench-offset.png");
            // The first status after the capture closes the bracket; the midpoint of the two
            // blocks becomes the shot's time.
            const auto after = host.waitForLineWhere ("STATUS ", [&] (const juce::String& l) { return intField (l, "block") > intField (before, "block"); }, 10000);
            lastBlock = intField (after, "block");

            // A screenshot that took more than 60 ms is too vague to place.
            if (screen.isValid() && area.width > 0 && lastBlock - intField (before, "block") <= 6)
                shots.push_back ({ 0.5 * (intField (before, "block") + lastBlock), pictureTimeInPeriod (screen, area) });
        }

        // The output is read only after the host has ended, when the recording is complete.
        host.waitForExit (60000);
        const auto wav = readWav (out);

        if (! wav.ok)
        {
            std::printf ("no output from the host\n");
            return;
        }

        // Beep onsets in the output: the media's even seconds.
        std::vector<int> beeps;

        // The 0.1 threshold lies well under the beep's 0.5 amplitude. A beep crosses it many times
        // in 20 ms, so crossings within one second of the last onset are ignored.
        for (int i = 0; i < wav.buffer.getNumSamples(); ++i)
            if (std::abs (wav.buffer.getSample (0, i)) > 0.1f && (beeps.empty() || i - beeps.back() > rate))
                beeps.push_back (i);

        std::vector<double> offsets;

        for (const auto& shot : shots)
        {
            const double sample = shot.block * 512.0;
            // Finds the first beep after the shot, so the one before it is the reference. begin()
            // means no beep had sounded yet.
            auto it = std::upper_bound (beeps.begin(), beeps.end(), (int) sample);

            if (it == beeps.begin())
                continue;

            const double audioInPeriod = (sample - *(it - 1)) / rate;   // seconds since the last even media second

            if (audioInPeriod > 2.05)
                continue;   // a beep was lost: no reference

            // The two times may lie on either side of a period's edge, so the difference is
            // brought into -1 to 1 s. Picture 0.04 and audio 1.96 give -1.92, which becomes +0.08:
            // the picture is 80 ms ahead.
            double offset = shot.pictureInPeriod - audioInPeriod;

            while (offset > 1.0) offset -= 2.0;
            while (offset < -1.0) offset += 2.0;

            offsets.push_back (offset * 1000.0);
        }

        // Kept apart from the signed offsets, where errors of -40 and +40 ms would hide each other
        // in the median.
        std::vector<double> magnitudes;

        for (auto o : offsets)
            magnitudes.push_back (std::abs (o));

        std::printf ("%-52s %d screenshots, %d beeps heard\n", "picture vs audio at the plug-in's read point", (int) offsets.size(), (int) beeps.size());
        std::printf ("%-52s median %+.0f ms (picture ahead > 0), |offset| median %.0f ms, p95 %.0f ms\n", "  offset",
                     percentile (offsets, 0.5), percentile (magnitudes, 0.5), percentile (magnitudes, 0.95));
    }

    // Note 15 to the first sound in the host's output, for an audio file, an mp4 with
    // video and an mp4 whose edit list starts it inside its first picture group.
    void firstSoundFigures()
    {
        const auto folder = workFolder();
        const auto wav = folder.getChildFile ("first-sound.wav");
        const auto mp4 = folder.getChildFile ("first-sound.mp4");
        const auto edited = folder.getChildFile ("first-sound-edit.mp4");
        const juce::String tone = "-f lavfi -i \"sine=frequency=440:sample_rate=48000:duration=6\"";

        // The order matters: the edited clip is cut from the mp4, so that must exist first. Its
        // picture groups last 50 frames, 2 s, so a cut at 0.7 s without re-encoding starts between
        // key frames.
        if (! (wav.existsAsFile() || ffmpeg (tone + " -ac 2 -c:a pcm_s16le", wav))
            || ! (mp4.existsAsFile() || ffmpeg ("-f lavfi -i testsrc2=size=640x360:rate=25:duration=6 " + tone
                                                  + " -c:v libx264 -preset veryfast -g 50 -pix_fmt yuv420p -c:a aac -b:a 128k -ac 2", mp4))
            || ! (edited.existsAsFile() || ffmpeg ("-ss 0.7 -i \"" + mp4.getFullPathName() + "\" -c copy", edited)))
        {
            std::printf ("could not make the first-sound media\n");
            return;
        }

        // The note comes after 20 blocks, 10240 samples, so the host is already running when it
        // arrives.
        constexpr int noteBlock = 20;

        for (const auto& media : { wav, mp4, edited })
        {
            std::vector<double> delays;

            for (int run = 0; run < 3; ++run)
            {
                const auto out = folder.getChildFile ("first-sound-out.wav");
                // Removed before each run, so a host that writes nothing cannot be credited with
                // the previous run's sound.
                out.deleteFile();
                runHost ({ "--state-xml", stateFor (media).getFullPathName(), "--wait-ready", "30", "--rate", juce::String (rate), "--block", "512",
                           "--seconds", "3", "--midi", "15@" + juce::String (noteBlock), "--out", out.getFullPathName() }, 60000);
                const auto result = readWav (out);
                const int onset = result.ok ? firstSampleAbove (result.buffer, 0, 0.01f) : -1;

                // An onset at sample 17440 is (17440 - 10240) / 48 = 150 ms. Silent runs are left
                // out, and n shows how many counted.
                if (onset >= 0)
                    delays.push_back ((onset - noteBlock * 512) * 1000.0 / rate);
            }

            const auto label = "note 15 to first sound, " + media.getFileName();

            // The goal is judged by the slowest run, not the median.
            if (delays.empty())
                std::printf ("%-52s no sound\n", label.toRawUTF8());
            else
                std::printf ("%-52s median %.0f ms, max %.0f ms (n=%d)  goal: as soon as libVLC gives it, within 300 ms: %s\n", label.toRawUTF8(),
                             percentile (delays, 0.5), percentile (delays, 1.0), (int) delays.size(), percentile (delays, 1.0) <= 300.0 ? "met" : "MISSED");
        }
    }
}

int main (int argc, char** argv)
{
    double offsetSeconds = 16.0;

    // Stops one short of the end so that the option always has a value after it. Text that is not
    // a number reads as 0 and is raised to the minimum of 6 s.
    for (int i = 1; i + 1 < argc; ++i)
        if (juce::String (argv[i]) == "--offset-seconds")
            offsetSeconds = juce::jmax (6.0, juce::String (argv[i + 1]).getDoubleValue());

    if (! engineIsBuilt() || ! hasDisplay())
    {
        std::printf ("needs the vlc form's bundle (%s) and a display\n", bundle().getFullPathName().toRawUTF8());
        return 1;
    }

    std::printf ("Marovane2 vlc form benchmark (%s)\n", bundle().getFullPathName().toRawUTF8());
    cpuFigures();
    offsetFigures (offsetSeconds);
    firstSoundFigures();
    return 0;
}
