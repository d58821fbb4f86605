#pragma once

#include "ClapAbi.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace ClapHosting
{
// One loaded module per file, shared by its instances: init once, deinit at the end.
class ClapModule
{
public:
    static std::shared_ptr<ClapModule> open (const juce::File& file, juce::String& error);
    ~ClapModule();

    void* handle = nullptr;
    const clap_plugin_entry* entry = nullptr;
    const clap_plugin_factory* factory = nullptr;
    bool initialised = false;

private:
    ClapModule() = default;
};
} // namespace ClapHosting
