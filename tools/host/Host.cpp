// MarovaneHost: a console plug-in host, VST3 through JUCE's own hosting code and CLAP
// through a host of our own (clap/). It loads Marovane2 as a DAW does:
// scans it, instantiates it, prepares it, runs blocks with MIDI on an audio thread while
// the message loop runs, records the output, saves and restores state and opens the
// editor. See hostUsage() for the command line.

#include "clap/ClapHosting.h"
#include "HostOptions.h"
#include "platform/Platform.h"
#include "HostSession.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
enum ExitCode
{
    exitOk = 0,
    exitUsage = 1,
    exitPlugin = 2,
    exitNotReady = 3,
    exitFile = 4,
    exitDisplay = 5
};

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
    std::atomic<bool> done { false };
    std::thread t ([&] { work(); done = true; });

    while (! done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    t.join();
}

void dispatchFor (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

//==============================================================================
// The plug-in's own state block travels inside the VST3 component state that JUCE's
// host stores as "VST3PluginState"; these two convert between the two forms.
juce::MemoryBlock wrapForHost (const juce::MemoryBlock& pluginState)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (pluginState.toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (state, result);
    return result;
}

juce::MemoryBlock unwrapFromHost (const juce::MemoryBlock& hostState)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

    if (xml == nullptr)
        return {};

    auto* component = xml->getChildByName ("IComponent");

    if (component == nullptr)
        return {};

    juce::MemoryBlock block;

    if (! block.fromBase64Encoding (component->getAllSubText()))
        return {};

    // JUCE's VST3 client appends its private data: int64 0, data, int64 size, identifier.
    const juce::String identifier ("JUCEPrivateData");
    const auto idSize = (size_t) identifier.length();
    auto size = block.getSize();

    if (size >= idSize + 2 * sizeof (juce::uint64))
    {
        const auto* bytes = static_cast<const char*> (block.getData());

        if (juce::String (juce::CharPointer_UTF8 (bytes + size - idSize), juce::CharPointer_UTF8 (bytes + size)) == identifier)
        {
            juce::uint64 privateSize = 0;
            std::memcpy (&privateSize, bytes + size - idSize - sizeof (juce::uint64), sizeof (privateSize));

            if (privateSize + idSize + 2 * sizeof (juce::uint64) <= size)
                size -= (size_t) privateSize + idSize + 2 * sizeof (juce::uint64);
        }
    }

    block.setSize (size);
    return block;
}

//==============================================================================
class EditorWindow : public juce::DocumentWindow
{
public:
    explicit EditorWindow (juce::AudioProcessorEditor* editorIn)
        : juce::DocumentWindow ("Marovane2", juce::Colours::black, 0, true)
    {
        setUsingNativeTitleBar (true);
        setContentNonOwned (editorIn, true);
        setTopLeftPosition (40, 40);
        setVisible (true);
    }

    unsigned long getWindowId() const
    {
        auto* peer = getPeer();
        return peer != nullptr ? (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle() : 0ul;
    }

    ~EditorWindow() override
    {
        clearContentComponent();
    }

    void closeButtonPressed() override {}
};

//==============================================================================
// Counts the plug-in's word that what its saved state holds has changed.
struct DirtyCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            ++calls;
    }

    int calls = 0;
};

struct HostedInstance
{
    ~HostedInstance()
    {
        if (plugin != nullptr)
            plugin->removeListener (&dirty);
    }

    DirtyCounter dirty;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    HostSessionView session;
    bool stateRestored = false;

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<EditorWindow> window;

    juce::AudioBuffer<float> recorded;
    int recordedFrames = 0;

    bool isReady (bool engineOnly) const
    {
        return session.isEngineReady() && (engineOnly || ! stateRestored || session.lastLoadId() != 0);
    }

    bool openEditor()
    {
        if (window != nullptr)
            return true;

        editor.reset (plugin->createEditorIfNeeded());

        if (editor == nullptr)
            return false;

        window = std::make_unique<EditorWindow> (editor.get());
        return true;
    }

    void closeEditor()
    {
        window.reset();
        editor.reset();
    }
};

//==============================================================================
// The DAW's audio thread: blocks for every instance in turn, paced at real time.
class AudioRunner : public juce::Thread
{
public:
    AudioRunner (const HostOptions& o, juce::OwnedArray<HostedInstance>& list)
        : juce::Thread ("MarovaneHost audio"), options (o), instances (list) {}

