#pragma once

#include "MediaTools.h"
#include "Polling.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

// Helpers for the end-to-end tests: they drive the plug-in through MarovaneHost, the
// way a DAW does, and look at what comes out (output files, the session file as the
// host prints it, the logs and the engine processes).
namespace e2e
{
juce::File hostExecutable();
juce::File bundle();              // the VST3 bundle
juce::File pluginUnderTest();     // the plug-in file the host loads: the bundle or Marovane2.clap
bool isClapRun();
juce::File bundledEngine();       // the engine beside the plug-in under test
bool engineIsBuilt();
bool hasDisplay();

// Why a test that runs the engine with its window and the given tools cannot run here;
// empty when it can ("import" means imagemagick's /usr/bin/import).
juce::String whyEngineTestCannotRun (const juce::StringArray& tools);

// A finished host run.
struct HostResult
{
    int exitCode = -1;
    bool timedOut = false;
    juce::String output;   // stdout and stderr together

    juce::StringArray lines() const;
    // The first line starting with `prefix`, empty when none.
    juce::String line (const juce::String& prefix) const;
    juce::StringArray linesWith (const juce::String& prefix) const;
    // "SCAN name=Marovane2" -> scanValue ("name") == "Marovane2"
    juce::String scanValue (const juce::String& key) const;
};

// The exit and the output of a run, for a failure message; with the logs' tails after it.
juce::String describe (const HostResult& r);
juce::String describeWithLogs (const HostResult& r);

// The STATUS lines of the counted blocks (not those printed while waiting), in order.
juce::StringArray statusLines (const juce::String& output);

// The SESSIONINFO line of an instance, empty when none.
juce::String sessionInfo (const HostResult& r, int instance = 0);

// Runs the host with the arguments and waits for it (killed after the timeout). The
// environment entries go to env(1) first: "NAME=value" sets a variable, "-u" "NAME" removes it.
HostResult runHost (const juce::StringArray& args, int timeoutMs = 60000, const juce::StringArray& environment = {});

// A host that runs while the test watches its output.
class HostProcess
{
public:
    HostProcess();
    ~HostProcess();

    bool start (const juce::StringArray& args, const juce::StringArray& environment = {});
    // Waits until a line starting with `prefix` has been printed; returns it (empty on timeout).
    juce::String waitForLine (const juce::String& prefix, int timeoutMs, int occurrence = 1);
    // Waits until a line with `prefix` satisfies `test`.
    juce::String waitForLineWhere (const juce::String& prefix, std::function<bool (const juce::String&)> test, int timeoutMs);
    bool waitForExit (int timeoutMs);
    void kill();
    int exitCode() const;
    juce::String output() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

// "STATUS inst=0 ready=1 pos=0.5" -> { inst: 0, ready: 1, pos: 0.5 }
std::map<juce::String, juce::String> parseFields (const juce::String& line);
int intField (const juce::String& line, const juce::String& key, int fallback = -1);
double doubleField (const juce::String& line, const juce::String& key, double fallback = -1.0);

// Audio files and analysis.
struct Wav
{
    bool ok = false;
    double sampleRate = 0.0;
    juce::AudioBuffer<float> buffer;
};

Wav readWav (const juce::File& file);
float peak (const juce::AudioBuffer<float>& b, int channel, int start = 0, int length = -1);
float rms (const juce::AudioBuffer<float>& b, int channel, int start = 0, int length = -1);
double toDb (double gain);
// First sample whose magnitude exceeds the threshold, -1 when none.
int firstSampleAbove (const juce::AudioBuffer<float>& b, int channel, float threshold);
// Last sample whose magnitude exceeds the threshold, -1 when none.
int lastSampleAbove (const juce::AudioBuffer<float>& b, int channel, float threshold);
// Frequency from the count of rising zero crossings (refined by interpolation).
double dominantFrequency (const juce::AudioBuffer<float>& b, int channel, double sampleRate, int start = 0, int length = -1);
// Largest difference between neighbouring samples.
float maxJump (const juce::AudioBuffer<float>& b, int channel, int start = 0, int length = -1);
// Longest run of exact zeros in the range.
int longestZeroRun (const juce::AudioBuffer<float>& b, int channel, int start = 0, int length = -1);

// Files and commands.
juce::File workFolder();   // a folder below TMPDIR, made on first use
bool runCommand (const juce::StringArray& command, int timeoutMs = 30000, juce::String* output = nullptr);
bool toolAvailable (const juce::String& name);
using MediaTools::ffmpeg;   // ffmpeg ("-f lavfi -i ...", output)
// A sine file made with sox, e.g. makeSine ("a.wav", 440, 3.0, 44100, -6.0).
juce::File makeSine (const juce::String& name, double frequency, double seconds, int sampleRate, double gainDb);

struct TrackSpec
{
    juce::String path, title;
    double vol = 1.0;
    int pitch = 0;
    double speed = 1.0;
    int delay = 0;
    bool xfade = false;
};

// A "LumerockState" document for the tracks, with "active" set.
juce::String playlistStateXml (const std::vector<TrackSpec>& tracks, int active);
juce::File writeStateXml (const juce::String& name, const std::vector<TrackSpec>& tracks, int active);
// A state file whose one track, active, is `media` with the given settings.
juce::File stateFor (const juce::File& media, double vol = 1.0, double speed = 1.0, int pitch = 0);

// Processes whose command line names the session file (the engines of that session).
juce::Array<int> findEngineProcesses (const juce::String& sessionPath);
bool processAlive (int pid);
bool killProcess (int pid);   // SIGKILL

juce::File pluginLogFile();
juce::File engineLogFile();
juce::String pluginLog();
juce::String engineLog();

// Polls `condition` every 50 ms until it holds or the time is up.
bool waitUntil (std::function<bool()> condition, int timeoutMs);
} // namespace e2e
