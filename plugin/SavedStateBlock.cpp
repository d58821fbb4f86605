/*
 * Turns a block saved by a host back into an XML element, or gives null. read checks the
 * eight-byte wrapper, then plainDepth scans the text without building anything, and JUCE's
 * recursive parser gets only text that was found plain and not too deep. The scanner is one cursor
 * that moves forward; its consuming helpers expect it on a certain character and leave it just
 * behind what they accepted. After a failure its position means nothing, so scanning stops.
 */
#include "SavedStateBlock.h"

#include <cstring>
#include <limits>

namespace
{
    // Walks an XML text as JUCE's parser reads it, accepting only the plain form in
    // which the two can never disagree about where a tag, a value or an element ends.
    struct PlainXmlScanner
    {
        // Never passes end, and is compared with end before each read, because the text need not
        // finish with a zero byte.
        const char* p;
        const char* end;

        static bool isNameChar (char c) noexcept
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                || c == '_' || c == '-' || c == ':' || c == '.';
        }

        static bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

        bool startsWith (const char* prefix) const noexcept
        {
            const auto n = std::strlen (prefix);
            // The length is tested first, so that memcmp cannot read beyond the end when fewer
            // bytes are left than the prefix has.
            return (size_t) (end - p) >= n && std::memcmp (p, prefix, n) == 0;
        }

        void skipSpace() noexcept
        {
            while (p < end && isSpace (*p))
                ++p;
        }

        // At '&': one of the entities the parser reads without looking further.
        bool entity() noexcept
        {
            ++p;

            for (auto* named : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            {
                if (startsWith (named))
                {
                    p += std::strlen (named);
                    return true;
                }
            }

            if (p >= end || *p != '#')
                return false;

            ++p;
            const bool hex = p < end && (*p == 'x' || *p == 'X');
            p += hex ? 1 : 0;
            int digits = 0;

            // A numeric reference must be digits right up to the semicolon: "&#x41;" passes with
            // two digits, while "&#;" is refused below for having none.
            for (; p < end && *p != ';'; ++p, ++digits)
            {
                const bool ok = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *p) >= 0
                                    : (*p >= '0' && *p <= '9');

                if (! ok)
                    return false;
            }

            if (p >= end || digits == 0 || digits > (hex ? 8 : 12))
                return false;

            ++p;
            return true;
        }

        // At '<' of a start tag: its name and attributes. 1 when it opens an element,
        // 0 when it closes itself ("/>"), -1 when it is not plain.
        int startTag() noexcept
        {
            ++p;

            // Comments, CDATA sections and doctypes are refused here too, since the '!' after
            // their '<' is no name character.
            if (p >= end || ! isNameChar (*p))
                return -1;

            while (p < end && isNameChar (*p))
                ++p;

            for (;;)
            {
                // Noted before the space is skipped, because an attribute must be set off by it:
                // in a="1"b="2" the b is refused, while "/>" or ">" may follow directly.
                const bool spaced = p < end && isSpace (*p);
                skipSpace();

                if (startsWith ("/>"))
                {
                    p += 2;
                    return 0;
                }

                if (p < end && *p == '>')
                {
                    ++p;
                    return 1;
                }

                if (! spaced || p >= end || ! isNameChar (*p))
                    return -1;

                while (p < end && isNameChar (*p))
                    ++p;

                skipSpace();

                if (p >= end || *p != '=')
                    return -1;

                ++p;
                skipSpace();

                if (p >= end || (*p != '"' && *p != '\''))
                    return -1;

                // Only the same kind of quote ends the value, so an apostrophe inside double
                // quotes is ordinary text.
                const char quote = *p++;

                while (p < end && *p != quote)
                {
                    if (*p == '&')
                    {
                        // entity moves the cursor past the semicolon itself, so this branch has no
                        // step of its own.
                        if (! entity())
                            return -1;
                    }
                    else if (*p == '<')
                    {
                        return -1;
                    }
                    else
                    {
                        ++p;
                    }
                }

                if (p >= end)
                    return -1;

                ++p;
            }
        }

