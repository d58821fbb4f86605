/*
 * Passes the host's calls for preparing, rendering and state on to audioEngine. Edits travel the
 * other way, through onStateChanged, which tells the host that its project has changed. A state to
 * restore goes through SavedStateBlock first and reaches the engine only if it is accepted, after
 * which an open editor is repainted.
 */
#include "PluginProcessor.h"
#include "SavedStateBlock.h"
#include "ui/PluginEditor.h"

MarovaneAudioProcessor::MarovaneAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    // Make the weak-reference master now, so that a save or restore on another thread
    // never has to create it.
    juce::WeakReference<MarovaneAudioProcessor> warmUp (this);

    // An edit the project should save: VST3 hosts hear of it as the component handler's
    // dirty call, the CLAP form as its host's mark_dirty.
    audioEngine.onStateChanged = [this]
    {
        updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
    };
}

MarovaneAudioProcessor::~MarovaneAudioProcessor()
{
    // Done before the members are destroyed, so that a repaint still queued by repaintEditor finds
    // a null pointer and not a dying processor.
    masterReference.clear();
}

const juce::String MarovaneAudioProcessor::getName() const { return "Marovane"; }

void MarovaneAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    audioEngine.prepareToPlay (sampleRate, samplesPerBlock);
}

void MarovaneAudioProcessor::releaseResources()
{
    audioEngine.releaseResources();
}

void MarovaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Denormal numbers are flushed to zero for the length of this block, since they can make
    // arithmetic much slower; the earlier mode returns when the scope ends.
    juce::ScopedNoDenormals noDenormals;
    audioEngine.processPluginBlock (buffer, midi, isNonRealtime());
}

double MarovaneAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool MarovaneAudioProcessor::acceptsMidi() const { return true; }
bool MarovaneAudioProcessor::producesMidi() const { return false; }
bool MarovaneAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* MarovaneAudioProcessor::createEditor()
{
    audioEngine.ensureEngineRunning();
    return new MarovaneProcessorEditor (*this);
}

bool MarovaneAudioProcessor::hasEditor() const { return true; }
// At least one program is reported because some hosts do not cope with zero.
int MarovaneAudioProcessor::getNumPrograms() { return 1; }
int MarovaneAudioProcessor::getCurrentProgram() { return 0; }
void MarovaneAudioProcessor::setCurrentProgram (int) {}
const juce::String MarovaneAudioProcessor::getProgramName (int) { return {}; }
void MarovaneAudioProcessor::changeProgramName (int, const juce::String&) {}

void MarovaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The XML is needed only until copyXmlToBinary has written it into destData, in the same
    // wrapper that SavedStateBlock::read unpacks.
    std::unique_ptr<juce::XmlElement> xml (audioEngine.getStateXml());
    copyXmlToBinary (*xml, destData);
}

void MarovaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = SavedStateBlock::read (data, sizeInBytes);

    // A refused block leaves the current state as it was.
    if (xml == nullptr)
        return;

    audioEngine.setStateXml (xml.get());
    repaintEditor();
}

void MarovaneAudioProcessor::repaintEditor()
{
    // Captures nothing, so a copy can travel into the queued call below. With no editor open the
    // cast gives null and nothing is repainted.
    auto repaintNow = [] (MarovaneAudioProcessor& processor)
    {
        if (auto* editor = dynamic_cast<MarovaneProcessorEditor*> (processor.getActiveEditor()))
            editor->repaint();
    };

    // Hosts may restore state on another thread, and components may only be touched on the message
    // thread, so from elsewhere the repaint is queued.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        repaintNow (*this);
        return;
    }

    // The processor may be deleted before the queued call runs; a plain pointer would then dangle.
    juce::WeakReference<MarovaneAudioProcessor> weakThis (this);

    juce::MessageManager::callAsync ([weakThis, repaintNow]
    {
        if (auto* processor = weakThis.get())
            repaintNow (*processor);
    });
}

bool MarovaneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Only the main output decides: stereo is accepted, while mono, surround or a disabled output
    // is refused.
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // JUCE's plug-in wrappers call this by name for a new instance and take ownership of it.
    return new MarovaneAudioProcessor();
}
