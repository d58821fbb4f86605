// Prints figures for the video path: how closely the follower keeps the picture on a
// simulated audio clock, what decoding a 1080p clip costs beside ffmpeg itself, and the
// resident memory while it plays.
//
//   marovane_video_bench [--seconds 30] [--keep folder]
//
// Under a display (xvfb-run -a) it also plays the 1080p clip through MarovaneHost and the
// real engine and reads the engine process's CPU time and memory.

#include "AVAssetAudioStream.h"
#include "AssetPlayer.h"
#include "VideoFrameExtractor.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace
{
    // A file that already exists is taken as it is, without running ffmpeg. With a kept folder
    // this saves the encoding, but it means that a change of the arguments needs a new file name
    // to take effect.
    bool ffmpeg (const juce::String& arguments, const juce::File& output)
    {
        if (output.existsAsFile())
            return true;

        const auto command = "ffmpeg -nostdin -v error -y " + arguments + " \"" + output.getFullPathName() + "\"";
        return std::system (command.toRawUTF8()) == 0 && output.existsAsFile();
    }

    // A file that cannot be opened gives an empty string, which cpuSecondsOf reads as a process
    // that is gone.
    juce::String procText (const juce::String& path)
    {
        std::ifstream in (path.toStdString());
        return juce::String (std::string ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>()));
    }

    // User plus system time over all threads of this process, so decoder threads are counted and
    // the ffmpeg child processes are not.
    double cpuSecondsOfThisProcess()
    {
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        return (double) usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1.0e-6
             + (double) usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 1.0e-6;
    }

    // The system adds a child's time here only once it has ended and been waited for. std::system
    // does wait, so the difference across such a call is the cost of that command.
    double cpuSecondsOfChildren()
    {
        rusage usage {};
        getrusage (RUSAGE_CHILDREN, &usage);
        return (double) usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1.0e-6
             + (double) usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 1.0e-6;
    }

    // A line such as "VmRSS:  2048 kB" is cut after the colon and trimmed, and the number parser
    // stops at the unit, giving 2048. A missing key gives -1.
    long statusKilobytes (const char* key)
    {
        const auto lines = juce::StringArray::fromLines (procText ("/proc/self/status"));

        for (const auto& line : lines)
            if (line.startsWith (key))
                return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

        return -1;
    }

    // utime + stime of a process in seconds, -1 when it is gone.
    double cpuSecondsOf (int pid)
    {
        const auto stat = procText ("/proc/" + juce::String (pid) + "/stat");

        if (stat.isEmpty())
            return -1.0;

        // The process name stands in parentheses and may itself hold spaces or parentheses, so
        // splitting starts after the last ")". The first token left is field 3, which puts field n
        // at index n - 3: 14 at 11 and 15 at 12. The values are clock ticks; 250 + 50 at 100 ticks
        // a second make 3 s.
        auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
        fields.removeEmptyStrings();
        // after the name: state is field 3, utime field 14, stime field 15
        return (fields[11].getDoubleValue() + fields[12].getDoubleValue()) / (double) sysconf (_SC_CLK_TCK);
    }

    // CPU seconds of a process's threads whose name starts with the prefix (Mesa's
    // software OpenGL threads are "llvmpipe-N").
    double cpuSecondsOfThreads (int pid, const juce::String& prefix)
    {
        // Only threads alive at the moment of the call are summed, so a difference between two
        // calls needs the same threads to live through both. A thread that ends between the two
        // reads below adds 0, since StringArray returns an empty string for an index out of range.
        double total = 0.0;

        for (const auto& task : juce::File ("/proc/" + juce::String (pid) + "/task").findChildFiles (juce::File::findDirectories, false))
        {
            if (! procText (task.getChildFile ("comm").getFullPathName()).startsWith (prefix))
                continue;

            auto fields = juce::StringArray::fromTokens (procText (task.getChildFile ("stat").getFullPathName()).fromLastOccurrenceOf (")", false, false), " ", "");
            fields.removeEmptyStrings();
            total += (fields[11].getDoubleValue() + fields[12].getDoubleValue()) / (double) sysconf (_SC_CLK_TCK);
        }

        return total;
    }

    long statusKilobytesOf (int pid, const char* key)
    {
        const auto lines = juce::StringArray::fromLines (procText ("/proc/" + juce::String (pid) + "/status"));

        for (const auto& line : lines)
            if (line.startsWith (key))
                return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

        return -1;
    }

    // The engine whose command line names the session file.
    int findEngineOf (const juce::String& sessionPath)
    {
        for (const auto& dir : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
        {
            // Entries that are not processes, such as "self" or "sys", parse to 0 and are skipped.
            const auto pid = dir.getFileName().getIntValue();

            if (pid <= 0)
                continue;

            // /proc files report no size, so JUCE's whole-file readers see them empty.
            std::ifstream in (dir.getChildFile ("cmdline").getFullPathName().toStdString(), std::ios::binary);
            const std::string cmd ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
            juce::StringArray parts;

            // Arguments are separated by zero bytes. For "a\0bc\0" the positions are 0 and 2, then
            // 5, which is the size and ends the loop; a last argument without a terminator ends it
            // too.
            for (size_t at = 0; at < cmd.size(); at = cmd.find ('\0', at) == std::string::npos ? cmd.size() : cmd.find ('\0', at) + 1)
                parts.add (juce::String::fromUTF8 (cmd.c_str() + at));

            // The session path must equal a whole argument, which keeps an engine of some other
            // session from being measured by mistake.
            if (parts.size() > 0 && parts[0].endsWith ("MarovaneEngine") && parts.contains (sessionPath))
                return pid;
        }

        return 0;
    }

    // Plays the clip through MarovaneHost and the engine in the plug-in bundle.
    void measureEngine (const juce::File& clip, double seconds, double ffmpegCpu, const juce::File& folder)
    {
        const juce::File host (MAROVANE_HOST_PATH);

        if (! host.existsAsFile() || juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        {
            std::printf ("engine process: skipped (needs MarovaneHost, the bundle and a display: run under xvfb-run -a)\n");
            return;
        }

        const auto state = folder.getChildFile ("state.xml");
        state.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<LumerockState active=\"0\"><Playlist><Item path=\""
                               + clip.getFullPathName() + "\" title=\"clip\" vol=\"1\" pitch=\"0\" speed=\"1\" delay=\"0\" xfade=\"0\"/></Playlist></LumerockState>\n");
        const auto log = folder.getChildFile ("host.txt");
        // The loop below looks for READY in this log. In a kept folder the text of an earlier run
        // could match before the new host has written anything.
        log.deleteFile();

        // The engine writes its log below HOME: keep it in the bench folder.
        const auto home = folder.getChildFile ("home");
        home.createDirectory();
        // Sampling ends about as many seconds after the engine is found as the clip is long, so
        // the 4 s added here leave a margin in which the engine should still be running: 34 s for
        // a 30 s clip.
        const auto command = "HOME=\"" + home.getFullPathName() + "\" \"" + host.getFullPathName() + "\" --state-xml \"" + state.getFullPathName()
                           + "\" --wait-ready 30 --seconds " + juce::String (seconds + 4.0) + " --midi 15@0 > \"" + log.getFullPathName() + "\" 2>&1";

        // std::system blocks until the host exits, so it needs a thread of its own. Each way out
        // of this function from here on has to join it, because destroying a joinable std::thread
        // terminates the program.
        std::thread runner ([command] { std::system (command.toRawUTF8()); });

        int engine = 0;
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 40000.0;

        // The 40 s limit is longer than the 30 s given to --wait-ready. READY may be logged before
        // the process can be found, in which case the id stays 0 and the next round tries again.
        while (engine == 0 && juce::Time::getMillisecondCounterHiRes() < deadline)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            const auto text = log.loadFileAsString();

            if (text.contains ("READY"))
                engine = findEngineOf (text.fromFirstOccurrenceOf ("SESSION ", false, false).upToFirstOccurrenceOf ("\n", false, false).trim());
        }

        if (engine == 0)
        {
            runner.join();
            std::printf ("engine process: not found (%s)\n", log.loadFileAsString().toRawUTF8());
            return;
        }

        // Two seconds of settling keep start-up work out of the figures. What is left to measure
        // is seconds - 2, or 28 s with the default.
        std::this_thread::sleep_for (std::chrono::seconds (2));
        const auto cpu0 = cpuSecondsOf (engine);
        const auto gl0 = cpuSecondsOfThreads (engine, "llvmpipe");
        std::this_thread::sleep_for (std::chrono::duration<double> (seconds - 2.0));
        const auto cpu1 = cpuSecondsOf (engine);
        const auto gl1 = cpuSecondsOfThreads (engine, "llvmpipe");
        // Memory has to be read before the join: once the engine has exited, its /proc entry is
        // gone.
        const auto rss = statusKilobytesOf (engine, "VmRSS");
        const auto peakRss = statusKilobytesOf (engine, "VmHWM");
        runner.join();

        // The share of one core in use: 7 CPU seconds over 28 s make 0.25, printed as 25%.
        const auto perSecond = (cpu1 - cpu0) / (seconds - 2.0);
        std::printf ("engine process (MarovaneHost + MarovaneEngine, OpenGL drawing on this display included):\n");
        // ffmpegCpu is the cost of the whole clip, so the engine's share is scaled to the clip's
        // length before dividing. A share of 0.25 over 30 s is 7.5 s, which against 5 s for ffmpeg
        // gives a ratio of 1.5.
        std::printf ("  CPU while playing 1080p: %.1f%% of one core; ffmpeg needs %.1f%% of one core for real-time decoding; ratio %.2f\n",
                     100.0 * perSecond, 100.0 * ffmpegCpu / seconds, ffmpegCpu > 0.0 ? perSecond * seconds / ffmpegCpu : 0.0);
        const auto glPerSecond = (gl1 - gl0) / (seconds - 2.0);
        // The goal is judged without the software OpenGL threads, whose work depends on this
        // display. With no ffmpeg figure the ratio becomes 0, which the test below reports as
        // MISSED.
        const auto ratio = ffmpegCpu > 0.0 ? (perSecond - glPerSecond) * seconds / ffmpegCpu : 0.0;
        std::printf ("  of that, Mesa's software OpenGL threads: %.1f%%; the rest of the engine: %.1f%% (ratio to ffmpeg %.2f)  goal at most 1.5x: %s\n",
                     100.0 * glPerSecond, 100.0 * (perSecond - glPerSecond), ratio, ratio > 0.0 && ratio <= 1.5 ? "met" : "MISSED");
        std::printf ("  resident memory: %.1f MB (peak %.1f MB)\n", (double) rss / 1024.0, (double) peakRss / 1024.0);
    }

    // Takes the nearest rank in a sorted copy, without interpolation. With four values, p = 0.5
    // gives floor (1.5 + 0.5) = 2, the third value, and p = 1 gives the largest. An empty list
    // gives 0.
    double percentile (std::vector<double> v, double p)
    {
        if (v.empty())
            return 0.0;

        std::sort (v.begin(), v.end());
        return v[(size_t) std::min ((double) v.size() - 1.0, std::floor (p * (double) (v.size() - 1) + 0.5))];
    }

    // The engine's audio clock: the position moves in 512-frame blocks at the DAW rate,
    // scaled by the playback rate.
    double audioClock (double elapsed, double rate)
    {
        // Rounding down to whole blocks makes the clock move in steps of about 11.6 ms. After 0.1
        // s, 8.61 blocks become 8, so the position is 0.0929 s at rate 1 and 0.1393 s at rate 1.5.
        const auto blocks = std::floor (elapsed * 44100.0 / 512.0);
        return blocks * 512.0 / 44100.0 * rate;
    }

    // Drifts are absolute values in seconds, gathered once a tick after the first second. The
    // picture list can be shorter than the clock list, because it needs a picture to have been
    // shown. The picture count covers the whole run.
    struct PlaybackFigures
    {
        std::vector<double> clockDrift, pictureDrift;
        int seeks = 0, seeksAfterFirstSecond = 0, pictures = 0;
        long rssKb = 0;
    };

    // Waits up to 10 s for the follower's player to open its file.
    bool waitUntilReady (VideoFrameExtractor& follower)
    {
        const auto& clock = HostClock::system();
        const auto readyBy = clock.now() + 10.0;

        // Any status other than unknown ends the wait, so a file that fails to open is reported at
        // once and not after 10 s.
        while (follower.avPlayer->getItemStatus() == PlayerItemStatus::unknown && clock.now() < readyBy)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));

        return follower.avPlayer->getItemStatus() == PlayerItemStatus::readyToPlay;
    }

    // Plays a clip through the follower at 30 Hz ticks for the given time, as the video
    // component's timer does, and records the drift at every tick.
    PlaybackFigures play (const juce::File& clip, double seconds, float rate, AVAssetAudioStream* audio)
    {
        PlaybackFigures figures;
        const auto& clock = HostClock::system();
        VideoFrameExtractor follower (clip.getFullPathName());

        // The figures returned here are empty, and printDrift shows them as zeros.
        if (! waitUntilReady (follower))
            return figures;

        std::vector<float> left (512), right (512);
        double audioFramesRead = 0.0;
        double shownTime = -1.0;
        const auto start = clock.now();
        auto next = start;
        auto lastSeek = follower.lastSeekHostTime;

        while (clock.now() - start < seconds)
        {
            // The tick time advances by a fixed step and not from the current time, so a late tick
            // does not shift those after it; the sleep returns at once until the loop has caught
            // up.
            next += 1.0 / 30.0;
            // The host clock's seconds are used directly as a steady_clock time, which relies on
            // both counting from the same origin.
            std::this_thread::sleep_until (std::chrono::steady_clock::time_point (std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (next))));

            const auto now = clock.now();
            const auto audioTime = audioClock (now - start, rate);

            // Audio decoding as the pump thread would do it, kept up with the clock.
            if (audio != nullptr)
                while (audioFramesRead < audioTime * audio->getSampleRate() && audio->read (left.data(), right.data(), 512) == 512)
                    audioFramesRead += 512.0;

            follower.followAudio (audioTime, true, rate);

            // A seek shows only as a change of this time stamp, so one tick counts at most one.
            // Those of the first second are told apart because starting up may need them.
            if (follower.lastSeekHostTime != lastSeek)
            {
                lastSeek = follower.lastSeekHostTime;
                ++figures.seeks;
                figures.seeksAfterFirstSecond += (now - start > 1.0) ? 1 : 0;
            }

            // The rest of getFrame, keeping the picture's own time.
            const auto itemTime = follower.videoOutput->itemTimeForHostTime (clock.now());
            ItemTime display;

            if (itemTime.valid && follower.videoOutput->hasNewPixelBufferForItemTime (itemTime))
                if (auto buffer = follower.videoOutput->copyPixelBufferForItemTime (itemTime, &display))
                {
                    // The image is not displayed here, but converting it belongs to the cost that
                    // main measures around this call.
                    follower.lastFrame = VideoFrameExtractor::toImage (*buffer);
                    // The time stamp of the picture itself, not the time asked for: between
                    // pictures it stands still while the audio moves on.
                    shownTime = display.seconds;
                    ++figures.pictures;
                }

            if (now - start > 1.0)
            {
                // The player's clock is read after the decoding and conversion of this tick, while
                // audioTime dates from its start, so the time spent in between is part of the
                // drift.
                figures.clockDrift.push_back (std::abs (audioTime - follower.avPlayer->getCurrentTime().seconds));

                if (shownTime >= 0.0)
                    figures.pictureDrift.push_back (std::abs (audioTime - shownTime));
            }
        }

        // Read while the follower still exists, so that its player and buffers are included.
        figures.rssKb = statusKilobytes ("VmRSS");
        return figures;
    }

    // Plays a clip with one keyframe in 12 s through the follower at 30 Hz ticks and moves
    // the audio clock far ahead and back, as a seek of the user does; returns for each
    // jump how long the old picture stayed (until a picture of the new place is handed out).
    std::vector<double> seekHolds (const juce::File& clip)
    {
        std::vector<double> holds;
        const auto& clock = HostClock::system();
        VideoFrameExtractor follower (clip.getFullPathName());

        if (! waitUntilReady (follower))
            return holds;

        struct Jump { double at, to; };
        // Each entry holds the time since the start and the place in the clip to go to. The clock
        // stands at about 10.5 s before the second jump, 6 s before the third and 11 s before the
        // fourth, so it stays inside the 12 s clip and every jump covers at least 3 s.
        const Jump jumps[] = { { 1.0, 8.5 }, { 3.0, 4.0 }, { 5.0, 9.0 }, { 7.0, 2.6 } };
        const auto start = clock.now();
        auto next = start;
        double offset = 0.0, jumpedAt = -1.0;
        size_t nextJump = 0;

        while (clock.now() - start < 11.0)
        {
            next += 1.0 / 30.0;
            std::this_thread::sleep_until (std::chrono::steady_clock::time_point (std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (next))));
            const auto elapsed = clock.now() - start;

            if (nextJump < std::size (jumps) && elapsed >= jumps[nextJump].at)
            {
                // The offset is replaced, not added to, so that clock plus offset lands on the
                // target. At 1.0 s the block clock reads 0.9985, which makes the offset 7.5015 for
                // a target of 8.5.
                offset = jumps[nextJump].to - audioClock (elapsed, 1.0);
                jumpedAt = clock.now();
                ++nextJump;
            }

            const auto audioTime = audioClock (elapsed, 1.0) + offset;
            follower.followAudio (audioTime, true, 1.0f);

            const auto itemTime = follower.videoOutput->itemTimeForHostTime (clock.now());
            ItemTime display;

            // Pictures of the old place may still arrive after a jump. Being within 0.5 s of the
            // audio tells the new place from the old, since the two are at least 3 s apart.
            // Resetting jumpedAt makes only the first such picture count.
            if (itemTime.valid && follower.videoOutput->hasNewPixelBufferForItemTime (itemTime))
                if (auto buffer = follower.videoOutput->copyPixelBufferForItemTime (itemTime, &display))
                    if (jumpedAt >= 0.0 && std::abs (display.seconds - audioTime) < 0.5)
                    {
                        holds.push_back (clock.now() - jumpedAt);
                        jumpedAt = -1.0;
                    }
        }

        // If the last jump has brought no picture by the end, the time waited so far is recorded,
        // about 4 s for the one at 7 s, so the failure shows in the worst value.
        if (jumpedAt >= 0.0)
            holds.push_back (clock.now() - jumpedAt);

        return holds;
    }

    void printDrift (const char* title, const PlaybackFigures& f)
    {
        std::printf ("%s\n", title);
        std::printf ("  player clock vs audio  |d|: median %6.1f ms, p95 %6.1f ms, max %6.1f ms\n",
                     percentile (f.clockDrift, 0.5) * 1000.0, percentile (f.clockDrift, 0.95) * 1000.0, percentile (f.clockDrift, 1.0) * 1000.0);
        // At 25 fps a picture stands for 40 ms, so this drift reaches up to 40 ms even when the
        // player is exactly in time.
        std::printf ("  picture shown vs audio |d|: median %6.1f ms, p95 %6.1f ms (includes the frame interval)\n",
                     percentile (f.pictureDrift, 0.5) * 1000.0, percentile (f.pictureDrift, 0.95) * 1000.0);
        std::printf ("  seeks: %d (after the first second: %d), pictures converted: %d\n", f.seeks, f.seeksAfterFirstSecond, f.pictures);
    }
}

