// The engine log: every line reaches the file whole, also when several writers (each
// call opens the file on its own, as several engine processes do) append at once.

#include "EngineLog.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

TEST (EngineLog, LongLinesOfConcurrentWritersNeverMix)
{
    const auto file = getEngineLogFile();
    file.deleteFile();
    constexpr int perWriter = 300;

    auto writer = [] (int w)
    {
        for (int i = 0; i < perWriter; ++i)
            logEngine ("writer-" + juce::String (w) + " " + juce::String (i) + " "
                       + juce::String::repeatedString (w == 0 ? "a" : "b", 1024 + 37 * (i % 40)));
    };

    std::thread a (writer, 0), b (writer, 1);
    a.join();
    b.join();

    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    int next[2] = { 0, 0 }, bad = 0;
    const std::regex whole ("\\[[^\\]]+\\] writer-([01]) ([0-9]+) (a+|b+)");

    for (auto& line : lines)
    {
        if (line.isEmpty() || ! (line.contains ("writer-") || line.containsOnly ("ab")))
            continue;

        std::smatch m;
        const auto s = line.toStdString();

        if (! std::regex_match (s, m, whole) || (m[3].str()[0] == 'a') != (m[1].str() == "0"))
        {
            ++bad;
            continue;
        }

        const int w = m[1].str() == "0" ? 0 : 1;
        EXPECT_EQ (std::stoi (m[2].str()), next[w]);
        EXPECT_EQ ((int) m[3].length(), 1024 + 37 * (next[w] % 40));
        ++next[w];
    }

    EXPECT_EQ (bad, 0) << "torn lines";
    EXPECT_EQ (next[0], perWriter);
    EXPECT_EQ (next[1], perWriter);
}
