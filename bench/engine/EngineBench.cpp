// Engine figures: launch to engineReady, first audio after a play request (in the
// ring, and through the host when MarovaneHost is built), and CPU use idle and while
// playing a WAV, beside ffmpeg decoding the same file. Run under a display
// (xvfb-run -a). Prints figures; judges nothing.

#include "ProcessTools_Linux.h"
#include "SharedMemoryManager.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace
{
    using Clock = std::chrono::steady_clock;

    double msSince (Clock::time_point start)
    {
        return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
    }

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

    juce::String command (const juce::String& type, const juce::NamedValueSet& keys = {})
    {
        auto* object = new juce::DynamicObject();
        juce::var holder (object);
        object->setProperty ("type", type);

        for (const auto& key : keys)
            object->setProperty (key.name, key.value);

        return juce::JSON::toString (holder, true, 15);
    }

    // One engine on a fresh session, as the plug-in starts it.
    struct Engine
    {
        explicit Engine (const juce::File& folder)
        {
            if (! session.createSessionIn (folder))
                return;

            session.header->hostSampleRate.exchange (48000);
            launched = Clock::now();
            pid = ProcessTools::spawn ({ MAROVANE_ENGINE_PATH, "--ipc", session.sessionFile.getFullPathName().toStdString() });
        }

        ~Engine()
        {
            if (pid > 0)
            {
                session.sendCommand (command ("quit"));

                if (! ProcessTools::waitForExit (pid, 10000))
                    ProcessTools::kill (pid);
            }
        }

        bool waitReady() { return pid > 0 && waitFor ([this] { return session.isEngineReady(); }, 20000); }

        // Keeps the plug-in side alive for a while, reading the ring at the DAW's pace.
        void runAsDaw (double seconds, bool read)
        {
            juce::AudioBuffer<float> block (2, 512);
            const auto start = Clock::now();
            long blocks = 0;

            while (msSince (start) < seconds * 1000.0)
            {
                session.header->pluginHeartbeat.fetch_add (1);

                if (read)
                    session.popAudio (block, 512);

                ++blocks;
                const auto due = start + std::chrono::microseconds ((long long) (blocks * 512 * 1.0e6 / 48000.0));
                std::this_thread::sleep_until (due);
            }
        }

        SharedMemoryManager session { SessionRole::creator };
        Clock::time_point launched;
        int pid = -1;
    };

    void printStats (const char* what, std::vector<double> values, const char* unit)
    {
        if (values.empty())
        {
            std::printf ("%-44s n/a\n", what);
            return;
        }

        std::sort (values.begin(), values.end());
        std::printf ("%-44s median %.1f %s (min %.1f, max %.1f, n=%d)\n", what, values[values.size() / 2], unit,
                     values.front(), values.back(), (int) values.size());
    }
}

int main (int argc, char** argv)
{
    const int launches = argc > 1 ? juce::jmax (1, atoi (argv[1])) : 5;
    const auto folder = juce::File::createTempFile ("marovane-engine-bench");
    folder.createDirectory();

    const auto wav = folder.getChildFile ("bench.wav");
    const double wavSeconds = 30.0;
    const int sox = ProcessTools::spawn ({ "sox", "-R", "-D", "-n", "-r", "44100", "-b", "16", "-c", "2",
                                           wav.getFullPathName().toStdString(), "synth", "30", "sine", "440", "gain", "-6" });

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
        load.set ("id", (juce::int64) 1);
        engine.session.sendCommand (command ("load", load));

        if (! waitFor ([&] { return engine.session.header->lastLoadId.load() == 1; }, 10000))
            continue;

        const int startIndex = engine.session.header->audioWriteIndex.load();
        const auto start = Clock::now();
        engine.session.header->midiPlayPauseCount.fetch_add (1);

        if (waitFor ([&] { return engine.session.header->audioWriteIndex.load() != startIndex
                                  && engine.session.ring()[startIndex] != 0.0f; }, 10000))
            firstAudioMs.push_back (msSince (start));
    }

    printStats ("MIDI play request to first frame in the ring", firstAudioMs, "ms");

    if (! firstAudioMs.empty())
        std::printf ("%-44s %.2f (512-frame blocks at 48 kHz are 10.67 ms)\n", "  in DAW blocks (median)",
                     firstAudioMs[firstAudioMs.size() / 2] / (512.0 / 48.0));

    // 3. CPU use idle and playing.
    {
        Engine engine (folder);

        if (engine.waitReady())
        {
            engine.runAsDaw (1.0, false);
            const double idleStart = ProcessTools::cpuSeconds (engine.pid);
            engine.runAsDaw (4.0, false);
            const double idle = ProcessTools::cpuSeconds (engine.pid) - idleStart;
            std::printf ("%-44s %.2f %% of one core  goal at most 1 %%: %s\n", "engine CPU idle (4 s)", idle / 4.0 * 100.0,
                         idle / 4.0 * 100.0 <= 1.0 ? "met" : "MISSED");

            juce::NamedValueSet load;
            load.set ("path", wav.getFullPathName());
            load.set ("vol", 1.0);
            load.set ("speed", 1.0);
            load.set ("id", (juce::int64) 2);
            engine.session.sendCommand (command ("load", load));
            engine.session.sendCommand (command ("play"));
            engine.runAsDaw (1.0, true);

            const double playStart = ProcessTools::cpuSeconds (engine.pid);
            engine.runAsDaw (5.0, true);
            const double playing = ProcessTools::cpuSeconds (engine.pid) - playStart;
            std::printf ("%-44s %.2f %% of one core (%.4f CPU s per audio s)  goal at most 1.5 %%: %s\n", "engine CPU playing a 44.1 kHz WAV at 48 kHz (5 s)",
                         playing / 5.0 * 100.0, playing / 5.0, playing / 5.0 * 100.0 <= 1.5 ? "met" : "MISSED");
        }
        else
        {
            std::printf ("engine did not become ready; no CPU figures\n");
        }
    }

    // 4. Baseline: ffmpeg decoding the same file as fast as it can.
    {
        const double before = ProcessTools::childrenCpuSeconds();
        const int pid = ProcessTools::spawn ({ "ffmpeg", "-nostdin", "-loglevel", "error", "-i", wav.getFullPathName().toStdString(), "-f", "null", "-" });
        const double cpu = pid > 0 && ProcessTools::waitForExit (pid, 60000) ? ProcessTools::childrenCpuSeconds() - before : 0.0;

        std::printf ("%-44s %.4f CPU s for %.0f s of audio (%.4f CPU s per audio s)\n",
                     "ffmpeg -i same.wav -f null -", cpu, wavSeconds, cpu / wavSeconds);
    }

    // 5. Through the host: a restored one-track state, note 15 in block 0, the first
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
            out.deleteFile();

            const int pid = ProcessTools::spawn ({ host.getFullPathName().toStdString(), "--state-xml", stateFile.getFullPathName().toStdString(),
                                                   "--wait-ready", "20", "--rate", "48000", "--block", "512", "--midi", "15@0",
                                                   "--blocks", "60", "--out", out.getFullPathName().toStdString() });

            if (pid <= 0 || ! ProcessTools::waitForExit (pid, 60000))
                continue;

            juce::WavAudioFormat format;
            std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (out.createInputStream().release(), true));

            if (reader == nullptr)
                continue;

            juce::AudioBuffer<float> output ((int) reader->numChannels, (int) reader->lengthInSamples);
            reader->read (&output, 0, output.getNumSamples(), 0, true, true);

            for (int k = 0; k < output.getNumSamples(); ++k)
            {
                if (std::abs (output.getSample (0, k)) > 1.0e-4f)
                {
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
