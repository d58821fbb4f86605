// Opens a .clap file as a DAW does: dlopen, clap_entry, init, the plug-in factory.

#include "clap/ClapModule.h"

#include "clap/ClapText.h"

#include <map>

#include <dlfcn.h>

namespace ClapHosting
{
std::shared_ptr<ClapModule> ClapModule::open (const juce::File& file, juce::String& error)
{
    // Weak pointers, so the table does not keep a module loaded. Once its last user has gone, lock
    // gives null and the file is opened anew.
    static std::map<juce::String, std::weak_ptr<ClapModule>> modules;
    const auto path = file.getFullPathName();

    if (auto existing = modules[path].lock())
        return existing;

    if (! file.existsAsFile())
    {
        error = "no such file: " + path;
        return nullptr;
    }

    auto module = std::shared_ptr<ClapModule> (new ClapModule());
    // RTLD_NOW makes an unresolved symbol fail here rather than in the middle of a later call, and
    // RTLD_LOCAL keeps the module's symbols from other libraries.
    module->handle = dlopen (path.toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

    if (module->handle == nullptr)
    {
        error = "dlopen failed: " + text (dlerror());
        return nullptr;
    }

    module->entry = static_cast<const clap_plugin_entry*> (dlsym (module->handle, "clap_entry"));

    if (module->entry == nullptr)
    {
        error = "no clap_entry in " + path;
        return nullptr;
    }

    if (! clapVersionIsCompatible (module->entry->clap_version) || module->entry->init == nullptr)
    {
        error = "incompatible CLAP version " + versionText (module->entry->clap_version);
        return nullptr;
    }

    if (! module->entry->init (path.toRawUTF8()))
    {
        error = "clap_entry.init failed";
        return nullptr;
    }

    // Set before the factory is asked for, so that a module without one still gets its deinit when
    // the pointer is dropped.
    module->initialised = true;
    module->factory = static_cast<const clap_plugin_factory*> (module->entry->get_factory (clapPluginFactoryId));

    if (module->factory == nullptr)
    {
        error = "no plug-in factory";
        return nullptr;
    }

    // Entered only when everything worked, so a failed open is tried again next time.
    modules[path] = module;
    return module;
}

// deinit is code inside the library and must run before dlclose.
ClapModule::~ClapModule()
{
    if (initialised && entry->deinit != nullptr)
        entry->deinit();

    if (handle != nullptr)
        dlclose (handle);
}
} // namespace ClapHosting
