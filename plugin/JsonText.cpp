/*
 * Builds JSON fragments as text: one function formats a double, the other escapes and quotes a
 * string. Neither keeps state, and callers add the braces, keys and commas.
 */
#include "JsonText.h"

#include <cmath>

juce::String JsonText::number (double d)
{
    // JSON has no notation for infinity or NaN.
    if (! std::isfinite (d))
        return "null";

    const double a = std::abs (d);

    // Outside (1e-5, 1) JUCE already prints at most 15 decimals (or exponent form).
    if (a >= 1.0e6 || a <= 1.0e-5 || a >= 1.0 || (double) (int) d == d)
        return juce::var (d).toString();

    // For example, 0.25 becomes "0.250000000000000" here and the loop below cuts it to "0.25".
    auto s = juce::String (d, 15);

    while (s.endsWithChar ('0'))
        s = s.dropLastCharacters (1);

    // A value just under 1 can round to "1.000000000000000" and be cut to "1.", which is not valid
    // JSON, so one zero is put back.
    return s.endsWithChar ('.') ? s + "0" : s;
}

juce::String JsonText::string (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out << '"';

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        switch (c)
        {
            case '"':   out << "\\\""; break;
            case '\\':  out << "\\\\"; break;
            case '\b':  out << "\\b"; break;
            case '\f':  out << "\\f"; break;
            case '\n':  out << "\\n"; break;
            case '\r':  out << "\\r"; break;
            case '\t':  out << "\\t"; break;
            default:
                // Control characters without a short escape take the four-digit form: 0x1f is
                // padded from "1f" to "001f".
                if (c < 0x20)
                    out << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
                else
                    out << juce::String::charToString (c);
                break;
        }
    }

    out << '"';
    return out.toUTF8();
}
