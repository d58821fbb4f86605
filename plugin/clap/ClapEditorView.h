#pragma once

#include "ClapAbi.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The CLAP gui extension for one instance: the processor's editor embedded into the
// host's X11 window. The editor is made when the host first needs it (size, parent or
// show), so a scanner that only creates and destroys the gui starts no engine.
class ClapEditorView : private juce::ComponentListener
{
public:
    ClapEditorView (juce::AudioProcessor& processor, const clap_host& host);
    ~ClapEditorView() override;

    static bool isApiSupported (const char* api, bool isFloating) noexcept;

    bool create (const char* api, bool isFloating);
    void destroy();
    bool getSize (uint32_t& width, uint32_t& height);
    bool canResize();
    bool getResizeHints (clap_gui_resize_hints& hints);
    bool adjustSize (uint32_t& width, uint32_t& height);
    bool setSize (uint32_t width, uint32_t height);
    bool setParent (const clap_window* window);
    bool show();
    bool hide();

private:
    juce::AudioProcessorEditor* getEditor();
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    juce::AudioProcessor& processor;
    const clap_host& host;
    const clap_host_gui* hostGui = nullptr;
    bool created = false;
    bool resizingForHost = false;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
