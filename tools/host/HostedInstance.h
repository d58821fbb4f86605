/*
 * Keeps a plug-in instance together with what depends on it, and takes them apart in a workable
 * order. Members are destroyed in reverse order of declaration: the window before the editor it
 * shows, the editor before the plug-in that made it, and the listener last. openEditor() and
 * closeEditor() may be called in turn any number of times. isReady() combines the session header
 * with whether a state was restored.
 */
#pragma once

#include "HostSession.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// One plug-in instance as the host holds it: the plug-in, its session file, its editor
// window and the output it recorded.
class EditorWindow : public juce::DocumentWindow
{
public:
    explicit EditorWindow (juce::AudioProcessorEditor* editorIn)
        : juce::DocumentWindow ("Marovane2", juce::Colours::black, 0, true)
    {
        setUsingNativeTitleBar (true);
        // The window does not own the editor; `true` makes it take the editor's size.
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
        // Detaches the editor without deleting it, as HostedInstance owns it.
        clearContentComponent();
    }

    // Left empty so that the window stays until closeEditor() drops it.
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
        // The plug-in outlives this destructor's body, so it must forget the listener first.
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
        // After a restore, a ready engine with lastLoadId 0 gives false, or true when engineOnly
        // is set.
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
        // The window goes first, while the editor it points to still exists.
        window.reset();
        editor.reset();
    }
};