    std::atomic<bool> notReady { false };
    std::atomic<int> blocksDone { 0 };
    std::atomic<int> pendingClose { -1 };   // index into --close-window, for the message thread
    std::atomic<int> pendingRateChange { -1 };   // index into --change-rate, for the message thread
    juce::WaitableEvent rateChanged;

    // Message thread: the prepare call of a pending rate change, while the audio waits.
    void applyPendingRateChange()
    {
        const auto index = pendingRateChange.load();

        if (index < 0)
            return;

        const auto& change = options.rateChanges[(size_t) index];

        for (auto* inst : instances)
        {
            inst->plugin->releaseResources();
            inst->plugin->prepareToPlay (change.rate, options.block);
        }

        emit ("RATE block=" + juce::String (change.block) + " rate=" + juce::String (change.rate) + " "
              + instances[0]->session.prepareFields());
        pendingRateChange = -1;
        rateChanged.signal();
    }

    void run() override
    {
        // --block-sizes never exceed --block, the prepared maximum.
        juce::AudioBuffer<float> buffer (2, juce::jmax (1, options.block));
        juce::MidiBuffer midi;
        midi.ensureSize (4096);

        startMs = juce::Time::getMillisecondCounterHiRes();
        msPaced = 0.0;
        currentRate = options.rate;

        if (options.waitReadySeconds >= 0.0 && ! waitForEngines (buffer, midi))
        {
            notReady = true;
            return;
        }

        const int total = options.totalBlocks();

        for (int b = 0; b < total && ! threadShouldExit(); ++b)
        {
            // A DAW changes its rate with the audio stopped: the prepare call runs on the
            // message thread while this thread waits.
            for (size_t c = 0; c < options.rateChanges.size(); ++c)
            {
                if (options.rateChanges[c].block == b)
                {
                    rateChanged.reset();
                    pendingRateChange = (int) c;
                    while (! rateChanged.wait (100))
                        if (threadShouldExit())
                            return;

                    currentRate = options.rateChanges[c].rate;
                }
            }

            const int n = options.blockSizeAt (b);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);

            for (int i = 0; i < instances.size(); ++i)
            {
                auto& inst = *instances[i];
                midi.clear();

                for (const auto& note : options.notes)
                    if (note.block == b)
                        midi.addEvent (juce::MidiMessage::noteOn (note.channel, note.note, (juce::uint8) note.velocity), 0);

                block.clear();
                inst.plugin->processBlock (block, midi);

                if (inst.recorded.getNumSamples() >= inst.recordedFrames + n)
                {
                    for (int c = 0; c < 2; ++c)
                        inst.recorded.copyFrom (c, inst.recordedFrames, block, c, 0, n);

                    inst.recordedFrames += n;
                }

                if (options.statusEvery > 0 && b % options.statusEvery == 0)
                    emit ("STATUS inst=" + juce::String (i) + " block=" + juce::String (b) + " " + inst.session.statusFields());
            }

            blocksDone = b + 1;

            for (size_t c = 0; c < options.closeWindows.size(); ++c)
                if (options.closeWindows[c].block == b)
                    pendingClose = (int) c;

            if (! options.fast)
                pace (n);
        }
    }

private:
    bool allReady() const
    {
        for (auto* inst : instances)
            if (! inst->isReady (options.waitEngineOnly))
                return false;

        return true;
    }

    bool waitForEngines (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + options.waitReadySeconds * 1000.0;
        auto nextStatus = juce::Time::getMillisecondCounterHiRes() + 1000.0;
        int waited = 0;
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, options.block);

        while (! threadShouldExit())
        {
            if (allReady())
            {
                emit ("READY after=" + juce::String (waited));
                return true;
            }

            const auto now = juce::Time::getMillisecondCounterHiRes();

            if (now > deadline)
                return false;

            for (auto* inst : instances)
            {
                midi.clear();
                block.clear();
                inst->plugin->processBlock (block, midi);
            }

            if (options.statusEvery > 0 && now >= nextStatus)
            {
                nextStatus = now + 1000.0;

                for (int i = 0; i < instances.size(); ++i)
                    emit ("STATUS inst=" + juce::String (i) + " block=waiting " + instances[i]->session.statusFields());
            }

            ++waited;
            pace (options.block);
        }

        return false;
    }

    void pace (int frames)
    {
        msPaced += frames * 1000.0 / currentRate;
        const auto due = startMs + msPaced;
        const auto wait = due - juce::Time::getMillisecondCounterHiRes();

        if (wait >= 1.0)
            juce::Thread::sleep ((int) wait);
    }

    const HostOptions& options;
    juce::OwnedArray<HostedInstance>& instances;
    double startMs = 0.0, msPaced = 0.0, currentRate = 48000.0;
};

