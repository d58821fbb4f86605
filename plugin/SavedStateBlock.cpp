#include "SavedStateBlock.h"

#include <cstring>

namespace
{
    // Where `marker` first occurs in [p, end), just after it; end when it never does.
    const char* skipPast (const char* p, const char* end, const char* marker)
    {
        const auto n = std::strlen (marker);

        for (; p + n <= end; ++p)
            if (std::memcmp (p, marker, n) == 0)
                return p + n;

        return end;
    }

    bool startsWith (const char* p, const char* end, const char* prefix)
    {
        const auto n = std::strlen (prefix);
        return (size_t) (end - p) >= n && std::memcmp (p, prefix, n) == 0;
    }
}

int SavedStateBlock::nestingDepth (const char* text, size_t numBytes, int limit)
{
    const char* p = text;
    const char* const end = text + numBytes;
    int depth = 0, deepest = 0;

    while (p < end)
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (startsWith (p, end, "<!--"))
        {
            p = skipPast (p + 4, end, "-->");
        }
        else if (startsWith (p, end, "<![CDATA["))
        {
            p = skipPast (p + 9, end, "]]>");
        }
        else if (startsWith (p, end, "<?"))
        {
            p = skipPast (p + 2, end, "?>");
        }
        else if (startsWith (p, end, "<!"))
        {
            return limit + 1;
        }
        else if (startsWith (p, end, "</"))
        {
            depth = depth > 0 ? depth - 1 : 0;
            p = skipPast (p + 2, end, ">");
        }
        else
        {
            // A start tag: up to its '>', quoted attribute values skipped whole.
            const char* q = p + 1;

            while (q < end && *q != '>')
            {
                if (*q == '"' || *q == '\'')
                {
                    const char quote = *q++;

                    while (q < end && *q != quote)
                        ++q;
                }

                if (q < end)
                    ++q;
            }

            if (q >= end || q[-1] != '/')
            {
                deepest = juce::jmax (deepest, ++depth);

                if (deepest > limit)
                    return deepest;
            }

            p = q < end ? q + 1 : end;
        }
    }

    return deepest;
}

std::unique_ptr<juce::XmlElement> SavedStateBlock::read (const void* data, int sizeInBytes)
{
    // The wrapper as juce::AudioProcessor::copyXmlToBinary writes it.
    constexpr juce::uint32 magic = 0x21324356;

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return {};

    const auto* text = static_cast<const char*> (data) + 8;
    const auto numBytes = (size_t) juce::jmin (sizeInBytes - 8, length);

    if (nestingDepth (text, numBytes, maxNesting) > maxNesting)
        return {};

    auto xml = juce::parseXML (juce::String::fromUTF8 (text, (int) numBytes));

    if (xml == nullptr || ! (xml->hasTagName ("LumerockState") || xml->hasTagName ("MarovaneState")))
        return {};

    return xml;
}
