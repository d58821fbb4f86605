#include "HostOptions.h"

#include <algorithm>
#include <cmath>

#ifndef MAROVANE_DEFAULT_BUNDLE_FROM_HOST
 #define MAROVANE_DEFAULT_BUNDLE_FROM_HOST "Marovane2.vst3"
#endif

// The bundle at its place in the build tree relative to this host's executable.
static juce::File defaultPlugin()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory()
               .getChildFile (juce::String (MAROVANE_DEFAULT_BUNDLE_FROM_HOST));
}

int HostOptions::totalBlocks() const
{
    if (seconds < 0.0)
        return blocks;

    const auto frames = seconds * rate;

    if (blockSizes.empty())
        return (int) std::ceil (frames / (double) block);

    // Walk the size list until the frames are covered.
    double covered = 0.0;
    int n = 0;

    while (covered < frames)
        covered += blockSizeAt (n++);

    return n;
}

int HostOptions::blockSizeAt (int index) const
{
    if (blockSizes.empty())
        return block;

    return blockSizes[(size_t) index % blockSizes.size()];
}

static bool parseIntValue (const juce::String& text, int minValue, int& result)
{
    const auto t = text.trim();

    if (t.isEmpty() || ! t.containsOnly ("-0123456789"))
        return false;

    result = t.getIntValue();
    return result >= minValue;
}

static bool parseDoubleValue (const juce::String& text, double minValue, double& result)
{
    const auto t = text.trim();

    if (t.isEmpty() || ! t.containsOnly ("-+.0123456789eE"))
        return false;

    result = t.getDoubleValue();
    return result >= minValue;
}

bool parseNoteList (const juce::String& text, std::vector<HostNoteOn>& notes, juce::String& error)
{
    for (auto item : juce::StringArray::fromTokens (text, ",", ""))
    {
        item = item.trim();

        if (item.isEmpty())
            continue;

        auto parts = juce::StringArray::fromTokens (item, ":", "");
        const auto head = parts[0];
        HostNoteOn n;

        if (! head.contains ("@")
            || ! parseIntValue (head.upToFirstOccurrenceOf ("@", false, false), 0, n.note) || n.note > 127
            || ! parseIntValue (head.fromFirstOccurrenceOf ("@", false, false), 0, n.block))
        {
            error = "bad note-on '" + item + "' (want NOTE@BLOCK[:chN][:vV])";
            return false;
        }

        for (int i = 1; i < parts.size(); ++i)
        {
            const auto p = parts[i].trim();

            if (p.startsWith ("ch") && parseIntValue (p.substring (2), 1, n.channel) && n.channel <= 16)
                continue;

            if (p.startsWith ("v") && parseIntValue (p.substring (1), 0, n.velocity) && n.velocity <= 127)
                continue;

            error = "bad note-on modifier '" + p + "' in '" + item + "'";
            return false;
        }

        notes.push_back (n);
    }

    return true;
}

static bool parsePrepareList (const juce::String& text, std::vector<HostPrepare>& list, juce::String& error)
{
    for (auto item : juce::StringArray::fromTokens (text, ",", ""))
    {
        item = item.trim();
        HostPrepare p;

        if (! item.contains (":")
            || ! parseDoubleValue (item.upToFirstOccurrenceOf (":", false, false), 0.0, p.rate)
            || ! parseIntValue (item.fromFirstOccurrenceOf (":", false, false), 0, p.block))
        {
            error = "bad prepare '" + item + "' (want RATE:BLOCK)";
            return false;
        }

        list.push_back (p);
    }

    return true;
}

static bool parseRateChangeList (const juce::String& text, std::vector<HostRateChange>& list, juce::String& error)
{
    for (auto item : juce::StringArray::fromTokens (text, ",", ""))
    {
        item = item.trim();
        HostRateChange c;

        if (! item.contains ("@")
            || ! parseDoubleValue (item.upToFirstOccurrenceOf ("@", false, false), 1.0, c.rate)
            || ! parseIntValue (item.fromFirstOccurrenceOf ("@", false, false), 0, c.block))
        {
            error = "bad rate change '" + item + "' (want RATE@BLOCK)";
            return false;
        }

        list.push_back (c);
    }

    return true;
}

