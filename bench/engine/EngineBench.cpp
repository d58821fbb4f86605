// Engine figures: launch to engineReady, first audio after a play request (in the
// ring, and through the host when MarovaneHost is built), and CPU use idle, while
// playing a WAV and with four idle engines, beside the floor (a bare thread waiting
// 1 ms a pass) and ffmpeg decoding the same file. Run under a display (xvfb-run -a).
// Prints figures and whether each meets its goal; fails nothing.

#include "ProcessTools_Linux.h"
#include "SharedMemoryManager.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

namespace
{
    using Clock = std::chrono::steady_clock;

    // Goes through a double duration, so fractions of a millisecond survive: 1,500 microseconds
    // come back as 1.5.
    double msSince (Clock::time_point start)
    {
        return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
    }

    // Polls instead of blocking, as the conditions are plain reads of shared memory. The condition
    // is tested before the clock, so one that already holds succeeds even with a timeout of 0. A
    // change is noticed up to one sleep late, about 0.2 ms, and that delay is part of the times
    // measured through here.
    bool waitFor (const std::function<bool()>& condition, int timeoutMs)
    {
        const auto start = Clock::now();

        while (! condition())
        {
            if (msSince (start) > timeoutMs)
                return false;

            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }

        return true;
    }

    // Builds one JSON command on a single line. The type goes in first, so a key that is itself
    // called "type" would replace it.
    juce::String command (const juce::String& type, const juce::NamedValueSet& keys = {})
    {
        auto* object = new juce::DynamicObject();
        // The var takes a reference to the raw object, which frees it on return; without it the
        // object would leak.
        juce::var holder (object);
        object->setProperty ("type", type);

        for (const auto& key : keys)
            object->setProperty (key.name, key.value);

        return juce::JSON::toString (holder, true, 15);
    }

    // One engine on a fresh session, as the plug-in starts it.
    struct Engine
    {
        // If the session cannot be created, pid stays -1: waitReady() then returns false at once
        // and the destructor has no process to stop.
        explicit Engine (const juce::File& folder)
        {
            if (! session.createSessionIn (folder))
                return;

            // Set before the spawn, so the rate is already in the header when the engine opens the
            // session.
            session.header->hostSampleRate.exchange (48000);
            // Taken before the spawn, so the cost of starting the process counts towards the
            // launch figure.
            launched = Clock::now();
            pid = ProcessTools::spawn ({ MAROVANE_ENGINE_PATH, "--ipc", session.sessionFile.getFullPathName().toStdString() });
        }

        // Asks the engine to quit and gives it 10 s before killing it. Either way the child is
        // waited for, which also moves its CPU time into childrenCpuSeconds() before a later
        // section reads that counter.
        ~Engine()
        {
            if (pid > 0)
            {
                session.sendCommand (command ("quit"));

                if (! ProcessTools::waitForExit (pid, 10000))
                    ProcessTools::kill (pid);
            }
        }

        // The pid test comes first, so an engine that never started fails immediately instead of
        // using up the 20 s.
        bool waitReady() { return pid > 0 && waitFor ([this] { return session.isEngineReady(); }, 20000); }

        // A member, so it outlives the destructor's body: the quit command still has a session to
        // travel through, and the shared memory stays mapped here until the wait for the process
        // is over.
        SharedMemoryManager session { SessionRole::creator };
        Clock::time_point launched;
        int pid = -1;
    };

    // Keeps the plug-in side of several engines alive, reading their rings at the DAW's pace.
    void runAsDaw (const std::vector<Engine*>& engines, double seconds, bool read)
    {
        juce::AudioBuffer<float> block (2, 512);
        const auto start = Clock::now();
        long blocks = 0;

        while (msSince (start) < seconds * 1000.0)
        {
            for (auto* engine : engines)
            {
                engine->session.header->pluginHeartbeat.fetch_add (1);

                if (read)
                    engine->session.popAudio (block, 512);
            }

            ++blocks;
            // Each deadline is counted from the start, not from the previous pass, so sleep
            // overshoot does not add up: block 1 is due at 10,666 microseconds and block 3 at
            // 32,000. A late pass finds its deadline gone and catches up without sleeping.
            std::this_thread::sleep_until (start + std::chrono::microseconds ((long long) (blocks * 512 * 1.0e6 / 48000.0)));
        }
    }

    // A process's CPU use over a stretch of wall time, with its threads' share of it.
    struct CpuWindow
    {
        // Takes the opening readings; end() takes the closing ones. The time between the two calls
        // is the window, so the load to be measured has to run there.
        static CpuWindow begin (int pid)
        {
            CpuWindow window;
            window.pid = pid;
            window.started = Clock::now();
            window.cpuStart = ProcessTools::preciseCpuSeconds (pid);
            window.threadsStart = ProcessTools::sampleThreads (pid);
            return window;
        }

