#pragma once

#include "clap/ClapConnection.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace ClapHosting
{
// The editor window's content: the plug-in's gui embedded into an X window of ours.
class EmbeddedEditor : public juce::AudioProcessorEditor
{
public:
    EmbeddedEditor (juce::AudioProcessor& owner, Connection& c);
    ~EmbeddedEditor() override;

    bool isCreated() const { return created; }
    bool isAttached() const { return attached; }
    unsigned long getHostWindowId() { return embedded.getHostWindowID(); }

    void resized() override { embedded.setBounds (getLocalBounds()); }
    void visibilityChanged() override { attach(); }
    void parentHierarchyChanged() override { attach(); }

private:
    void attach();

    Connection& connection;
    juce::XEmbedComponent embedded { true, false };
    bool created = false, attached = false;
};
} // namespace ClapHosting
