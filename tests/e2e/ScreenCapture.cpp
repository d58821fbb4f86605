#include "ScreenCapture.h"
#include "E2EHarness.h"

namespace e2e
{
// Where the engine's video window lies on the screen, from the display's window tree:
//   0x400011 "Marovane2 Video Output": ("MarovaneEngine" "MarovaneEngine")  640x360+320+332  +320+332
WindowArea findVideoWindow()
{
    juce::String text;
    WindowArea area;

    if (! runCommand ({ "xwininfo", "-root", "-tree" }, 10000, &text))
        return area;

    for (const auto& line : juce::StringArray::fromLines (text))
    {
        if (! line.contains ("\"Marovane2 Video Output\":"))
            continue;

        auto tokens = juce::StringArray::fromTokens (line.fromLastOccurrenceOf (")", false, false), " ", "");
        tokens.removeEmptyStrings();

        if (tokens.size() < 2)
            continue;

        const auto size = tokens[0].upToFirstOccurrenceOf ("+", false, false);
        const auto origin = juce::StringArray::fromTokens (tokens[1], "+", "");
        area.width = size.upToFirstOccurrenceOf ("x", false, false).getIntValue();
        area.height = size.fromFirstOccurrenceOf ("x", false, false).getIntValue();
        area.x = origin[1].getIntValue();
        area.y = origin[2].getIntValue();

        if (area.width > 1 && area.height > 1)
            return area;
    }

    return {};
}

juce::Image screenshot (const juce::String& name)
{
    const auto file = workFolder().getChildFile (name);
    file.deleteFile();

    if (! runCommand ({ "/usr/bin/import", "-window", "root", file.getFullPathName() }, 20000))
        return {};

    return juce::ImageFileFormat::loadFrom (file);
}
} // namespace e2e
