/*
 * Runs the test host from start to finish: it finds the plug-in, creates the instances, restores
 * state, opens editors, plays audio and then reports and writes the results. The calling thread
 * acts as the message thread and keeps dispatching while an AudioRunner processes blocks,
 * answering its requests to close windows or change the rate. Reports that touch the plug-ins
 * directly come after the audio thread has ended. The first failure decides the exit code, and
 * DONE is printed only when every repeat succeeded.
 */
#include "Host.h"

#include "AudioRunner.h"
#include "HostOutput.h"
#include "platform/Platform.h"

int Host::run()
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
        // This instance only supplies the description and is destroyed at the end of the block,
        // before the instances to be tested are created.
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
        if (! Vst3Hosting::findPlugin (options.plugin, description))
        {
            fail ("no VST3 plug-in found in " + options.plugin.getFullPathName());
            return exitPlugin;
        }
    }

    if (options.scan)
    {
        printScan (options, description, clapSettings());
        return exitOk;
    }

    // Checked before any instance is created, so a missing display is reported with its own exit
    // code instead of failing later in the editor.
    if (options.needsDisplay() && juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        fail ("the editor needs a display (DISPLAY is not set; try xvfb-run -a)");
        return exitDisplay;
    }

    int result = exitOk;

    // Stops at the first repeat that fails, so its exit code is not replaced by that of a later
    // one.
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

ClapHosting::Settings Host::clapSettings() const
{
    ClapHosting::Settings s;
    s.midiEvents = options.clapMidiEvents;
    s.offerExtensions = options.clapHostExtensions;
    s.strict = options.clapStrict;
    return s;
}

int Host::createInstances (juce::OwnedArray<HostedInstance>& list)
{
    for (int i = 0; i < options.instances; ++i)
    {
        // The list is taken before the plug-in exists. The file that is new afterwards is this
        // instance's session, even when other sessions are already there.
        const auto before = HostSessionView::listSessionFiles();
        juce::String error;
        auto plugin = options.isClap() ? ClapHosting::createInstance (options.plugin, clapSettings(), error)
                                       : vst3.createInstance (description, options.rate, options.block, error);

        if (plugin == nullptr)
        {
            fail ("could not instantiate " + description.name + ": " + error);
            return exitPlugin;
        }

        auto* inst = list.add (new HostedInstance());
        inst->plugin = std::move (plugin);
        // Added before the state is restored and the plug-in is prepared, so the count printed at
        // the end includes notifications from those steps.
        inst->plugin->addListener (&inst->dirty);

        const auto sessionFile = HostSessionView::findNewSession (before, HostSessionView::listSessionFiles());

        // A missing session is reported but does not end the run.
        if (sessionFile != juce::File() && inst->session.open (sessionFile))
            emit ("SESSION " + sessionFile.getFullPathName());
        else
            fail ("no session file appeared for instance " + juce::String (i));
    }

    return exitOk;
}

bool Host::readStateToRestore (juce::MemoryBlock& pluginState)
{
    // The XML file takes precedence: when both options are given, the binary state is not read.
    if (options.stateXml != juce::File())
    {
        auto xml = juce::parseXML (options.stateXml);

        if (xml == nullptr)
        {
            fail ("cannot read XML from " + options.stateXml.getFullPathName());
            return false;
        }

        // Packs the XML into JUCE's binary form, the same form that getXmlFromBinary unpacks when
        // the state is printed.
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

    // Without either option the block stays empty and this still counts as success; the caller
    // checks the options before restoring.
    return true;
}

void Host::restoreState (juce::OwnedArray<HostedInstance>& list, const juce::MemoryBlock& pluginState)
{
    // A CLAP plug-in's state is its own block as it stands.
    const auto hostState = options.isClap() ? pluginState : Vst3Hosting::wrapForHost (pluginState);

    auto restore = [&]
    {
        for (auto* inst : list)
        {
            inst->plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
            inst->stateRestored = true;
        }
    };

    // The lambda refers to local variables, so it has to be finished before this method goes on.
    if (options.stateThread)
        runOffMessageThread (restore);
    else
        restore();

    if (options.isClap())
        for (auto* inst : list)
            emit ("STATELOAD ok=" + juce::String (ClapHosting::lastStateLoadOk (*inst->plugin) ? 1 : 0));
}

juce::MemoryBlock Host::saveState (HostedInstance& inst)
{
    juce::MemoryBlock hostState;

    auto save = [&] { inst.plugin->getStateInformation (hostState); };

    if (options.stateThread)
        runOffMessageThread (save);
    else
        save();

    // Undoes the host's wrapping for VST3, so a saved file holds the plug-in's own state and can
    // be wrapped again when it is loaded.
    return options.isClap() ? hostState : Vst3Hosting::unwrapFromHost (hostState);
}

void Host::reprepare (HostedInstance& inst, int index)
{
    // Prepares the plug-in again for each listed rate and block size and plays some silent blocks.
    // Without the option the loop does nothing.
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

        // The buffer is cleared before each block, so the peak describes the last block only and
        // not the whole run.
        emit ("PREPARED inst=" + juce::String (index) + " rate=" + juce::String (p.rate) + " block=" + juce::String (p.block)
              + " " + inst.session.prepareFields() + " peak=" + juce::String (buffer.getMagnitude (0, buffer.getNumSamples())));
    }
}