int main (int argc, char** argv)
{
    juce::StringArray args (argv + 1, argc - 1);
    auto seconds = 30.0;

    // An option given as the last argument, without a value, is ignored and the default stays.
    if (auto i = args.indexOf ("--seconds"); i >= 0 && i + 1 < args.size())
        seconds = args[i + 1].getDoubleValue();

    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("video-bench");

    if (auto i = args.indexOf ("--keep"); i >= 0 && i + 1 < args.size())
        folder = juce::File (args[i + 1]);

    folder.createDirectory();
    // The run at rate 1.5 uses up the clip faster than real time: 30 s of playing need 45 s of
    // video, and this gives 50 s.
    const auto clipSeconds = juce::String (seconds * 1.6 + 2.0);

    // The duration is part of each name because ffmpeg() reuses existing files; a run with another
    // --seconds must not pick up clips of the wrong length.
    const auto small = folder.getChildFile ("drift-640x360-" + clipSeconds + "s.mp4");
    const auto full = folder.getChildFile ("decode-1920x1080-" + juce::String (seconds) + "s.mp4");

    std::printf ("making test clips in %s ...\n", folder.getFullPathName().toRawUTF8());
    // Encoding can take a while, and a buffered stdout would otherwise hold this message back.
    std::fflush (stdout);

    if (! ffmpeg ("-f lavfi -i testsrc2=size=640x360:rate=25:duration=" + clipSeconds
                  + " -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 50", small)
        || ! ffmpeg ("-f lavfi -i testsrc2=size=1920x1080:rate=25:duration=" + juce::String (seconds)
                     + " -f lavfi -i sine=frequency=440:sample_rate=48000:duration=" + juce::String (seconds)
                     + " -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 50 -c:a aac -ac 2", full))
    {
        std::printf ("ffmpeg could not make the clips\n");
        return 1;
    }

    // 1. Drift of the follower on a simulated audio clock.
    printDrift (("follower at rate 1.0, " + juce::String (seconds) + " s (640x360, 25 fps)").toRawUTF8(), play (small, seconds, 1.0f, nullptr));
    printDrift (("follower at rate 1.5, " + juce::String (seconds) + " s (640x360, 25 fps)").toRawUTF8(), play (small, seconds, 1.5f, nullptr));

    // 2. Decode cost of the 1080p clip: the whole layer (audio stream, player, follower
    //    with conversion and image copy) in real time, beside ffmpeg decoding it.
    AVAssetAudioStream audio;
    // Opened before the first CPU reading, so the work done inside this call is not charged to
    // playback.
    audio.open (full.getFullPathName(), 48000.0);

    const auto cpuBefore = cpuSecondsOfThisProcess();
    const auto playing = play (full, seconds, 1.0f, &audio);
    const auto layerCpu = cpuSecondsOfThisProcess() - cpuBefore;

    // The commands that made the clips may already be in this total, so only the difference
    // belongs to the decode below.
    const auto childBefore = cpuSecondsOfChildren();
    const auto wallBefore = juce::Time::getMillisecondCounterHiRes();
    // The null output discards the decoded frames. ffmpeg is not held to real time here, so the
    // comparison rests on CPU time and the wall time is only printed beside it.
    std::system (("ffmpeg -nostdin -v error -i \"" + full.getFullPathName() + "\" -f null -").toRawUTF8());
    const auto ffmpegWall = (juce::Time::getMillisecondCounterHiRes() - wallBefore) / 1000.0;
    const auto ffmpegCpu = cpuSecondsOfChildren() - childBefore;

    printDrift ("follower on the 1080p clip, rate 1.0", playing);
    std::printf ("decode cost, %.0f s of 1920x1080 h264 + aac:\n", seconds);
    std::printf ("  layer (audio + video + follower at 30 Hz): %.2f s CPU (%.1f%% of one core)\n", layerCpu, 100.0 * layerCpu / seconds);
    std::printf ("  ffmpeg -i same.mp4 -f null -:             %.2f s CPU (%.2f s wall)\n", ffmpegCpu, ffmpegWall);
    std::printf ("  ratio layer / ffmpeg: %.2f\n", ffmpegCpu > 0.0 ? layerCpu / ffmpegCpu : 0.0);
    // The first value was taken at the end of the 1080p run, but the peak covers the process since
    // it started, the two drift runs included.
    std::printf ("resident memory while playing 1080p: %.1f MB (peak %.1f MB)\n", (double) playing.rssKb / 1024.0, (double) statusKilobytes ("VmHWM") / 1024.0);

    // 3. Seeks into a long group of pictures at 1080p.
    const auto longGop = folder.getChildFile ("seek-1920x1080-12s-one-keyframe.mp4");

    // 12 s at 25 fps are 300 frames, so a group of 300 with scene cuts disabled leaves the first
    // frame as the only keyframe. Reaching 8.5 s then means decoding about 212 frames from the
    // start.
    if (ffmpeg ("-f lavfi -i testsrc2=size=1920x1080:rate=25:duration=12 -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 300 -keyint_min 300 -sc_threshold 0", longGop))
    {
        const auto holds = seekHolds (longGop);
        juce::String list;

        for (auto h : holds)
            list << juce::String (juce::roundToInt (h * 1000.0)) << " ";

        // An empty list means the clip never became ready. The huge value makes that print as
        // MISSED, where a worst of 0 would have passed.
        const auto worst = holds.empty() ? 1.0e9 : *std::max_element (holds.begin(), holds.end());
        std::printf ("seek into a 12 s group of pictures at 1080p (follower at 30 Hz): old picture stayed %s ms; worst %.0f ms  goal at most 250 ms: %s\n",
                     list.trim().toRawUTF8(), worst * 1000.0, worst <= 0.25 ? "met" : "MISSED");
    }

    // 4. The same clip in the real engine.
    measureEngine (full, seconds, ffmpegCpu, folder);
    // A missed goal is only printed and does not change the exit code; 1 is returned only when the
    // first two clips cannot be made.
    return 0;
}