//==============================================================================
class Host
{
public:
    explicit Host (const HostOptions& o) : options (o)
    {
        formats.addFormat (new juce::VST3PluginFormat());
    }

    int run()
    {
        if (! options.plugin.exists())
        {
            fail ("plug-in not found: " + options.plugin.getFullPathName());
            return exitPlugin;
        }

        if (options.isClap())
        {
            if (options.clapProbe)
            {
                for (const auto& line : ClapHosting::probe (options.plugin))
                    emit (line);

                return exitOk;
            }

            juce::String error;
            auto instance = ClapHosting::createInstance (options.plugin, clapSettings(), error);

            if (instance == nullptr)
            {
                fail ("no CLAP plug-in found in " + options.plugin.getFullPathName() + ": " + error);
                return exitPlugin;
            }

            description = instance->getPluginDescription();
        }
        else
        {
            juce::OwnedArray<juce::PluginDescription> types;
            juce::VST3PluginFormat vst3;
            vst3.findAllTypesForFile (types, options.plugin.getFullPathName());

            if (types.isEmpty())
            {
                fail ("no VST3 plug-in found in " + options.plugin.getFullPathName());
                return exitPlugin;
            }

            description = *types[0];
        }

        if (options.scan)
        {
            printScan();
            return exitOk;
        }

        if (options.needsDisplay() && juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        {
            fail ("the editor needs a display (DISPLAY is not set; try xvfb-run -a)");
            return exitDisplay;
        }

        int result = exitOk;

        for (int r = 0; r < options.repeat && result == exitOk; ++r)
        {
            if (options.repeat > 1)
                emit ("REPEAT " + juce::String (r));

            result = runOnce();
        }

        if (result == exitOk)
            emit ("DONE");

        return result;
    }

private:
    void printScan()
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

            if (! ClapHosting::describe (options.plugin, clapSettings(), lines, error))
                lines.add ("CLAPENTRY error=" + error.quoted());
        }