        // Gives the deepest nesting of the root element, or -1 when the text is not plain. An
        // element that closes itself adds no level: "<a><b/></a>" gives 1, "<a><b></b></a>" gives
        // 2 and a lone "<a/>" gives 0. A counter stands in for recursion, so deep text costs no
        // stack here. What follows the root is not looked at.
        int scan (int limit) noexcept
        {
            skipSpace();

            if (startsWith ("<?xml"))
            {
                // The end test inside the loop stops a declaration that is never closed.
                for (p += 5; ! startsWith ("?>"); ++p)
                    if (p >= end)
                        return -1;

                p += 2;
                skipSpace();
            }

            if (p >= end || *p != '<')
                return -1;

            int depth = 0, deepest = 0;

            for (;;)
            {
                // At '<' of a start tag.
                const int opened = startTag();

                if (opened < 0)
                    return -1;

                if (opened == 0 && depth == 0)
                    return deepest;

                // Stops at the first level beyond the limit and returns limit + 1. The rest is
                // then unchecked, so such a result says only that the text is too deep.
                if (opened == 1 && (deepest = juce::jmax (deepest, ++depth)) > limit)
                    return deepest;

                // The element's content up to the next start tag, or closing tags.
                for (;;)
                {
                    if (p >= end)
                        return -1;

                    if (*p == '&')
                    {
                        if (! entity())
                            return -1;

                        continue;
                    }

                    if (*p != '<')
                    {
                        ++p;
                        continue;
                    }

                    if (p + 1 < end && p[1] == '/')
                    {
                        // The name in a closing tag is skipped, not compared; only the level count
                        // matters here.
                        while (p < end && *p != '>')
                            ++p;

                        if (p >= end)
                            return -1;

                        ++p;

                        // Back at zero the root has ended; from level 2 the count drops to 1 and
                        // the parent's content goes on.
                        if (--depth == 0)
                            return deepest;

                        continue;
                    }

                    break;   // another start tag
                }
            }
        }
    };
}

int SavedStateBlock::plainDepth (const char* text, size_t numBytes, int limit)
{
    // The parser reads the text up to its first zero byte. It steps over a character
    // by its first byte alone, so in a broken UTF-8 sequence it would skip the ASCII
    // bytes this scan looks at.
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, numBytes));
    const auto* end = zero != nullptr ? zero : text + numBytes;

    // The length is compared with the int range before it is narrowed for isValidString, whose
    // count is an int.
    if (end - text > std::numeric_limits<int>::max() || ! juce::CharPointer_UTF8::isValidString (text, (int) (end - text)))
        return -1;

    PlainXmlScanner scanner { text, end };
    return scanner.scan (limit);
}

std::unique_ptr<juce::XmlElement> SavedStateBlock::read (const void* data, int sizeInBytes)
{
    // The wrapper as juce::AudioProcessor::copyXmlToBinary writes it.
    constexpr juce::uint32 magic = 0x21324356;

    // Eight bytes hold the magic number and the length, so a usable block has at least nine. The
    // null and size tests must come before the read of the first four bytes.
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    // Stored as an unsigned number, so a value above the int range turns negative here and is
    // refused next.
    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return {};

    const auto* text = static_cast<const char*> (data) + 8;
    // The stored length is not relied on beyond the data at hand: a block of 100 bytes that claims
    // 500 is read as 92 bytes of text.
    const auto numBytes = (size_t) juce::jmin (sizeInBytes - 8, length);
    const int depth = plainDepth (text, numBytes, maxNesting);

    // Has to come before parseXML, whose recursion grows with the nesting of the text.
    if (depth < 0 || depth > maxNesting)
        return {};

    auto xml = juce::parseXML (juce::String::fromUTF8 (text, (int) numBytes));

    // Well-formed XML with any other root tag is refused just like a broken block, so the caller
    // has only null to test for.
    if (xml == nullptr || ! (xml->hasTagName ("LumerockState") || xml->hasTagName ("MarovaneState")))
        return {};

    return xml;
}