bool parseHostOptions (const juce::StringArray& args, HostOptions& o, juce::String& error)
{
    o.plugin = defaultPlugin();

    for (int i = 0; i < args.size(); ++i)
    {
        const auto arg = args[i];
        const bool hasValue = i + 1 < args.size();
        const auto value = hasValue ? args[i + 1] : juce::String();

        auto needValue = [&]
        {
            if (! hasValue)
                error = arg + " needs a value";

            return hasValue;
        };

        auto fileValue = [&] (juce::File& f)
        {
            if (! needValue())
                return false;

            f = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            ++i;
            return true;
        };

        auto intValue = [&] (int& v, int minValue)
        {
            if (! needValue())
                return false;

            if (! parseIntValue (value, minValue, v))
            {
                error = arg + ": bad number '" + value + "'";
                return false;
            }

            ++i;
            return true;
        };

        auto doubleValue = [&] (double& v, double minValue)
        {
            if (! needValue())
                return false;

            if (! parseDoubleValue (value, minValue, v))
            {
                error = arg + ": bad number '" + value + "'";
                return false;
            }

            ++i;
            return true;
        };

        // One of two words: `on` sets the flag, `off` clears it.
        auto switchValue = [&] (bool& flag, const char* on, const char* off)
        {
            if (! needValue())
                return false;

            if (value != on && value != off)
            {
                error = arg + ": want " + on + " or " + off + ", got '" + value + "'";
                return false;
            }

            flag = value == on;
            ++i;
            return true;
        };

        bool ok = true;

        if (arg == "--help" || arg == "-h")     o.help = true;
        else if (arg == "--plugin")             ok = fileValue (o.plugin);
        else if (arg == "--scan")               o.scan = true;
        else if (arg == "--layouts")            o.layouts = true;
        else if (arg == "--rate")               ok = doubleValue (o.rate, 1.0);
        else if (arg == "--block")              ok = intValue (o.block, 1);
        else if (arg == "--blocks")             ok = intValue (o.blocks, 0);
        else if (arg == "--seconds")            ok = doubleValue (o.seconds, 0.0);
        else if (arg == "--fast")               o.fast = true;
        else if (arg == "--offline")            o.fast = o.offline = true;
        else if (arg == "--block-sizes")
        {
            ok = needValue();

            for (auto t : juce::StringArray::fromTokens (value, ",", ""))
            {
                int n = 0;

                if (! ok || ! parseIntValue (t, 0, n))
                {
                    error = "--block-sizes: bad size '" + t + "'";
                    ok = false;
                    break;
                }

                o.blockSizes.push_back (n);
            }

            ++i;
        }
        else if (arg == "--reprepare")          { ok = needValue() && parsePrepareList (value, o.reprepare, error); ++i; }
        else if (arg == "--change-rate")        { ok = needValue() && parseRateChangeList (value, o.rateChanges, error); ++i; }
        else if (arg == "--midi")               { ok = needValue() && parseNoteList (value, o.notes, error); ++i; }
        else if (arg == "--wait-ready")         ok = doubleValue (o.waitReadySeconds, 0.0);
        else if (arg == "--wait-engine")        { ok = doubleValue (o.waitReadySeconds, 0.0); o.waitEngineOnly = true; }
        else if (arg == "--out")                ok = fileValue (o.out);
        else if (arg == "--state-xml")          ok = fileValue (o.stateXml);
        else if (arg == "--load-state")         ok = fileValue (o.loadState);
        else if (arg == "--save-state")         ok = fileValue (o.saveState);
        else if (arg == "--print-state")        o.printState = true;
        else if (arg == "--state-thread")       o.stateThread = true;
        else if (arg == "--editor")             o.editor = true;
        else if (arg == "--editor-cycles")      ok = intValue (o.editorCycles, 0);
        else if (arg == "--snapshot")           ok = fileValue (o.snapshot);
        else if (arg == "--close-window")
        {
            ok = needValue();
            HostWindowClose c;
            c.title = value.upToLastOccurrenceOf ("@", false, false);

            if (ok && (! value.contains ("@") || c.title.isEmpty()
                       || ! parseIntValue (value.fromLastOccurrenceOf ("@", false, false), 0, c.block)))
            {
                error = "--close-window: want TITLE@BLOCK, got '" + value + "'";
                ok = false;
            }

            o.closeWindows.push_back (c);
            ++i;
        }
        else if (arg == "--print-session")      o.printSession = true;
        else if (arg == "--status-every")       ok = intValue (o.statusEvery, 0);
        else if (arg == "--instances")          ok = intValue (o.instances, 1);
        else if (arg == "--repeat")             ok = intValue (o.repeat, 1);
        else if (arg == "--clap-events")        ok = switchValue (o.clapMidiEvents, "midi", "note");
        else if (arg == "--clap-host-extensions") ok = switchValue (o.clapHostExtensions, "all", "none");
        else if (arg == "--clap-probe")         o.clapProbe = true;
        else if (arg == "--clap-strict")        o.clapStrict = true;
        else
        {
            error = "unknown option '" + arg + "' (see --help)";
            ok = false;
        }

        if (! ok)
            return false;
    }

    // VST3 and CLAP forbid blocks above the prepared maximum (JUCE's VST3 client would
    // write past its scratch buffer), so the list stays within --block.
    for (auto size : o.blockSizes)
    {
        if (size > o.block)
        {
            error = "--block-sizes: " + juce::String (size) + " is above --block " + juce::String (o.block)
                  + " (a VST3 host must not pass blocks above the prepared maximum)";
            return false;
        }
    }

    if (! o.blockSizes.empty() && std::all_of (o.blockSizes.begin(), o.blockSizes.end(), [] (int n) { return n == 0; }))
    {
        error = "--block-sizes: at least one size must be above 0";
        return false;
    }

    if (o.out != juce::File() && (o.seconds * o.rate > 1.0e9 || (double) o.blocks * o.block > 1.0e9))
    {
        error = "the run is too long to record with --out";
        return false;
    }

    if (o.stateXml != juce::File() && o.loadState != juce::File())
    {
        error = "--state-xml and --load-state exclude each other";
        return false;
    }

    return true;
}