        CpuWindow end() const
        {
            // Works on a copy, so the opened window stays unchanged and can be const. The closing
            // CPU time and clock are read before the threads are sampled, which keeps the cost of
            // walking /proc out of the window's length.
            auto window = *this;
            window.cpuSeconds = ProcessTools::preciseCpuSeconds (pid) - cpuStart;
            window.seconds = msSince (started) / 1000.0;
            window.threadsEnd = ProcessTools::sampleThreads (pid);
            return window;
        }

        // Relative to one core: 0.05 CPU seconds over 5 s is 1 %, and a process busy on two cores
        // would show 200 %. The process clock includes threads that ended inside the window, so
        // this can exceed the sum of the lines from printThreads().
        double percent() const { return cpuSeconds / seconds * 100.0; }

        // Voluntary context switches per second of the threads alive at both ends.
        double wakeUpsPerSecond() const
        {
            long long total = 0;

            // Threads are paired by id because the two samples may differ in length and order. The
            // counters run from each thread's birth, so the difference between the ends is what
            // belongs to the window: 12,000 after 7,000 over 5 s adds 1,000 a second.
            for (const auto& after : threadsEnd)
                for (const auto& before : threadsStart)
                    if (before.tid == after.tid)
                        total += after.voluntarySwitches - before.voluntarySwitches;

            return (double) total / seconds;
        }

        // Per thread: its share of a core and its wake-ups (voluntary context switches)
        // per second; threads that ended or began inside the window are left out.
        void printThreads() const
        {
            for (const auto& after : threadsEnd)
            {
                const auto before = std::find_if (threadsStart.begin(), threadsStart.end(),
                                                  [&] (const auto& t) { return t.tid == after.tid; });

                if (before == threadsStart.end())
                    continue;

                const double cpu = (after.cpuSeconds - before->cpuSeconds) / seconds * 100.0;
                const double wakes = (double) (after.voluntarySwitches - before->voluntarySwitches) / seconds;

                // A thread below both limits would print as 0.00 % and 0 wake-ups, so its line is
                // left out.
                if (cpu >= 0.005 || wakes >= 0.5)
                    std::printf ("    thread %-16s %6.2f %% of one core, %6.0f wake-ups/s\n", after.name.c_str(), cpu, wakes);
            }
        }

        int pid = -1;
        Clock::time_point started;
        double cpuStart = 0.0, cpuSeconds = 0.0, seconds = 0.0;
        std::vector<ProcessTools::ThreadSample> threadsStart, threadsEnd;
    };

    // The floor: a thread that waits 1 ms a pass, as the engine's pump does, and does
    // nothing else.
    struct BareWaitThread : public juce::Thread
    {
        BareWaitThread() : juce::Thread ("BareWait1ms") {}
        // Stopped here, while tid still exists, because run() writes to it. stopThread() also
        // wakes the thread from its wait, so this normally returns within a pass.
        ~BareWaitThread() override { stopThread (1000); }

        void run() override
        {
            // The kernel's thread id can be asked for from inside the thread alone, so run()
            // publishes it for sample() to look up.
            tid.store (ProcessTools::currentThreadId());

            while (! threadShouldExit())
                wait (1);
        }

        ProcessTools::ThreadSample sample() const
        {
            // An id of 0 means run() has not got that far yet. The thread must therefore have been
            // started before sample() is called, or this loop never ends.
            while (tid.load() == 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));

            for (const auto& t : ProcessTools::sampleThreads (ProcessTools::currentProcessId()))
                if (t.tid == tid.load())
                    return t;

            // An all-zero sample when the thread is no longer listed, so both floor samples have
            // to be taken before stopThread().
            return {};
        }

        std::atomic<int> tid { 0 };
    };

    void printStats (const char* what, std::vector<double> values, const char* unit)
    {
        // Launches that timed out add no value, so the list can be empty, and front() and back()
        // must not be reached then.
        if (values.empty())
        {
            std::printf ("%-44s n/a\n", what);
            return;
        }

        std::sort (values.begin(), values.end());
        // The middle element after sorting: the third of five values, and the upper of the two
        // middle ones (the fourth of six) for an even count.
        std::printf ("%-44s median %.1f %s (min %.1f, max %.1f, n=%d)\n", what, values[values.size() / 2], unit,
                     values.front(), values.back(), (int) values.size());
    }
}

