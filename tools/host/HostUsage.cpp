// The command line as --help prints it.

#include "HostOptions.h"

// Has to be kept in step with the code that prints what it lists. The STATUS keys come from
// HostSessionView::statusFields(), the SESSIONINFO fields from infoFields(), and the CLAPENTRY,
// CLAPDESC, CLAPPORTS and CLAPEXT lines from ClapHosting::describe(). Exit code 6 is the one that
// Connection::checkRegistration() ends the process with. The difference between --wait-ready and
// --wait-engine is the engineOnly argument of HostedInstance::isReady(): with it set, a restored
// state's load need not have been answered. A key or code renamed in one place must be renamed
// here too.
juce::String hostUsage()
{
    // A raw string literal: line breaks, indentation and quotes are printed just as they stand,
    // with no escapes. The text starts on the same line as the opening delimiter, since a break
    // there would print an empty first line. The first closing parenthesis directly followed by a
    // double quote ends the literal, so the text itself must not hold that pair. main() prints it
    // with fputs(), which adds no newline, so the break before the closing delimiter is what ends
    // the last line. Keep the text ASCII, as juce::String expects of a plain char pointer.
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
