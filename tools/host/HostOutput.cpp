/*
 * Prints the host's results to stdout and its errors to stderr, saves the editor's picture and the
 * recording, and keeps the message loop turning while the caller waits. Results go through emit as
 * lines that begin with a keyword such as SCAN or LAYOUT. When a picture or recording can't be
 * made, fail prints the reason and the function returns false, leaving the next step to the
 * caller. dispatchFor and runOffMessageThread must be called on the message thread.
 */
#include "HostOutput.h"

#include "HostedInstance.h"
#include "platform/Platform.h"
#include "vst3/Vst3Hosting.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstdio>
#include <thread>

// Text and line break go out in one call, so output from another thread can't land between them,
// and the flush lets a reader on a pipe see the line at once.
void emit (const juce::String& line)
{
    std::fputs ((line + "\n").toRawUTF8(), stdout);
    std::fflush (stdout);
}

void fail (const juce::String& message)
{
    std::fputs (("MarovaneHost: " + message + "\n").toRawUTF8(), stderr);
    std::fflush (stderr);
}

// Runs `work` on a background thread while the message loop keeps running here.
void runOffMessageThread (std::function<void()> work)
{
    // The thread holds references to work and done in this stack frame, so the function must not
    // return before it ends. Dispatching matters when work waits for something the message thread
    // has to do: a plain join would then block both.
    std::atomic<bool> done { false };
    std::thread t ([&] { work(); done = true; });

    while (! done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    // done is set just before the thread ends, so it may still be running here; destroying a
    // std::thread that hasn't been joined would end the process.
    t.join();
}

void dispatchFor (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

//==============================================================================
void printScan (const HostOptions& options, const juce::PluginDescription& description, const ClapHosting::Settings& clapSettings)
{
    const auto& d = description;
    emit ("SCAN name=" + d.name);
    emit ("SCAN descriptiveName=" + d.descriptiveName);
    emit ("SCAN vendor=" + d.manufacturerName);
    emit ("SCAN version=" + d.version);
    emit ("SCAN category=" + d.category);
    emit ("SCAN isInstrument=" + juce::String (d.isInstrument ? 1 : 0));
    emit ("SCAN format=" + d.pluginFormatName);
    emit ("SCAN uid=" + juce::String::toHexString (d.uniqueId));
    emit ("SCAN deprecatedUid=" + juce::String::toHexString (d.deprecatedUid));
    emit ("SCAN identifier=" + d.createIdentifierString());
    emit ("SCAN numInputChannels=" + juce::String (d.numInputChannels));
    emit ("SCAN numOutputChannels=" + juce::String (d.numOutputChannels));
    emit ("SCAN file=" + d.fileOrIdentifier);

    juce::StringArray lines;

    if (! options.isClap())
    {
        lines = describeVst3Classes (options.plugin);
    }
    else
    {
        juce::String error;

        // A failed describe becomes a line of the scan instead of a call to fail, so the scan
        // still completes.
        if (! ClapHosting::describe (options.plugin, clapSettings, lines, error))
            lines.add ("CLAPENTRY error=" + error.quoted());
    }

    for (const auto& line : lines)
        emit (line);
}

void printLayouts (juce::AudioPluginInstance& plugin)
{
    // Asks about a copy of the current layout with only the first output bus replaced, so the
    // plug-in's own layout stays as it is. Without an output bus the answer is 0 for each set.
    auto accepts = [&plugin] (const juce::AudioChannelSet& set)
    {
        auto layout = plugin.getBusesLayout();

        if (layout.outputBuses.isEmpty())
            return false;

        layout.outputBuses.getReference (0) = set;
        return plugin.checkBusesLayoutSupported (layout);
    };

    // Spaces in the bus name become underscores so that the line still splits at spaces into
    // key=value pairs. The name is read only when an output bus exists.
    emit ("LAYOUT mono=" + juce::String (accepts (juce::AudioChannelSet::mono()) ? 1 : 0)
          + " stereo=" + juce::String (accepts (juce::AudioChannelSet::stereo()) ? 1 : 0)
          + " 5.1=" + juce::String (accepts (juce::AudioChannelSet::create5point1()) ? 1 : 0)
          + " inputBuses=" + juce::String (plugin.getBusCount (true))
          + " outputBuses=" + juce::String (plugin.getBusCount (false))
          + " outputBusName=" + (plugin.getBusCount (false) > 0 ? plugin.getBus (false, 0)->getName().replaceCharacter (' ', '_') : juce::String ("none"))
          + " acceptsMidi=" + juce::String (plugin.acceptsMidi() ? 1 : 0)
          + " producesMidi=" + juce::String (plugin.producesMidi() ? 1 : 0));
}

//==============================================================================
namespace
{
// Invalid images never match, so the first capture can't agree with the empty picture before it.
bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

// Looks at every third pixel both ways (x = 0, 3, 6, 9 in a width of 10), so detail between these
// points goes unseen.
bool isUniform (const juce::Image& image)
{
    const auto first = image.getPixelAt (0, 0);

    for (int y = 0; y < image.getHeight(); y += 3)
        for (int x = 0; x < image.getWidth(); x += 3)
            if (image.getPixelAt (x, y) != first)
                return false;

    return true;
}
} // namespace

bool takeSnapshot (const HostOptions& options, HostedInstance& inst)
{
    if (! inst.openEditor())
    {
        fail ("the plug-in has no editor");
        return false;
    }

    juce::Image picture;
    // An id of 0 skips the X11 capture and leads straight to the component's own rendering below.
    const auto windowId = inst.window->getWindowId();

    // Let the window appear, then keep raising it above the others (the engine's video
    // window is always on top and comes to the front when the engine connects) until
    // two pictures in a row agree.
    dispatchFor (300);

    if (windowId != 0)
        beginX11WindowCapture (windowId);

    juce::Image previous;

    // A match ends the loop only from the fifth capture on, about a second in; after 40 captures,
    // about 8 seconds, it gives up and the last one is used as it is. A uniform picture doesn't
    // count, as the window may not have been painted yet.
    for (int attempt = 0; attempt < 40 && windowId != 0; ++attempt)
    {
        raiseX11Window (windowId);
        dispatchFor (200);
        picture = captureX11Window (windowId);

        if (attempt >= 4 && picture.isValid() && ! isUniform (picture) && sameImage (picture, previous))
            break;

        previous = picture;
    }

    endX11WindowCapture();

    if (! picture.isValid())
        picture = inst.window->createComponentSnapshot (inst.window->getLocalBounds());

    // FileOutputStream appends to an existing file, so an old picture has to go first.
    options.snapshot.deleteFile();
    juce::FileOutputStream out (options.snapshot);
    juce::PNGImageFormat png;

    if (! out.openedOk() || ! png.writeImageToStream (picture, out))
    {
        fail ("cannot write " + options.snapshot.getFullPathName());
        return false;
    }

    emit ("SNAPSHOT " + options.snapshot.getFullPathName() + " width=" + juce::String (picture.getWidth())
          + " height=" + juce::String (picture.getHeight()) + " uniform=" + juce::String (isUniform (picture) ? 1 : 0));

    if (options.isClap())
    {
        emit ("EMBED " + ClapHosting::embeddingInfo (*inst.plugin));
        emit ("GUISIZE " + ClapHosting::editorSizes (*inst.plugin));
    }

    return true;
}

bool writeOutput (const HostOptions& options, int index, HostedInstance& inst)
{
    auto file = options.out;

    // With several instances each needs its own file: take.wav becomes take-1.wav for index 1.
    if (options.instances > 1)
        file = file.getSiblingFile (file.getFileNameWithoutExtension() + "-" + juce::String (index) + file.getFileExtension());

    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (! stream->openedOk())
    {
        fail ("cannot write " + file.getFullPathName());
        return false;
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), options.rate, 2, 32, {}, 0));

    if (writer == nullptr)
    {
        fail ("cannot write WAV " + file.getFullPathName());
        return false;
    }

    // The writer owns the stream once it has been created, so the unique_ptr must let go or the
    // stream would be deleted twice. When creation fails the unique_ptr still owns it, which is
    // why the release comes after the null check.
    stream.release();
    writer->writeFromAudioSampleBuffer (inst.recorded, 0, inst.recordedFrames);
    emit ("WROTE " + file.getFullPathName() + " frames=" + juce::String (inst.recordedFrames));
    return true;
}
