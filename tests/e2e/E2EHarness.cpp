/*
 * Runs a host program as a child process for the end-to-end tests and helps them judge its output
 * and audio. runHost goes through HostProcess, whose reader thread gathers the printed text under
 * a lock while the test thread waits for lines or for the exit; the line and field parsers then
 * work on that text. The WAV helpers measure a rendered file, the state helpers build playlist
 * XML, and the process helpers find, watch and kill engines through /proc. Call start before any
 * wait, and waitForExit before exitCode.
 */
#include "E2EHarness.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <csignal>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <sys/types.h>
#include <signal.h>

#ifndef MAROVANE_TEST_CLAP
 #define MAROVANE_TEST_CLAP ""
#endif

namespace e2e
{
juce::File hostExecutable()   { return juce::File (juce::String (MAROVANE_HOST_PATH)); }
juce::File bundle()           { return juce::File (juce::String (MAROVANE_TEST_BUNDLE)); }
// In a CLAP run the engine is looked for beside the .clap file, otherwise at its path inside the
// bundle.
juce::File bundledEngine()    { return isClapRun() ? pluginUnderTest().getSiblingFile ("MarovaneEngine") : bundle().getChildFile (MAROVANE_BUNDLE_ENGINE); }

// MAROVANE_E2E_FORM=clap runs the tests through Marovane2.clap instead of the bundle;
// MAROVANE_E2E_CLAP_EVENTS=midi then sends the notes as raw MIDI events.
juce::File pluginUnderTest()
{
    return isClapRun() ? juce::File (juce::String (MAROVANE_TEST_CLAP)) : bundle();
}

bool isClapRun()              { return juce::SystemStats::getEnvironmentVariable ("MAROVANE_E2E_FORM", {}) == "clap"; }
bool engineIsBuilt()          { return bundledEngine().existsAsFile(); }

bool hasDisplay()
{
    // Shows only that DISPLAY is set, not that a server answers there.
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

//==============================================================================
juce::StringArray HostResult::lines() const
{
    return juce::StringArray::fromLines (output);
}

juce::String HostResult::line (const juce::String& prefix) const
{
    for (const auto& l : lines())
        if (l.startsWith (prefix))
            return l;

    return {};
}

juce::StringArray HostResult::linesWith (const juce::String& prefix) const
{
    juce::StringArray result;

    for (const auto& l : lines())
        if (l.startsWith (prefix))
            result.add (l);

    return result;
}

juce::String HostResult::scanValue (const juce::String& key) const
{
    // For the line "SCAN name=a=b" the key "name" gives "a=b", as the cut is at the first equals
    // sign. Without such a line the result is empty.
    return line ("SCAN " + key + "=").fromFirstOccurrenceOf ("=", false, false);
}

//==============================================================================
struct HostProcess::Impl
{
    juce::ChildProcess child;
    std::thread reader;
    mutable std::mutex lock;
    std::condition_variable changed;
    // text and finished are guarded by lock, and each change is followed by a notify, since the
    // waits test both.
    juce::String text;
    bool finished = false;

    // Runs on the reader thread until the pipe closes, which also keeps the host from blocking on
    // a full pipe while the test is busy elsewhere.
    void readLoop()
    {
        // JUCE's reader waits until it has filled the whole request, so take one byte at
        // a time (the stream's own buffer keeps that cheap) and hand over whole lines.
        juce::MemoryOutputStream pending;
        char c = 0;

        while (child.readProcessOutput (&c, 1) == 1)
        {
            pending.writeByte (c);

            if (c == '\n')
            {
                std::lock_guard<std::mutex> g (lock);
                // While the host runs only whole lines reach text, so a waiter never matches half
                // a line and no UTF-8 character is split.
                text += pending.toUTF8();
                pending.reset();
                changed.notify_all();
            }
        }

        // The output may end without a newline. The rest is added before finished is set, under
        // one lock, so a waiter woken by finished sees the complete text.
        std::lock_guard<std::mutex> g (lock);
        text += pending.toUTF8();
        finished = true;
        changed.notify_all();
    }
};

HostProcess::HostProcess() : impl (std::make_unique<Impl>()) {}

HostProcess::~HostProcess()
{
    // The kill comes first, because the join would otherwise wait for the host to close its
    // output. The join is required too: destroying a joinable std::thread ends the program.
    if (impl->child.isRunning())
        impl->child.kill();

    if (impl->reader.joinable())
        impl->reader.join();
}

bool HostProcess::start (const juce::StringArray& args, const juce::StringArray& environment)
{
    juce::StringArray command;

    if (! environment.isEmpty())
    {
        // With the environment { "A=1" } the command starts "/usr/bin/env A=1", followed by the
        // host. env replaces itself with the host, so kill and exitCode act on the host.
        command.add ("/usr/bin/env");
        command.addArray (environment);
    }

    command.add (hostExecutable().getFullPathName());

    if (isClapRun())
        command.addArray ({ "--plugin", pluginUnderTest().getFullPathName(), "--clap-events",
                            juce::SystemStats::getEnvironmentVariable ("MAROVANE_E2E_CLAP_EVENTS", "note") });

    command.addArray (args);

    if (! impl->child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return false;

    impl->reader = std::thread ([this] { impl->readLoop(); });
    return true;
}

static juce::String findLine (const juce::String& text, const juce::String& prefix, int occurrence,
                              const std::function<bool (const juce::String&)>& test)
{
    int seen = 0;

    // The order of the && terms makes seen count only lines that pass both prefix and test: for
    // lines A1, B1, A2, the prefix "A" and occurrence 2 give A2.
    for (const auto& l : juce::StringArray::fromLines (text))
        if (l.startsWith (prefix) && (test == nullptr || test (l)) && ++seen >= occurrence)
            return l;

    return {};
}

juce::String HostProcess::waitForLine (const juce::String& prefix, int timeoutMs, int occurrence)
{
    std::unique_lock<std::mutex> g (impl->lock);
    juce::String found;

    // Each wake searches the whole text again, so a line printed before the call counts too. Once
    // finished is set no further line can come, and the wait ends before its timeout.
    impl->changed.wait_for (g, std::chrono::milliseconds (timeoutMs), [&]
    {
        found = findLine (impl->text, prefix, occurrence, nullptr);
        return found.isNotEmpty() || impl->finished;
    });

    return found.isNotEmpty() ? found : findLine (impl->text, prefix, occurrence, nullptr);
}

// The test runs with the lock held, so it must not call output() or another wait of the same
// HostProcess: the mutex is not recursive.
juce::String HostProcess::waitForLineWhere (const juce::String& prefix, std::function<bool (const juce::String&)> test, int timeoutMs)
{
    std::unique_lock<std::mutex> g (impl->lock);
    juce::String found;

    impl->changed.wait_for (g, std::chrono::milliseconds (timeoutMs), [&]
    {
        found = findLine (impl->text, prefix, 1, test);
        return found.isNotEmpty() || impl->finished;
    });

    return found;
}

bool HostProcess::waitForExit (int timeoutMs)
{
    if (! impl->child.waitForProcessToFinish (timeoutMs))
        return false;

    // Joining after the exit makes output() complete; without it the last lines could still be in
    // the pipe. A later call finds nothing left to join.
    if (impl->reader.joinable())
        impl->reader.join();

    return true;
}

void HostProcess::kill()
{
    impl->child.kill();
}

int HostProcess::exitCode() const
{
    return (int) impl->child.getExitCode();
}

juce::String HostProcess::output() const
{
    std::lock_guard<std::mutex> g (impl->lock);
    return impl->text;
}

juce::String describe (const HostResult& r)
{
    return "exit " + juce::String (r.exitCode) + (r.timedOut ? " (timed out)" : "") + "\n" + r.output;
}

juce::String describeWithLogs (const HostResult& r)
{
    return describe (r) + "\n--- engine log ---\n" + engineLog().getLastCharacters (8000)
         + "\n--- plug-in log ---\n" + pluginLog().getLastCharacters (8000);
}

juce::StringArray statusLines (const juce::String& output)
{
    juce::StringArray result;

    for (const auto& l : juce::StringArray::fromLines (output))
        if (l.startsWith ("STATUS ") && ! l.contains ("block=waiting"))
            result.add (l);

    return result;
}

juce::String sessionInfo (const HostResult& r, int instance)
{
    for (const auto& l : r.linesWith ("SESSIONINFO "))
        if (intField (l, "inst") == instance)
            return l;

    return {};
}

HostResult runHost (const juce::StringArray& args, int timeoutMs, const juce::StringArray& environment)
{
    HostResult result;
    HostProcess host;

    if (! host.start (args, environment))
    {
        result.output = "could not start " + hostExecutable().getFullPathName();
        return result;
    }

    if (! host.waitForExit (timeoutMs))
    {
        // The second wait, after the kill, collects what the host had written, so a timed-out run
        // can still be described. Its exit code becomes -1 whatever the system reports.
        result.timedOut = true;
        host.kill();
        host.waitForExit (10000);
    }

    result.output = host.output();
    result.exitCode = result.timedOut ? -1 : host.exitCode();
    return result;
}

//==============================================================================
std::map<juce::String, juce::String> parseFields (const juce::String& line)
{
    std::map<juce::String, juce::String> fields;

    // Spaces inside quotes do not split, so title="a b" stays one token and yields the value a b.
    // Tokens without an equals sign are skipped, and a repeated key keeps its last value.
    for (const auto& token : juce::StringArray::fromTokens (line, " ", "\""))
        if (token.contains ("="))
            fields[token.upToFirstOccurrenceOf ("=", false, false)] = token.fromFirstOccurrenceOf ("=", false, false).unquoted();

    return fields;
}

int intField (const juce::String& line, const juce::String& key, int fallback)
{
    const auto fields = parseFields (line);
    const auto it = fields.find (key);
    // The fallback is for a missing key only; a value that is no number comes out as 0.
    return it != fields.end() ? it->second.getIntValue() : fallback;
}

double doubleField (const juce::String& line, const juce::String& key, double fallback)
{
    const auto fields = parseFields (line);
    const auto it = fields.find (key);
    return it != fields.end() ? it->second.getDoubleValue() : fallback;
}

//==============================================================================
Wav readWav (const juce::File& file)
{
    Wav wav;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    if (std::unique_ptr<juce::AudioFormatReader> reader { formats.createReaderFor (file) })
    {
        wav.sampleRate = reader->sampleRate;
        wav.buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        wav.ok = reader->read (&wav.buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    }

    return wav;
}

// start is clamped before the length is added. With 100 samples, start 90 and length 50 give 90 to
// 100, and start -10 with length 20 gives 0 to 20, not 0 to 10. A negative length means up to the
// end.
static juce::Range<int> clampRange (const juce::AudioBuffer<float>& b, int start, int length)
{
    const int n = b.getNumSamples();
    start = juce::jlimit (0, n, start);
    const int end = length < 0 ? n : juce::jmin (n, start + length);
    return { start, juce::jmax (start, end) };
}

float peak (const juce::AudioBuffer<float>& b, int channel, int start, int length)
{
    const auto r = clampRange (b, start, length);
    return r.isEmpty() ? 0.0f : b.getMagnitude (channel, r.getStart(), r.getLength());
}

float rms (const juce::AudioBuffer<float>& b, int channel, int start, int length)
{
    const auto r = clampRange (b, start, length);
    return r.isEmpty() ? 0.0f : b.getRMSLevel (channel, r.getStart(), r.getLength());
}

double toDb (double gain)
{
    // A gain of 0.5 gives about -6.02 dB. Zero has no finite logarithm, so silence gets a floor of
    // -200 that can still be compared.
    return gain > 0.0 ? 20.0 * std::log10 (gain) : -200.0;
}

int firstSampleAbove (const juce::AudioBuffer<float>& b, int channel, float threshold)
{
    const auto* d = b.getReadPointer (channel);

    for (int i = 0; i < b.getNumSamples(); ++i)
        if (std::abs (d[i]) > threshold)
            return i;

    return -1;
}

int lastSampleAbove (const juce::AudioBuffer<float>& b, int channel, float threshold)
{
    const auto* d = b.getReadPointer (channel);

    // i is lowered before each test, so the search begins at the last sample and an empty buffer
    // gives -1.
    for (int i = b.getNumSamples(); --i >= 0;)
        if (std::abs (d[i]) > threshold)
            return i;

    return -1;
}

double dominantFrequency (const juce::AudioBuffer<float>& b, int channel, double sampleRate, int start, int length)
{
    const auto r = clampRange (b, start, length);
    const auto* d = b.getReadPointer (channel);
    double first = -1.0, last = -1.0;
    int crossings = 0;

    for (int i = r.getStart() + 1; i < r.getEnd(); ++i)
    {
        if (d[i - 1] < 0.0f && d[i] >= 0.0f)
        {
            // A straight line between the two samples places the crossing: -0.25 at sample 9 and
            // 0.75 at sample 10 give t = 9.25. The signs tested above keep the divisor above zero.
            const double t = (i - 1) + (double) -d[i - 1] / (double) (d[i] - d[i - 1]);

            if (first < 0.0)
                first = t;

            last = t;
            ++crossings;
        }
    }

    if (crossings < 2 || last <= first)
        return 0.0;

    // N crossings enclose N - 1 periods: 11 crossings spread over 1000 samples at 48000 Hz give 10
    // * 48000 / 1000 = 480 Hz.
    return (crossings - 1) * sampleRate / (last - first);
}

float maxJump (const juce::AudioBuffer<float>& b, int channel, int start, int length)
{
    const auto r = clampRange (b, start, length);
    const auto* d = b.getReadPointer (channel);
    float worst = 0.0f;

    for (int i = r.getStart() + 1; i < r.getEnd(); ++i)
        worst = juce::jmax (worst, std::abs (d[i] - d[i - 1]));

    return worst;
}

int longestZeroRun (const juce::AudioBuffer<float>& b, int channel, int start, int length)
{
    const auto r = clampRange (b, start, length);
    const auto* d = b.getReadPointer (channel);
    int longest = 0, current = 0;

    for (int i = r.getStart(); i < r.getEnd(); ++i)
    {
        // Only exact zeros count, so faint noise breaks a run: 0, 0, 0.1, 0 gives 2.
        current = d[i] == 0.0f ? current + 1 : 0;
        longest = juce::jmax (longest, current);
    }

    return longest;
}

//==============================================================================
juce::File workFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("e2e-work");
    folder.createDirectory();
    return folder;
}

bool runCommand (const juce::StringArray& command, int timeoutMs, juce::String* output)
{
    return MediaTools::runToEnd (command, timeoutMs, output);
}

bool toolAvailable (const juce::String& name)
{
    return runCommand ({ "sh", "-c", "command -v " + name });
}

juce::String whyEngineTestCannotRun (const juce::StringArray& tools)
{
    if (! engineIsBuilt())
        return "no engine in " + bundle().getFullPathName();

    if (! hasDisplay())
        return "the engine opens a window: run under xvfb-run";

    for (const auto& tool : tools)
        if (tool == "import" ? ! juce::File ("/usr/bin/import").existsAsFile() : ! toolAvailable (tool))
            return tool + " is needed (" + tools.joinIntoString (", ") + ")";

    return {};
}

juce::File makeSine (const juce::String& name, double frequency, double seconds, int sampleRate, double gainDb)
{
    const auto file = workFolder().getChildFile (name);
    // An old file is removed first, so a failed sox run cannot leave an earlier tone in its place.
    // On failure the returned File is empty, and existsAsFile() on it is false.
    file.deleteFile();

    if (! runCommand ({ "sox", "-R", "-n", "-r", juce::String (sampleRate), "-b", "16", "-c", "2",
                        file.getFullPathName(), "synth", juce::String (seconds), "sine", juce::String (frequency),
                        "gain", juce::String (gainDb) }))
        return {};

    return file;
}

juce::String playlistStateXml (const std::vector<TrackSpec>& tracks, int active)
{
    juce::XmlElement root ("LumerockState");
    root.setAttribute ("active", active);
    auto* list = root.createNewChildElement ("Playlist");

    for (const auto& t : tracks)
    {
        auto* item = list->createNewChildElement ("Item");
        item->setAttribute ("path", t.path);
        item->setAttribute ("title", t.title);
        item->setAttribute ("vol", t.vol);
        item->setAttribute ("pitch", t.pitch);
        item->setAttribute ("speed", t.speed);
        item->setAttribute ("delay", t.delay);
        item->setAttribute ("xfade", t.xfade ? 1 : 0);
    }

    return root.toString();
}

juce::File writeStateXml (const juce::String& name, const std::vector<TrackSpec>& tracks, int active)
{
    const auto file = workFolder().getChildFile (name);
    file.replaceWithText (playlistStateXml (tracks, active));
    return file;
}

juce::File stateFor (const juce::File& media, double vol, double speed, int pitch)
{
    TrackSpec t;
    t.path = media.getFullPathName();
    t.title = media.getFileNameWithoutExtension();
    t.vol = vol;
    t.speed = speed;
    t.pitch = pitch;
    // The settings are part of the name, so states of one clip do not overwrite each other:
    // clip.wav with 0.5, 1.5 and 3 gives state-clip.wav-0.5-1.5-3.xml.
    return writeStateXml ("state-" + media.getFileName() + "-" + juce::String (vol) + "-" + juce::String (speed) + "-"
                              + juce::String (pitch) + ".xml",
                          { t }, 0);
}

//==============================================================================
// /proc files report a size of 0, so read them as streams.
static juce::MemoryBlock readProcFile (const juce::File& file)
{
    juce::MemoryBlock data;
    juce::FileInputStream in (file);

    if (in.openedOk())
        in.readIntoMemoryBlock (data);

    return data;
}

juce::Array<int> findEngineProcesses (const juce::String& sessionPath)
{
    juce::Array<int> pids;

    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        const auto name = entry.getFileName();

        if (! name.containsOnly ("0123456789"))
            continue;

        const auto cmdline = readProcFile (entry.getChildFile ("cmdline"));

        // Kernel threads and zombies have no command line, and a process that ended since the
        // listing cannot be read.
        if (cmdline.getSize() == 0)
            continue;

        juce::StringArray args;
        const auto* p = static_cast<const char*> (cmdline.getData());
        const auto* end = p + cmdline.getSize();

        while (p < end)
        {
            // NUL bytes separate the arguments: for "a" followed by "--ipc", len is 1 and p moves
            // on by 2 to the second. strnlen stops at the end of the data even when the last NUL
            // is missing.
            const auto len = strnlen (p, (size_t) (end - p));
            args.add (juce::String::fromUTF8 (p, (int) len));
            p += len + 1;
        }

        // Both are compared with whole arguments, so an engine whose session path merely begins
        // the same is not listed.
        if (args.contains ("--ipc") && args.contains (sessionPath))
            pids.add (name.getIntValue());
    }

    return pids;
}

bool processAlive (int pid)
{
    // A zombie has no command line left; count it as gone.
    return readProcFile (juce::File ("/proc/" + juce::String (pid) + "/cmdline")).getSize() > 0;
}

bool killProcess (int pid)
{
    // SIGKILL cannot be caught, so the process gets no chance to clean up. True means the signal
    // was sent; processAlive tells whether the process is gone.
    return ::kill ((pid_t) pid, SIGKILL) == 0;
}

static juce::File logFolder()
{
    // JUCE finds this folder through HOME, which main in TestMain.cpp points at a folder of the
    // run's own.
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Marovane").getChildFile ("Logs");
}

juce::File pluginLogFile()   { return logFolder().getChildFile ("Marovane_VST_Log.txt"); }
juce::File engineLogFile()   { return logFolder().getChildFile ("Marovane_Engine_Log.txt"); }
juce::String pluginLog()     { return pluginLogFile().loadFileAsString(); }
juce::String engineLog()     { return engineLogFile().loadFileAsString(); }

bool waitUntil (std::function<bool()> condition, int timeoutMs)
{
    // Polls every 50 ms instead of the helper's default 5, which spares work when a condition
    // reads logs or walks /proc each time.
    return Polling::waitUntil (condition, timeoutMs, {}, 50);
}
} // namespace e2e
