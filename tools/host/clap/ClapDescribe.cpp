// The module's entry, descriptor, ports and extensions as CLAP* lines, for --scan.

#include "clap/ClapConnection.h"
#include "clap/ClapText.h"

namespace ClapHosting
{
// Goes through connect(), so the plug-in is really created and initialised for a scan, and
// destroyed when connection goes out of scope. When that fails, error is set by the failing step
// and lines is left as it was.
bool describe (const juce::File& file, const Settings& settings, juce::StringArray& lines, juce::String& error)
{
    auto connection = connect (file, settings, error);

    if (connection == nullptr)
        return false;

    const auto& module = *connection->module;
    const auto& desc = *connection->plugin->desc;
    const auto* factory = module.factory;

    // Index 1 lies past the end when the factory lists a single plug-in, so plugins=1 goes with
    // descriptorPastEnd=null. A factory with two plug-ins would give "set".
    lines.add ("CLAPENTRY version=" + versionText (module.entry->clap_version)
               + " plugins=" + juce::String (factory->get_plugin_count (factory))
               + " descriptorPastEnd=" + juce::String (factory->get_plugin_descriptor (factory, 1) == nullptr ? "null" : "set"));
    lines.add ("CLAPDESC id=" + text (desc.id) + " name=" + quoted (desc.name) + " vendor=" + quoted (desc.vendor)
               + " version=" + quoted (desc.version) + " description=" + quoted (desc.description)
               + " url=" + quoted (desc.url) + " manual_url=" + quoted (desc.manual_url)
               + " support_url=" + quoted (desc.support_url) + " features=" + featureList (desc)
               + " clapVersion=" + versionText (desc.clap_version));

    const auto* plugin = connection->plugin;
    juce::String ports = "CLAPPORTS";

    for (const bool isInput : { true, false })
    {
        const auto* ap = connection->audioPorts;
        // A missing extension counts as 0 ports, which also keeps the loop below from using the
        // null pointer.
        const auto count = ap != nullptr ? ap->count (plugin, isInput) : 0;
        ports << (isInput ? " audioIn=" : " audioOut=") << (int) count;

        for (uint32_t i = 0; i < count; ++i)
        {
            clap_audio_port_info info {};

            // Spaces in the name become underscores so that the line can be split at spaces. A
            // main stereo output 0 named "Main Out" gives out0=Main_Out:2:stereo:main. A port
            // whose get() fails is left out but still counted in audioOut.
            if (ap->get (plugin, i, isInput, &info))
                ports << (isInput ? " in" : " out") << (int) i << "=" << juce::String (info.name).replaceCharacter (' ', '_')
                      << ":" << (int) info.channel_count << ":" << text (info.port_type)
                      << ((info.flags & clapAudioPortIsMain) != 0 ? ":main" : "");
        }
    }

    for (const bool isInput : { true, false })
    {
        const auto* np = connection->notePorts;
        const auto count = np != nullptr ? np->count (plugin, isInput) : 0;
        ports << (isInput ? " noteIn=" : " noteOut=") << (int) count;

        for (uint32_t i = 0; i < count; ++i)
        {
            clap_note_port_info info {};

            // The supported dialects are a bit mask printed as a decimal number: CLAP (1) and MIDI
            // (2) together give dialects=3.
            if (np->get (plugin, i, isInput, &info))
                ports << (isInput ? " noteIn" : " noteOut") << (int) i << "dialects=" << (int) info.supported_dialects
                      << " noteIn" << (int) i << "preferred=" << (int) info.preferred_dialect;
        }
    }

    lines.add (ports);

    juce::String ext = "CLAPEXT";
    // The last id names no real extension: a plug-in should answer null to it, shown as
    // no-such-extension=0. A 1 there means that it answers ids it does not know.
    const char* ids[] = { clapExtAudioPorts, clapExtNotePorts, clapExtState, clapExtLatency, clapExtRender, clapExtGui,
                          clapExtTimerSupport, clapExtPosixFdSupport, "clap.params", "clap.no-such-extension" };

    // The "clap." prefix is cut, so "clap.params" is printed as params=1 or params=0.
    for (auto* id : ids)
        ext << " " << juce::String (id).fromFirstOccurrenceOf ("clap.", false, false) << "="
            << (plugin->get_extension (plugin, id) != nullptr ? 1 : 0);

    // This value and the ones below are printed only when their extension exists, so a missing key
    // differs from a value of 0.
    if (connection->latency != nullptr)
        ext << " latency=" << (int) connection->latency->get (plugin);

    if (connection->render != nullptr)
        ext << " hardRealtime=" << (connection->render->has_hard_realtime_requirement (plugin) ? 1 : 0);

    // X11 support is asked for twice, first for a window embedded in the host's, then for a
    // floating one. No editor is created for it.
    if (connection->gui != nullptr)
        ext << " guiX11=" << (connection->gui->is_api_supported (plugin, clapWindowApiX11, false) ? 1 : 0)
            << " guiX11Floating=" << (connection->gui->is_api_supported (plugin, clapWindowApiX11, true) ? 1 : 0);

    lines.add (ext);
    return true;
}
} // namespace ClapHosting