int Host::runOnce()
{
    juce::OwnedArray<HostedInstance> list;
    int result = createInstances (list);

    // Layouts can be read from a plug-in that has not been prepared, so this ends before any audio
    // or state is touched.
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

    // Adds up the real block sizes, which may vary. Blocks of 64, 128 and 64 need room for 256
    // frames.
    if (options.out != juce::File())
        for (int b = 0, total = options.totalBlocks(); b < total; ++b)
            frames += options.blockSizeAt (b);

    for (auto* inst : list)
    {
        inst->plugin->setNonRealtime (options.offline);
        inst->plugin->prepareToPlay (options.rate, options.block);

        // Allocated here so that the audio thread only copies into it.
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

    // The runner keeps references to the options and the list, so the list must not change until
    // its thread has ended.
    AudioRunner runner (options, list);
    runner.startThread (juce::Thread::Priority::high);

    int cyclesLeft = options.editorCycles;

    while (runner.isThreadRunning())
    {
        // Takes the request and resets it in one step. A separate read and write could lose a
        // request posted in between.
        const auto close = runner.pendingClose.exchange (-1);

        if (close >= 0)
        {
            const auto& c = options.closeWindows[(size_t) close];
            emit ("CLOSED found=" + juce::String (askX11WindowToClose (c.title) ? 1 : 0) + " block="
                  + juce::String (c.block) + " title=\"" + c.title + "\"");
        }

        // The audio thread may be standing still for this call, so it has to be made on every
        // pass.
        runner.applyPendingRateChange();

        // Editors are opened and closed while the audio is running, one cycle per pass, so that
        // requests from the audio thread are looked at between cycles.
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

    // A short run can end before all cycles are done; the rest follow without audio.
    for (; cyclesLeft > 0 && result == exitOk; --cyclesLeft)
        cycleEditors (list);

    if (result == exitOk && options.editorCycles > 0)
        emit ("EDITOR cycles=" + juce::String (options.editorCycles));

    // The picture is taken while the editors are still open, which is why they are closed only
    // after it.
    if (result == exitOk && options.snapshot != juce::File() && ! takeSnapshot (options, *list[0]))
        result = exitDisplay;

    for (auto* inst : list)
        inst->closeEditor();

    // The audio thread has ended by now, so these blocks can be processed on this thread without
    // two calls meeting in one plug-in.
    for (int i = 0; i < list.size(); ++i)
        reprepare (*list[i], i);

    if (options.saveState != juce::File() || options.printState)
    {
        const auto saved = saveState (*list[0]);

        // Only the first instance's state is saved, and a failed write does not stop the remaining
        // reports.
        if (options.saveState != juce::File() && ! options.saveState.replaceWithData (saved.getData(), saved.getSize()))
        {
            fail ("cannot write " + options.saveState.getFullPathName());
            result = exitFile;
        }

        if (options.printState)
        {
            // State that is not in JUCE's XML form gives a null pointer and is printed as none.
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

        // If the engines never became ready there is no recording to write, and the exit code for
        // that case is kept.
        if (options.out != juce::File() && result != exitNotReady && ! writeOutput (options, i, inst))
            result = exitFile;
    }

    for (int i = 0; i < list.size(); ++i)
        emit ("DIRTY inst=" + juce::String (i) + " calls=" + juce::String (list[i]->dirty.calls));

    if (options.isClap() && options.clapHostExtensions)
        for (int i = 0; i < list.size(); ++i)
            emit ("CLAPLOOP inst=" + juce::String (i) + " " + ClapHosting::loopStatistics (*list[i]->plugin));

    if (options.isClap())
        emit ("CLAPAUDIO " + ClapHosting::audioThreadStatistics());

    // Resources are released and sessions closed while the plug-ins still exist; the list destroys
    // them afterwards.
    for (auto* inst : list)
    {
        inst->plugin->releaseResources();
        inst->session.close();
    }

    list.clear();
    return result;
}

void Host::cycleEditors (juce::OwnedArray<HostedInstance>& list)
{
    for (auto* inst : list)
        inst->openEditor();

    // Messages must be dispatched between opening and closing, otherwise the editors would be gone
    // before they could handle any.
    dispatchFor (250);

    for (auto* inst : list)
        inst->closeEditor();

    dispatchFor (100);
}
