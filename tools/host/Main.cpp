// MarovaneHost: a console plug-in host, VST3 through JUCE's own hosting code (vst3/) and
// CLAP through a host of our own (clap/). It loads Marovane2 as a DAW does: scans it,
// instantiates it, prepares it, runs blocks with MIDI on an audio thread while the message
// loop runs, records the output, saves and restores state and opens the editor. See
// hostUsage() for the command line.

#include "Host.h"
#include "HostOptions.h"
#include "HostOutput.h"
#include "platform/Platform.h"

#include <cstdio>

int main (int argc, char* argv[])
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String (juce::CharPointer_UTF8 (argv[i])));

    HostOptions options;
    juce::String error;

    if (! parseHostOptions (args, options, error))
    {
        fail (error);
        return exitUsage;
    }

    if (options.help)
    {
        std::fputs (hostUsage().toRawUTF8(), stdout);
        return exitOk;
    }

    // The plug-in's JUCE opens the display whenever there is one, editor or not.
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
    {
        installQuietX11ErrorHandler();

        if (! options.closeWindows.empty())
            prepareX11CloseRequests();
    }

    int result = exitOk;

    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        Host host (options);
        result = host.run();
    }

    return result;
}
