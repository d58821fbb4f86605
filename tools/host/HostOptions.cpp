/*
 * Turns the command line into a filled HostOptions and answers how many blocks a run has and how
 * large each one is. parseHostOptions walks the arguments once, handing number, file and list
 * values to small helpers that return false on bad input and, apart from the two number parsers,
 * put a message in error. Limits that involve several options are checked after the walk, so the
 * order of the options doesn't matter to them. totalBlocks and blockSizeAt rely on those checks
 * having passed.
 */
#include "HostOptions.h"

#include <algorithm>
#include <cmath>

#ifndef MAROVANE_DEFAULT_BUNDLE_FROM_HOST
 // Fallback for builds that define no path: the bundle is then looked for beside the executable.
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
    // A negative seconds means no length in time was asked for, so the plain block count applies;
    // 0 seconds gives no blocks.
    if (seconds < 0.0)
        return blocks;

    const auto frames = seconds * rate;

    // One second at 48000 with blocks of 512 is 93.75 blocks, rounded up to 94 so that the end
    // isn't cut off.
    if (blockSizes.empty())
        return (int) std::ceil (frames / (double) block);

    // Walk the size list until the frames are covered.
    double covered = 0.0;
    // Counts the blocks, including those of size 0, which add no frames. With sizes 512,256 and
    // 48000 frames, 124 blocks cover 47616 and block 125 brings it to 48128. At least one size
    // must be above 0 or the loop would not end.
    int n = 0;

    while (covered < frames)
        covered += blockSizeAt (n++);

    return n;
}

int HostOptions::blockSizeAt (int index) const
{
    if (blockSizes.empty())
        return block;

    // The list repeats: with sizes 512,256 index 5 gives 5 % 2 = 1, so 256. The index must not be
    // negative, as the cast would turn it into a huge number.
    return blockSizes[(size_t) index % blockSizes.size()];
}

// The characters are checked first because getIntValue reads text such as "abc" as 0 and reports
// no error. result is written before the range check, so after a false return it may hold the
// rejected number.
static bool parseIntValue (const juce::String& text, int minValue, int& result)
{
    const auto t = text.trim();

    if (t.isEmpty() || ! t.containsOnly ("-0123456789"))
        return false;

    result = t.getIntValue();
    return result >= minValue;
}

// Works like parseIntValue, but lets through a plus sign, a decimal point and an exponent, so
// 4.8e4 reads as 48000. Words such as nan or inf fail the character test.
static bool parseDoubleValue (const juce::String& text, double minValue, double& result)
{
    const auto t = text.trim();

    if (t.isEmpty() || ! t.containsOnly ("-+.0123456789eE"))
        return false;

    result = t.getDoubleValue();
    return result >= minValue;
}

// Appends to notes, so several --midi options add up, and items before a bad one are already in
// the list when false comes back. "15@9:ch16:v0" splits at the colons: the head gives note 15 at
// block 9, then come channel 16 and velocity 0.
bool parseNoteList (const juce::String& text, std::vector<HostNoteOn>& notes, juce::String& error)
{
    for (auto item : juce::StringArray::fromTokens (text, ",", ""))
    {
        item = item.trim();

        // Blank items, as between two commas, are skipped, so an empty text yields no notes and
        // still succeeds.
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

        // Modifiers may come in either order, and a repeated one overrides the earlier. A value
        // out of range, such as ch17 or v128, matches neither test and falls through to the error.
        // Without modifiers the defaults of HostNoteOn stay: channel 1, velocity 100.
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

// Reads "44100:256" as rate 44100 and block 256; 0 is accepted for both. Unlike in parseNoteList,
// a blank item is an error, since it has no colon.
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

// "96000@200" gives rate 96000 and block 200. The rate must be at least 1, where parsePrepareList
// lets 0 through. Entries keep the order in which they were typed and are not sorted by block.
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

// Stops at the first problem with error set and o partly filled, so o should be used only after a
// true return. Repeating an option overrides its earlier value, while list options add to theirs.
// --help doesn't end the walk: a bad argument after it still fails.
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

        // The ++i in this and the other value lambdas makes the loop step over the value, which
        // would otherwise be read as an option itself. A relative path resolves against the
        // working directory; an absolute one is taken as it is.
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

        // --offline also switches on fast. --wait-engine shares waitReadySeconds with
        // --wait-ready, so the later of the two sets the time, while waitEngineOnly stays on once
        // set.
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

            // With no value the text is empty and yields no tokens, so the message from needValue
            // stays. Size 0 passes here, as a list may mix empty blocks with real ones.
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
            // The last @ splits the value, so a title may contain one: "a@b@10" is title "a@b" at
            // block 10.
            c.title = value.upToLastOccurrenceOf ("@", false, false);

            // The test for @ is needed: without one both JUCE calls return the whole text, and "5"
            // would pass as title "5" at block 5.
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
        // Tested after the walk because --block may come later than --block-sizes.
        if (size > o.block)
        {
            error = "--block-sizes: " + juce::String (size) + " is above --block " + juce::String (o.block)
                  + " (a VST3 host must not pass blocks above the prepared maximum)";
            return false;
        }
    }

    // all_of is true for an empty list, hence the test for empty first. A list of zeros would keep
    // totalBlocks looping whenever seconds is above 0.
    if (! o.blockSizes.empty() && std::all_of (o.blockSizes.begin(), o.blockSizes.end(), [] (int n) { return n == 0; }))
    {
        error = "--block-sizes: at least one size must be above 0";
        return false;
    }

    // A default File means the option wasn't given. The cast makes the product a double, since two
    // ints could overflow: 5000000 blocks of 512 are 2.56e9 frames, more than an int holds.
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