        for (const auto& line : lines)
            emit (line);
    }

    ClapHosting::Settings clapSettings() const
    {
        ClapHosting::Settings s;
        s.midiEvents = options.clapMidiEvents;
        s.offerExtensions = options.clapHostExtensions;
        s.strict = options.clapStrict;
        return s;
    }

    int createInstances (juce::OwnedArray<HostedInstance>& list)
    {
        for (int i = 0; i < options.instances; ++i)
        {
            const auto before = HostSessionView::listSessionFiles();
            juce::String error;
            auto plugin = options.isClap() ? ClapHosting::createInstance (options.plugin, clapSettings(), error)
                                           : formats.createPluginInstance (description, options.rate, options.block, error);

            if (plugin == nullptr)
            {
                fail ("could not instantiate " + description.name + ": " + error);
                return exitPlugin;
            }

            auto* inst = list.add (new HostedInstance());
            inst->plugin = std::move (plugin);
            inst->plugin->addListener (&inst->dirty);

            const auto sessionFile = HostSessionView::findNewSession (before, HostSessionView::listSessionFiles());

            if (sessionFile != juce::File() && inst->session.open (sessionFile))
                emit ("SESSION " + sessionFile.getFullPathName());
            else
                fail ("no session file appeared for instance " + juce::String (i));
        }

        return exitOk;
    }

    void printLayouts (juce::AudioPluginInstance& plugin)
    {
        auto accepts = [&plugin] (const juce::AudioChannelSet& set)
        {
            auto layout = plugin.getBusesLayout();

            if (layout.outputBuses.isEmpty())
                return false;

            layout.outputBuses.getReference (0) = set;
            return plugin.checkBusesLayoutSupported (layout);
        };

        emit ("LAYOUT mono=" + juce::String (accepts (juce::AudioChannelSet::mono()) ? 1 : 0)
              + " stereo=" + juce::String (accepts (juce::AudioChannelSet::stereo()) ? 1 : 0)
              + " 5.1=" + juce::String (accepts (juce::AudioChannelSet::create5point1()) ? 1 : 0)
              + " inputBuses=" + juce::String (plugin.getBusCount (true))
              + " outputBuses=" + juce::String (plugin.getBusCount (false))
              + " outputBusName=" + (plugin.getBusCount (false) > 0 ? plugin.getBus (false, 0)->getName().replaceCharacter (' ', '_') : juce::String ("none"))
              + " acceptsMidi=" + juce::String (plugin.acceptsMidi() ? 1 : 0)
              + " producesMidi=" + juce::String (plugin.producesMidi() ? 1 : 0));
    }

    bool readStateToRestore (juce::MemoryBlock& pluginState)
    {
        if (options.stateXml != juce::File())
        {
            auto xml = juce::parseXML (options.stateXml);

            if (xml == nullptr)
            {
                fail ("cannot read XML from " + options.stateXml.getFullPathName());
                return false;
            }

            juce::AudioProcessor::copyXmlToBinary (*xml, pluginState);
            return true;
        }

        if (options.loadState != juce::File())
        {
            if (! options.loadState.loadFileAsData (pluginState))
            {
                fail ("cannot read " + options.loadState.getFullPathName());
                return false;
            }
        }

        return true;
    }

    void restoreState (juce::OwnedArray<HostedInstance>& list, const juce::MemoryBlock& pluginState)
    {
        // A CLAP plug-in's state is its own block as it stands.
        const auto hostState = options.isClap() ? pluginState : wrapForHost (pluginState);

        auto restore = [&]
        {
            for (auto* inst : list)
            {
                inst->plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
                inst->stateRestored = true;
            }
        };

        if (options.stateThread)
            runOffMessageThread (restore);
        else
            restore();

        if (options.isClap())
            for (auto* inst : list)
                emit ("STATELOAD ok=" + juce::String (ClapHosting::lastStateLoadOk (*inst->plugin) ? 1 : 0));
    }

    juce::MemoryBlock saveState (HostedInstance& inst)
    {
        juce::MemoryBlock hostState;

        auto save = [&] { inst.plugin->getStateInformation (hostState); };

        if (options.stateThread)
            runOffMessageThread (save);
        else
            save();

        return options.isClap() ? hostState : unwrapFromHost (hostState);
    }

    bool takeSnapshot (HostedInstance& inst)
    {
        if (! inst.openEditor())
        {
            fail ("the plug-in has no editor");
            return false;
        }

        juce::Image picture;
        const auto windowId = inst.window->getWindowId();

        // Let the window appear, then keep raising it above the others (the engine's video
        // window is always on top and comes to the front when the engine connects) until
        // two pictures in a row agree.
        dispatchFor (300);

        if (windowId != 0)
            beginX11WindowCapture (windowId);

        juce::Image previous;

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

    static bool sameImage (const juce::Image& a, const juce::Image& b)
    {
        if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
            return false;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }

    static bool isUniform (const juce::Image& image)
    {
        const auto first = image.getPixelAt (0, 0);

        for (int y = 0; y < image.getHeight(); y += 3)
            for (int x = 0; x < image.getWidth(); x += 3)
                if (image.getPixelAt (x, y) != first)
                    return false;

        return true;
    }

    bool writeOutput (int index, HostedInstance& inst)
    {
        auto file = options.out;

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

        stream.release();
        writer->writeFromAudioSampleBuffer (inst.recorded, 0, inst.recordedFrames);
        emit ("WROTE " + file.getFullPathName() + " frames=" + juce::String (inst.recordedFrames));
        return true;
    }

    void reprepare (HostedInstance& inst, int index)
    {
        for (const auto& p : options.reprepare)
        {
            inst.plugin->releaseResources();
            inst.plugin->prepareToPlay (p.rate, p.block);

            juce::AudioBuffer<float> buffer (2, juce::jmax (1, p.block));
            juce::MidiBuffer midi;

            for (int b = 0; b < options.blocks; ++b)
            {
                buffer.clear();
                inst.plugin->processBlock (buffer, midi);
            }

            emit ("PREPARED inst=" + juce::String (index) + " rate=" + juce::String (p.rate) + " block=" + juce::String (p.block)
                  + " " + inst.session.prepareFields() + " peak=" + juce::String (buffer.getMagnitude (0, buffer.getNumSamples())));
        }
    }

    int runOnce()
    {
        juce::OwnedArray<HostedInstance> list;
        int result = createInstances (list);

        if (result == exitOk && options.layouts)
        {
            printLayouts (*list[0]->plugin);
            return exitOk;
        }

        juce::MemoryBlock toRestore;

        if (result == exitOk && ! readStateToRestore (toRestore))
            result = exitFile;

        if (result != exitOk)
            return result;

        if (options.stateXml != juce::File() || options.loadState != juce::File())
            restoreState (list, toRestore);

        int frames = 0;

        if (options.out != juce::File())
            for (int b = 0, total = options.totalBlocks(); b < total; ++b)
                frames += options.blockSizeAt (b);

        for (auto* inst : list)
        {
            inst->plugin->setNonRealtime (options.offline);
            inst->plugin->prepareToPlay (options.rate, options.block);

            if (options.out != juce::File())
                inst->recorded.setSize (2, juce::jmax (1, frames));
        }

        if (options.editor)
        {
            for (auto* inst : list)
            {
                if (! inst->openEditor())
                {
                    fail ("the plug-in has no editor");
                    return exitDisplay;
                }
            }
        }

        AudioRunner runner (options, list);
        runner.startThread (juce::Thread::Priority::high);

        int cyclesLeft = options.editorCycles;

        while (runner.isThreadRunning())
        {
            const auto close = runner.pendingClose.exchange (-1);

            if (close >= 0)
            {
                const auto& c = options.closeWindows[(size_t) close];
                emit ("CLOSED found=" + juce::String (askX11WindowToClose (c.title) ? 1 : 0) + " block="
                      + juce::String (c.block) + " title=\"" + c.title + "\"");
            }

            runner.applyPendingRateChange();

            if (cyclesLeft > 0 && ! runner.notReady)
            {
                cycleEditors (list);
                --cyclesLeft;
            }
            else
            {
                dispatchFor (10);
            }
        }

        if (runner.notReady)
        {
            fail ("the engine did not become ready within " + juce::String (options.waitReadySeconds) + " s");
            result = exitNotReady;
        }

        for (; cyclesLeft > 0 && result == exitOk; --cyclesLeft)
            cycleEditors (list);

        if (result == exitOk && options.editorCycles > 0)
            emit ("EDITOR cycles=" + juce::String (options.editorCycles));

        if (result == exitOk && options.snapshot != juce::File() && ! takeSnapshot (*list[0]))
            result = exitDisplay;

        for (auto* inst : list)
            inst->closeEditor();

        for (int i = 0; i < list.size(); ++i)
            reprepare (*list[i], i);

        if (options.saveState != juce::File() || options.printState)
        {
            const auto saved = saveState (*list[0]);

            if (options.saveState != juce::File() && ! options.saveState.replaceWithData (saved.getData(), saved.getSize()))
            {
                fail ("cannot write " + options.saveState.getFullPathName());
                result = exitFile;
            }

            if (options.printState)
            {
                auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
                emit ("STATE " + (xml != nullptr ? xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                                 : juce::String ("none")));
            }
        }

        for (int i = 0; i < list.size(); ++i)
        {
            auto& inst = *list[i];

            if (options.printSession)
                emit ("SESSIONINFO inst=" + juce::String (i) + " blocks=" + juce::String (runner.blocksDone.load())
                      + " " + inst.session.infoFields());

            if (options.out != juce::File() && result != exitNotReady && ! writeOutput (i, inst))
                result = exitFile;
        }

        for (int i = 0; i < list.size(); ++i)
            emit ("DIRTY inst=" + juce::String (i) + " calls=" + juce::String (list[i]->dirty.calls));

        if (options.isClap() && options.clapHostExtensions)
            for (int i = 0; i < list.size(); ++i)
                emit ("CLAPLOOP inst=" + juce::String (i) + " " + ClapHosting::loopStatistics (*list[i]->plugin));

        if (options.isClap())
            emit ("CLAPAUDIO " + ClapHosting::audioThreadStatistics());

        for (auto* inst : list)
        {
            inst->plugin->releaseResources();
            inst->session.close();
        }

        list.clear();
        return result;
    }

    void cycleEditors (juce::OwnedArray<HostedInstance>& list)
    {
        for (auto* inst : list)
            inst->openEditor();

        dispatchFor (250);

        for (auto* inst : list)
            inst->closeEditor();

        dispatchFor (100);
    }

    const HostOptions& options;
    juce::AudioPluginFormatManager formats;
    juce::PluginDescription description;
};
} // namespace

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
