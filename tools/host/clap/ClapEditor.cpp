// The plug-in's gui embedded into the host's editor window, and what the gui extension
// answers about its size.

#include "clap/ClapEditor.h"

#include "clap/ClapInstance.h"
#include "platform/Platform.h"

namespace ClapHosting
{
// Creates the plug-in's gui at once but leaves it without a parent, since set_parent needs the id
// of a window that is on the screen. attach does the rest later.
EmbeddedEditor::EmbeddedEditor (juce::AudioProcessor& owner, Connection& c) : juce::AudioProcessorEditor (owner), connection (c)
{
    auto& gui = *connection.gui;
    created = gui.create (connection.plugin, clapWindowApiX11, false);

    uint32_t w = 0, h = 0;

    // The order the ABI lays down for an embedded window: create, can_resize,
    // get_size, then set_parent and show once our window is on the screen.
    if (created)
    {
        gui.can_resize (connection.plugin);
        gui.get_size (connection.plugin, &w, &h);
    }

    // When create failed, both sizes are still 0 and the editor becomes 10 by 10, so the component
    // never gets an empty size.
    setSize (juce::jmax (10, (int) w), juce::jmax (10, (int) h));
    addAndMakeVisible (embedded);

    // setSize leads to resized, which gives the embedded window the same bounds. The lambda holds
    // this, so it must not outlive the editor.
    connection.onResizeRequest = [this] (int width, int height) { setSize (width, height); };
}

EmbeddedEditor::~EmbeddedEditor()
{
    // Cleared first, so that a resize request made during hide or destroy cannot reach an editor
    // that is being torn down.
    connection.onResizeRequest = nullptr;

    if (created)
    {
        connection.gui->hide (connection.plugin);
        connection.gui->destroy (connection.plugin);
    }

    embedded.removeClient();
}

// Runs on visibility and hierarchy changes, which may come several times and before there is a
// peer. The early return makes the calls that come too soon, and those after success, do nothing.
void EmbeddedEditor::attach()
{
    if (attached || ! created || getPeer() == nullptr || ! isShowing())
        return;

    clap_window window {};
    window.api = clapWindowApiX11;
    window.x11 = embedded.getHostWindowID();
    // An id of 0 skips set_parent. If the plug-in refuses the parent, attached stays false and the
    // next change tries again.
    attached = window.x11 != 0 && connection.gui->set_parent (connection.plugin, &window);

    if (attached)
        connection.gui->show (connection.plugin);
}

juce::String editorSizes (juce::AudioPluginInstance& instance)
{
    auto* clap = asClap (instance);

    // The editor has to be open, because its constructor is what creates the gui that is asked for
    // its size here.
    if (clap == nullptr || clap->getConnection().gui == nullptr || dynamic_cast<EmbeddedEditor*> (instance.getActiveEditor()) == nullptr)
        return "none=1";

    const auto& gui = *clap->getConnection().gui;
    const auto* p = clap->getConnection().plugin;
    auto size = [&]
    {
        uint32_t w = 0, h = 0;
        return gui.get_size (p, &w, &h) ? juce::String (w) + "x" + juce::String (h) : juce::String ("none");
    };
    // w and h are copies which adjust_size overwrites with the nearest size it accepts, so the
    // text shows the answer and not the request.
    auto adjusted = [&] (uint32_t w, uint32_t h)
    {
        return gui.adjust_size (p, &w, &h) ? juce::String (w) + "x" + juce::String (h) : juce::String ("none");
    };

    clap_gui_resize_hints hints {};
    const bool hasHints = gui.get_resize_hints (p, &hints);
    juce::String line;
    line << "size=" << size() << " canResize=" << (gui.can_resize (p) ? 1 : 0)
         << " hints=" << (hasHints ? juce::String (hints.can_resize_horizontally ? 1 : 0) + "," + juce::String (hints.can_resize_vertically ? 1 : 0)
                                       + "," + juce::String (hints.preserve_aspect_ratio ? 1 : 0)
                                   : juce::String ("none"))
         << " adjustSmall=" << adjusted (10, 10) << " adjustLarge=" << adjusted (5000, 5000)
         << " setTooSmall=" << (gui.set_size (p, 10, 10) ? 1 : 0);
    // The size is read back after the set, so a plug-in that accepts the call but settles on
    // another size shows up in sizeAfter.
    line << " setSize=" << (gui.set_size (p, 1200, 800) ? 1 : 0) << " sizeAfter=" << size();
    gui.set_size (p, 1000, 700);
    line << " hide=" << (gui.hide (p) ? 1 : 0) << " show=" << (gui.show (p) ? 1 : 0);
    return line;
}

juce::String embeddingInfo (juce::AudioPluginInstance& instance)
{
    auto* editor = dynamic_cast<EmbeddedEditor*> (instance.getActiveEditor());

    // A count of -1 means there is no editor of ours, while 0 means an editor whose window holds
    // no child.
    if (editor == nullptr)
        return "attached=0 hostWindowChildren=-1";

    return "attached=" + juce::String (editor->isAttached() ? 1 : 0)
         + " hostWindowChildren=" + juce::String (countX11ChildWindows (editor->getHostWindowId()));
}
} // namespace ClapHosting