juce::String hostUsage()
{
    return juce::String (
R"(MarovaneHost: loads the Marovane2 plug-in, VST3 or CLAP, the way a DAW does.

Usage: MarovaneHost [options]

Plug-in
  --plugin PATH        the VST3 bundle or the .clap file (default: the Marovane2.vst3
                       of the build tree this host stands in, found from the host's
                       own location)
  --scan               print the plug-in's description and VST3 classes (or its CLAP
                       entry, descriptor, ports and extensions), then exit
  --layouts            print which main output layouts the plug-in accepts, then exit
                       (LAYOUT mono=0|1 stereo=0|1 5.1=0|1)

Processing (an audio thread, paced at real time unless --fast or --offline)
  --rate HZ            sample rate for prepareToPlay (default 48000)
  --block N            block size for prepareToPlay (default 512)
  --blocks N           blocks to process (default 0)
  --seconds S          process S seconds instead of --blocks
  --fast               do not pace the blocks at real time (still flagged real-time)
  --offline            render as a DAW's export does: blocks as fast as the plug-in
                       takes them, flagged non-realtime (VST3 kOffline; CLAP's render
                       extension set to offline)
  --block-sizes LIST   sizes used in turn for the blocks, e.g. 1024,1,333,1023; each at
                       most --block (VST3 forbids blocks above the prepared maximum)
  --reprepare LIST     after the run, release and prepare again at each RATE:BLOCK,
                       processing --blocks blocks each; prints PREPARED lines
  --change-rate LIST   at each counted block RATE@BLOCK (e.g. 96000@150), stop the
                       audio, release and prepare again at RATE (same block size) on the
                       message thread, then go on; prints RATE lines
  --midi LIST          note-ons NOTE@BLOCK, comma separated, velocity 100 on channel 1
                       unless given as NOTE@BLOCK:chN and/or :vV (e.g. 15@0,16@400:ch16)
  --wait-ready S       before block 0, process uncounted blocks until every instance's
                       engine is ready (engineReady set and, after a restored state,
                       the engine has answered its load); at most S seconds, else exit 3
  --wait-engine S      like --wait-ready, but only until engineReady is set: block 0
                       comes right after it, while a restored track may still load
  --out FILE.wav       write the output (32-bit float WAV); with --instances N the
                       files are FILE-0.wav .. FILE-<N-1>.wav

State
  --state-xml FILE     restore a plain XML state (e.g. a LumerockState document)
  --load-state FILE    restore a binary state block (JUCE's XML wrapper)
  --save-state FILE    save the plug-in's state block at the end
  --print-state        print the saved state's XML at the end (STATE <xml>)
  --state-thread       make the restore and the save from a background thread

Editor (needs a display)
  --editor             open the editor in a window for the whole run
  --editor-cycles N    open and close the editor N times while the blocks run
  --snapshot FILE.png  open the editor at its default size and save a picture of it
  --close-window TITLE@BLOCK
                       at that counted block, ask the window titled TITLE (e.g. the
                       engine's "Marovane2 Video Output") to close, as a window
                       manager's close button does; prints CLOSED found=0|1 ...

Session file
  --print-session      print the session header at the end (SESSIONINFO key=value ...)
  --status-every N     print a STATUS line every N counted blocks
                       (and every second while waiting for the engine)

Stress
  --instances N        N plug-in instances side by side, each with its own session
  --repeat N           instantiate, run and destroy N times in one process

CLAP (with a .clap plug-in)
  --clap-events note|midi
                       note-ons and note-offs as CLAP note events (default) or as
                       raw MIDI events
  --clap-host-extensions all|none
                       offer the plug-in the host's extensions (timer and fd support,
                       gui, log, thread check; default all) or none, as a plain scanner
  --clap-strict        end the run (exit 6) when the plug-in registers a timer or fd
                       before init() has returned and its timer and fd support were
                       read, as strict hosts do
  --clap-probe         make the calls a misbehaving host makes and print what the
                       plug-in answered (PROBE name=value), then exit

Output lines (stdout; errors go to stderr as "MarovaneHost: ..."):
  SCAN key=value, FACTORY ..., CLASS cid=.. category=".." name=".." (--scan)
  CLAPENTRY ..., CLAPDESC ..., CLAPPORTS ..., CLAPEXT ... (--scan of a .clap)
  STATELOAD ok=0|1 (a CLAP state restore), PROBE name=value (--clap-probe)
  EMBED attached=0|1 hostWindowChildren=N (a CLAP editor's window in the host's, --snapshot)
  GUISIZE size=WxH canResize=.. hints=.. adjustSmall=.. adjustLarge=.. setSize=.. ...
                       the CLAP gui extension's sizes and limits (--snapshot)
  CLAPLOOP timers=.. timerCalls=.. fds=.. fdCalls=.. (a CLAP run offering extensions)
  CLAPAUDIO counted=1 processCalls=.. heapCalls=.. lockCalls=..
                       what the plug-in's process calls allocated, freed and locked
  LAYOUT mono=.. stereo=.. 5.1=.. inputBuses=.. outputBuses=.. ... (--layouts)
  SESSION <path>                  one per instance, once its session file is known
  READY after=<blocks>            the engines became ready (--wait-ready)
  STATUS inst=.. block=.. ready=.. playing=.. ended=.. visible=.. pos=.. dur=..
         loadId=.. loadOk=.. ehb=.. phb=..
  EDITOR cycles=N, SNAPSHOT <file> width=.. height=.. uniform=0|1, CLOSED found=.. block=..
  RATE block=.. rate=.. hostSampleRate=..   (--change-rate)
  PREPARED inst=.. rate=.. block=.. hostSampleRate=.. hostBlockSize=.. peak=..
  STATE <xml>, SESSIONINFO inst=.. blocks=.. <field>=<value> ..., WROTE <file> frames=..
  DIRTY inst=.. calls=N   the plug-in told the host N times that its state changed
                       (a VST3 setDirty, a CLAP mark_dirty)
  REPEAT <i> (--repeat), DONE (the run ended well)
Exit codes: 0 ok, 1 bad command line, 2 plug-in not found or not instantiated,
3 engine not ready in time, 4 file error, 5 editor or display error, 6 a strict
CLAP host's check failed.
)");
}
