// The module's entry point and its factory: one plug-in, Marovane2.

#include "ClapPlugin.h"

#include <cstring>

namespace
{
constexpr const char* pluginId = "com.keldrith.marovane2";

const char* const features[] = { "instrument", nullptr };

uint32_t factoryCount (const clap_plugin_factory*) { return 1; }

const clap_plugin_descriptor* factoryDescriptor (const clap_plugin_factory*, uint32_t index)
{
    // One plug-in, so only index 0 is valid, matching factoryCount.
    return index == 0 ? &ClapPlugin::descriptor : nullptr;
}

const clap_plugin* factoryCreate (const clap_plugin_factory*, const clap_host* host, const char* id)
{
    // A refused request allocates nothing: a missing host or name, an unknown plug-in or a host
    // with major version 0 gets null.
    if (host == nullptr || id == nullptr || std::strcmp (id, pluginId) != 0 || ! clapVersionIsCompatible (host->clap_version))
        return nullptr;

    // Nothing here keeps the new object; its ownership passes to the host with the returned
    // struct.
    return (new ClapPlugin (*host))->getClapPlugin();
}

const clap_plugin_factory factory { factoryCount, factoryDescriptor, factoryCreate };

bool entryInit (const char*)   { return true; }
void entryDeinit()             {}

const void* entryGetFactory (const char* id)
{
    return id != nullptr && std::strcmp (id, clapPluginFactoryId) == 0 ? &factory : nullptr;
}
} // namespace

const clap_plugin_descriptor ClapPlugin::descriptor {
    clapVersion,
    pluginId,
    JucePlugin_Name,
    JucePlugin_Manufacturer,
    "",   // url
    "",   // manual url
    "",   // support url
    JucePlugin_VersionString,
    JucePlugin_Desc,
    features
};

// Hosts find this symbol by name in the loaded module, so it keeps C linkage and default
// visibility even where the build hides symbols.
extern "C" __attribute__ ((visibility ("default"))) const clap_plugin_entry clap_entry {
    clapVersion,
    entryInit,
    entryDeinit,
    entryGetFactory
};
