// Reads the VST3 factory of a bundle directly (dlopen), to show the class IDs that
// JUCE's plug-in description does not carry.

#include "vst3/Vst3Hosting.h"

#if defined (__GNUC__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wshadow"
 #pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
 #pragma GCC diagnostic ignored "-Wzero-as-null-pointer-constant"
 #pragma GCC diagnostic ignored "-Wextra-semi"
#endif
#include <juce_audio_processors/format_types/VST3_SDK/pluginterfaces/base/ipluginbase.h>
#if defined (__GNUC__)
 #pragma GCC diagnostic pop
#endif

#include <dlfcn.h>

// Loads the module, starts it, lists what its factory reports, then undoes those steps in reverse.
// The lines hold their own copies of the text, so they outlive the module. Failures to open or
// start it come back as a CLASS error line.
juce::StringArray describeVst3Classes (const juce::File& bundle)
{
    juce::StringArray lines;
    // For Foo.vst3 this is Contents/x86_64-linux/Foo.so.
    const auto module = bundle.getChildFile ("Contents").getChildFile ("x86_64-linux")
                              .getChildFile (bundle.getFileNameWithoutExtension() + ".so");

    // RTLD_NOW makes unresolved functions fail here instead of in a later call; RTLD_LOCAL keeps
    // the module's symbols from resolving those of others.
    void* handle = dlopen (module.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
    {
        lines.add ("CLASS error=cannot-open-module");
        return lines;
    }

    using EntryFn = bool (*) (void*);
    using ExitFn = bool (*)();
    using FactoryFn = Steinberg::IPluginFactory* (*)();

    auto entry = reinterpret_cast<EntryFn> (dlsym (handle, "ModuleEntry"));
    auto exitFn = reinterpret_cast<ExitFn> (dlsym (handle, "ModuleExit"));
    auto getFactory = reinterpret_cast<FactoryFn> (dlsym (handle, "GetPluginFactory"));

    // GetPluginFactory is required. ModuleEntry may be absent, but if present it must run first
    // and return true.
    if (getFactory != nullptr && (entry == nullptr || entry (handle)))
    {
        if (auto* factory = getFactory())
        {
            Steinberg::PFactoryInfo info;

            if (factory->getFactoryInfo (&info) == Steinberg::kResultOk)
                lines.add ("FACTORY vendor=\"" + juce::String (info.vendor) + "\" flags=" + juce::String (info.flags));

            for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
            {
                Steinberg::PClassInfo c;

                if (factory->getClassInfo (i, &c) != Steinberg::kResultOk)
                    continue;

                juce::String cid;

                for (int b = 0; b < 16; ++b)
                {
                    // Without the uint8 cast, a byte such as C3 could be negative as a char and
                    // print as FFFFFFC3. The padding keeps 5 as 05.
                    cid << juce::String::toHexString ((int) (juce::uint8) c.cid[b]).paddedLeft ('0', 2).toUpperCase();

                    // Dashes follow bytes 4, 8 and 12, giving four groups of eight digits.
                    if (b % 4 == 3 && b < 15)
                        cid << "-";
                }

                lines.add ("CLASS cid=" + cid + " category=\"" + juce::String (c.category)
                           + "\" name=\"" + juce::String (c.name) + "\" cardinality=" + juce::String (c.cardinality));
            }

            // The factory's code lives in the module, so it must be released before ModuleExit and
            // dlclose.
            factory->release();
        }

        if (exitFn != nullptr && entry != nullptr)
            exitFn();
    }
    else
    {
        lines.add ("CLASS error=no-factory");
    }

    dlclose (handle);
    return lines;
}
