#pragma once

#include "ClapAbi.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

class ClapEditorView;
class ClapMessageLoop;

// One CLAP plug-in instance: the object the host holds, wrapping the processor that
// createPluginFilter makes. Main-thread calls come from the host's main thread; process,
// start/stop_processing and reset from its audio thread.
class ClapPlugin : private juce::AudioProcessorListener
{
public:
    static const clap_plugin_descriptor descriptor;

    explicit ClapPlugin (const clap_host& host);
    ~ClapPlugin() override;

    const clap_plugin* getClapPlugin() const noexcept { return &clapPlugin; }

    // The instance behind a plug-in pointer from the host; nullptr for a foreign one.
    static ClapPlugin* fromClap (const clap_plugin* plugin) noexcept;

    bool init();
    bool activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    bool startProcessing() noexcept;
    void stopProcessing() noexcept;
    void reset() noexcept;
    int32_t process (const clap_process* process) noexcept;
    const void* getExtension (const char* id) const noexcept;
    bool setRenderMode (clap_plugin_render_mode mode) noexcept;   // offline: the processor's non-realtime flag
    void onMainThread();

    bool saveState (const clap_ostream* stream);
    bool loadState (const clap_istream* stream);

    // A main-thread call from the host after init() returned.
    void mainThreadCall();

    ClapEditorView* getEditorView() const noexcept { return editorView.get(); }
    ClapMessageLoop* getMessageLoop() const noexcept { return messageLoop.get(); }

private:
    // What a save would hold has changed: the host hears of it through its state
    // extension, on its main thread.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    void processRange (const clap_process& process, float* const* outputs, int numOutputs, uint32_t start, uint32_t length) noexcept;

    clap_plugin clapPlugin {};
    const clap_host& host;

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInitialiser;
    std::unique_ptr<ClapMessageLoop> messageLoop;
    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<ClapEditorView> editorView;

    const clap_host_state* hostState = nullptr;
    std::atomic<bool> dirtyPending { false };

    std::atomic<bool> active { false };
    uint32_t maxBlock = 0;

    juce::AudioBuffer<float> scratch;   // stands in when the host gives no stereo output
    juce::AudioBuffer<float> outputView;
    juce::MidiBuffer midi;

    JUCE_DECLARE_NON_COPYABLE (ClapPlugin)
};
