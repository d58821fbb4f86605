// A VST3 plug-in through JUCE's own hosting code, as a DAW built on JUCE hosts one.

#include "vst3/Vst3Hosting.h"

#include <cstring>

namespace Vst3Hosting
{
// On false, description is left as it was.
bool findPlugin (const juce::File& bundle, juce::PluginDescription& description)
{
    juce::OwnedArray<juce::PluginDescription> types;
    juce::VST3PluginFormat vst3;
    vst3.findAllTypesForFile (types, bundle.getFullPathName());

    if (types.isEmpty())
        return false;

    // Copied because types deletes its entries on return.
    description = *types[0];
    return true;
}

Loader::Loader()
{
    // createInstance searches the formats registered here, so only VST3 descriptions can be
    // instantiated.
    formats.addFormat (new juce::VST3PluginFormat());
}

std::unique_ptr<juce::AudioPluginInstance> Loader::createInstance (const juce::PluginDescription& description, double rate,
                                                                   int block, juce::String& error)
{
    return formats.createPluginInstance (description, rate, block, error);
}

//==============================================================================
juce::MemoryBlock wrapForHost (const juce::MemoryBlock& pluginState)
{
    // Builds the XML that unwrapFromHost reads back: a VST3PluginState element whose IComponent
    // child holds the block as text. MemoryBlock's encoding is JUCE's own, not standard Base64, so
    // it must be decoded with fromBase64Encoding.
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (pluginState.toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (state, result);
    return result;
}

// Returns an empty block when the XML, its IComponent element or the encoded text cannot be read.
// Otherwise it decodes the component state and cuts off the trailer that JUCE's client adds, if
// there is one.
juce::MemoryBlock unwrapFromHost (const juce::MemoryBlock& hostState)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

    if (xml == nullptr)
        return {};

    auto* component = xml->getChildByName ("IComponent");

    if (component == nullptr)
        return {};

    juce::MemoryBlock block;

    if (! block.fromBase64Encoding (component->getAllSubText()))
        return {};

    // JUCE's VST3 client appends its private data: int64 0, data, int64 size, identifier.
    const juce::String identifier ("JUCEPrivateData");
    const auto idSize = (size_t) identifier.length();
    auto size = block.getSize();

    // The trailer's fixed part is 15 + 16 = 31 bytes; in a shorter block the offsets below would
    // fall before its start.
    if (size >= idSize + 2 * sizeof (juce::uint64))
    {
        const auto* bytes = static_cast<const char*> (block.getData());

        if (juce::String (juce::CharPointer_UTF8 (bytes + size - idSize), juce::CharPointer_UTF8 (bytes + size)) == identifier)
        {
            juce::uint64 privateSize = 0;
            // Copied bytewise because this position need not be aligned for a 64-bit read.
            std::memcpy (&privateSize, bytes + size - idSize - sizeof (juce::uint64), sizeof (privateSize));

            // A block of 141 bytes with a private size of 10 loses 10 + 15 + 16 = 41 bytes, which
            // leaves the plug-in's own 100.
            if (privateSize + idSize + 2 * sizeof (juce::uint64) <= size)
                size -= (size_t) privateSize + idSize + 2 * sizeof (juce::uint64);
        }
    }

    block.setSize (size);
    return block;
}
} // namespace Vst3Hosting