int main (int argc, char** argv)
{
    // The first argument sets the launches per section. atoi gives 0 for text that is not a
    // number, and jmax raises that to 1.
    const int launches = argc > 1 ? juce::jmax (1, atoi (argv[1])) : 5;
    const auto folder = juce::File::createTempFile ("marovane-engine-bench");
    folder.createDirectory();

    const auto wav = folder.getChildFile ("bench.wav");
    // Has to match the length given to sox below, since ffmpeg's CPU time is divided by it.
    const double wavSeconds = 30.0;
    const int sox = ProcessTools::spawn ({ "sox", "-R", "-D", "-n", "-r", "44100", "-b", "16", "-c", "2",
                                           wav.getFullPathName().toStdString(), "synth", "30", "sine", "440", "gain", "-6" });

    // waitForExit() tells that sox ended, not that it succeeded, so the file itself is checked as
    // well.
    if (sox <= 0 || ! ProcessTools::waitForExit (sox, 60000) || ! wav.existsAsFile())
    {
        std::printf ("could not make the test WAV with sox\n");
        return 1;
    }

    std::printf ("MarovaneEngine benchmark (%s)\n", MAROVANE_ENGINE_PATH);

    // 1. Launch to engineReady.
    std::vector<double> readyMs;

    for (int i = 0; i < launches; ++i)
    {
        // A new engine and session on each pass; its destructor ends the process before the next
        // launch, so launches do not compete with each other for the CPU.
        Engine engine (folder);

        if (engine.waitReady())
            readyMs.push_back (msSince (engine.launched));
    }

    printStats ("launch to engineReady", readyMs, "ms");

    // 2. Play request to the first non-silent frame in the ring (engine side only).
    std::vector<double> firstAudioMs;

    for (int i = 0; i < launches; ++i)
    {
        Engine engine (folder);

        if (! engine.waitReady())
            continue;

        juce::NamedValueSet load;
        load.set ("path", wav.getFullPathName());
        load.set ("vol", 1.0);
        load.set ("speed", 1.0);
        // The id that the wait below looks for in lastLoadId. That wait keeps the time spent
        // loading out of the play figure.
        load.set ("id", (juce::int64) 1);
        engine.session.sendCommand (command ("load", load));

        if (! waitFor ([&] { return engine.session.header->lastLoadId.load() == 1; }, 10000))
            continue;

        // Remembered before the request, as this is the slot where the next frame written will
        // land.
        const int startIndex = engine.session.header->audioWriteIndex.load();
        // Started just before the counter is raised, so the engine's time to notice the request is
        // included.
        const auto start = Clock::now();
        engine.session.header->midiPlayPauseCount.fetch_add (1);

        // Both tests are needed: the moved index shows that something was written since the
        // request, and the non-zero float at the old index shows that the slot holds signal. The
        // slot's left sample is the one tested.
        if (waitFor ([&] { return engine.session.header->audioWriteIndex.load() != startIndex
                                  && engine.session.ring()[startIndex] != 0.0f; }, 10000))
            firstAudioMs.push_back (msSince (start));
    }

    printStats ("MIDI play request to first frame in the ring", firstAudioMs, "ms");

    if (! firstAudioMs.empty())
        std::printf ("%-44s %.2f (512-frame blocks at 48 kHz are 10.67 ms)\n", "  in DAW blocks (median)",
                     firstAudioMs[firstAudioMs.size() / 2] / (512.0 / 48.0));

    // 3. Baseline: ffmpeg decoding the same file as fast as it can.
    double ffmpegPerSecond = 0.0;
    {
        // The counter covers children that have been waited for. The engines of the earlier
        // sections are already in this first reading, so the difference is ffmpeg's alone.
        const double before = ProcessTools::childrenCpuSeconds();
        const int pid = ProcessTools::spawn ({ "ffmpeg", "-nostdin", "-loglevel", "error", "-i", wav.getFullPathName().toStdString(), "-f", "null", "-" });
        // The wait must come before the second reading, because ffmpeg's time is added when it is
        // reaped. A failed start or a timeout gives 0, which leaves the playing goal below at
        // twice the floor.
        const double cpu = pid > 0 && ProcessTools::waitForExit (pid, 60000) ? ProcessTools::childrenCpuSeconds() - before : 0.0;
        ffmpegPerSecond = cpu / wavSeconds;

        std::printf ("%-44s %.4f CPU s for %.0f s of audio (%.4f CPU s per audio s)\n",
                     "ffmpeg -i same.wav -f null -", cpu, wavSeconds, ffmpegPerSecond);
    }

    // 4. CPU use: the floor (a bare thread that waits 1 ms a pass, measured beside the
    //    idle engine), the idle engine and the engine playing the WAV.
    {
        constexpr double seconds = 5.0;
        Engine engine (folder);

        if (engine.waitReady())
        {
            // Keeps the first second after readiness out of the idle window, with the heartbeat
            // already running.
            runAsDaw ({ &engine }, 1.0, false);

            BareWaitThread floorThread;
            floorThread.startThread (juce::Thread::Priority::highest);
            runAsDaw ({ &engine }, 0.5, false);

            // The floor is sampled just outside the engine's window at both ends, so the two cover
            // the same stretch of time under the same machine load, and the floor can be divided
            // by idle.seconds.
            const auto floorStart = floorThread.sample();
            const auto idleStart = CpuWindow::begin (engine.pid);
            runAsDaw ({ &engine }, seconds, false);
            const auto idle = idleStart.end();
            const auto floorEnd = floorThread.sample();
            // Stopped before the playing part, so its wake-ups do not run beside that measurement.
            floorThread.stopThread (1000);

            const double floorPercent = (floorEnd.cpuSeconds - floorStart.cpuSeconds) / idle.seconds * 100.0;
            const double floorWakes = (double) (floorEnd.voluntarySwitches - floorStart.voluntarySwitches) / idle.seconds;
            std::printf ("%-44s %.2f %% of one core, %.0f wake-ups/s\n", "floor: bare thread waiting 1 ms a pass (5 s)", floorPercent, floorWakes);

            const double idlePercent = idle.percent();
            std::printf ("%-44s %.2f %% of one core (%.2fx floor)  goal at most 2x floor (%.2f %%): %s\n", "engine CPU idle (5 s)",
                         idlePercent, idlePercent / floorPercent, 2.0 * floorPercent, idlePercent <= 2.0 * floorPercent ? "met" : "MISSED");
            idle.printThreads();

            juce::NamedValueSet load;
            load.set ("path", wav.getFullPathName());
            load.set ("vol", 1.0);
            load.set ("speed", 1.0);
            load.set ("id", (juce::int64) 2);
            engine.session.sendCommand (command ("load", load));
            engine.session.sendCommand (command ("play"));
            // The play figure needs the ring to be drained, so reading is on from here. This
            // second also keeps the load and the start of playback out of the window; with the 5 s
            // that follow, playback stays well inside the 30 s file.
            runAsDaw ({ &engine }, 1.0, true);

            const auto playStart = CpuWindow::begin (engine.pid);
            runAsDaw ({ &engine }, seconds, true);
            const auto playing = playStart.end();
            const double playPercent = playing.percent();
            // Example: a floor of 0.50 % and 0.001 CPU s per audio second give 2 x 0.50 + 0.1 =
            // 1.10 %.
            const double playGoal = 2.0 * floorPercent + ffmpegPerSecond * 100.0;
            // At speed 1 one second of audio takes one second of wall time, so percent / 100 is
            // also the CPU seconds per audio second.
            std::printf ("%-44s %.2f %% of one core (%.4f CPU s per audio s)  goal at most 2x floor + ffmpeg's (%.2f %%): %s\n",
                         "engine CPU playing a 44.1 kHz WAV at 48 kHz (5 s)", playPercent, playPercent / 100.0, playGoal,
                         playPercent <= playGoal ? "met" : "MISSED");
            playing.printThreads();
        }
        else
        {
            std::printf ("engine did not become ready; no CPU figures\n");
        }
    }

    // 5. Four instances in one host: four idle engines, one DAW thread beating for all,
    //    against the first of them alone (the other three frozen), taken in turns so
    //    that the machine's own drift falls on both alike.
    {
        constexpr int rounds = 6;
        constexpr double seconds = 2.0;
        // Held by pointer, so the addresses kept in ready stay valid while this vector grows.
        std::vector<std::unique_ptr<Engine>> engines;
        std::vector<Engine*> ready;

        for (int i = 0; i < 4; ++i)
        {
            engines.push_back (std::make_unique<Engine> (folder));

            if (engines.back()->waitReady())
                ready.push_back (engines.back().get());
        }

        if (ready.size() == 4)
        {
            runAsDaw (ready, 2.0, false);
            double alone = 0.0, aloneWakes = 0.0, together = 0.0, togetherWakes = 0.0;

            for (int round = 0; round < rounds; ++round)
            {
                // Starts at 1: the first engine is never frozen, and it is the one measured alone.
                for (size_t i = 1; i < ready.size(); ++i)
                    ProcessTools::pause (ready[i]->pid);

                // A short settling time after the change, left out of the window. The heartbeat
                // goes on for the frozen engines too, so the DAW thread does the same work in both
                // halves of a round.
                runAsDaw (ready, 0.3, false);
                const auto one = CpuWindow::begin (ready[0]->pid);
                runAsDaw (ready, seconds, false);
                const auto oneEnded = one.end();
                // Each round adds a sixth of its figure, so the sum after the last round is the
                // mean.
                alone += oneEnded.percent() / rounds;
                aloneWakes += oneEnded.wakeUpsPerSecond() / rounds;

                // Each round has to end with all engines running: a frozen one could not act on
                // the quit command, and its destructor would wait the full 10 s before killing it.
                for (size_t i = 1; i < ready.size(); ++i)
                    ProcessTools::resume (ready[i]->pid);

                runAsDaw (ready, 0.3, false);
                std::vector<CpuWindow> windows;

                for (auto* e : ready)
                    windows.push_back (CpuWindow::begin (e->pid));

                runAsDaw (ready, seconds, false);

                for (const auto& w : windows)
                {
                    // Each window is closed on its own and divided by its own length, so opening
                    // and closing them one after the other does not skew the shares. The four are
                    // added up: four engines at 0.5 % give 2 % together.
                    const auto ended = w.end();
                    together += ended.percent() / rounds;
                    togetherWakes += ended.wakeUpsPerSecond() / rounds;
                }
            }

            std::printf ("%-44s %.2f %% of one core together, one alone %.2f %%: %.2fx one; %.0f wake-ups/s (%.2fx one)  "
                         "goal at most 4x one: %s\n", "four idle engines (6 x 2 s, in turns with one)", together, alone,
                         together / alone, togetherWakes, togetherWakes / aloneWakes, together <= 4.0 * alone ? "met" : "MISSED");
        }
        else
        {
            std::printf ("%-44s n/a: only %d of 4 engines became ready\n", "four idle engines", (int) ready.size());
        }
    }

    // 6. Through the host: a restored one-track state, note 15 in block 0, the first
    //    non-silent output sample, in 512-frame blocks at 48 kHz.
    const juce::File host (MAROVANE_HOST_PATH);

    if (host.existsAsFile())
    {
        std::vector<double> blocksToAudio;

        for (int i = 0; i < launches; ++i)
        {
            juce::XmlElement state ("LumerockState");
            state.setAttribute ("active", 0);
            auto* item = state.createNewChildElement ("Playlist")->createNewChildElement ("Item");
            item->setAttribute ("path", wav.getFullPathName());
            item->setAttribute ("title", "bench");
            item->setAttribute ("vol", 1.0);
            item->setAttribute ("pitch", 0);
            item->setAttribute ("speed", 1.0);
            item->setAttribute ("delay", 0);
            item->setAttribute ("xfade", 0);

            const auto stateFile = folder.getChildFile ("state.xml");
            const auto out = folder.getChildFile ("host-out.wav");
            state.writeTo (stateFile);
            // Removes the previous pass's output, so a run that writes nothing cannot be measured
            // from an old file.
            out.deleteFile();

            const int pid = ProcessTools::spawn ({ host.getFullPathName().toStdString(), "--state-xml", stateFile.getFullPathName().toStdString(),
                                                   "--wait-ready", "20", "--rate", "48000", "--block", "512", "--midi", "15@0",
                                                   "--blocks", "60", "--out", out.getFullPathName().toStdString() });

            if (pid <= 0 || ! ProcessTools::waitForExit (pid, 60000))
                continue;

            juce::WavAudioFormat format;
            // The reader takes over the released stream and deletes it with itself.
            std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (out.createInputStream().release(), true));

            if (reader == nullptr)
                continue;

            juce::AudioBuffer<float> output ((int) reader->numChannels, (int) reader->lengthInSamples);
            reader->read (&output, 0, output.getNumSamples(), 0, true, true);

            for (int k = 0; k < output.getNumSamples(); ++k)
            {
                // Looks at the first channel, with a threshold of 1.0e-4 (-80 dB of full scale).
                // If no sample passes it, this launch adds no value and n in the printed line is
                // smaller.
                if (std::abs (output.getSample (0, k)) > 1.0e-4f)
                {
                    // Integer division gives the block the sample fell in, counted from 0: sample
                    // 1,030 is in block 2.
                    blocksToAudio.push_back ((double) (k / 512));
                    break;
                }
            }
        }

        printStats ("host: note 15 (block 0) to first audio", blocksToAudio, "blocks");
    }
    else
    {
        std::printf ("%-44s not measured: no MarovaneHost in this build\n", "host: note 15 to first audio");
    }

    folder.deleteRecursively();
    return 0;
}
