// The video window through the whole chain: MarovaneHost plays a video track through
// the plug-in and the real engine, and the test reads the engine's window from
// screenshots of the X display.

#include "E2EHarness.h"
#include "ScreenCapture.h"
#include "../../shared/SessionLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

using namespace e2e;

namespace
{
// One colour per second of the test clip.
const juce::Colour palette[] = { juce::Colour (0xffff0000), juce::Colour (0xff00ff00), juce::Colour (0xff0000ff),
                                 juce::Colour (0xffffff00), juce::Colour (0xffff00ff), juce::Colour (0xff00ffff),
                                 juce::Colour (0xffffffff), juce::Colour (0xff808080) };
constexpr int clipSeconds = 8;

double distance (juce::Colour a, juce::Colour b)
{
    const auto dr = (double) a.getRed() - b.getRed(), dg = (double) a.getGreen() - b.getGreen(), db = (double) a.getBlue() - b.getBlue();
    return std::sqrt (dr * dr + dg * dg + db * db);
}

// The second of the clip a colour belongs to, -1 when it is none of them.
int secondOf (juce::Colour c)
{
    for (int k = 0; k < clipSeconds; ++k)
        if (distance (c, palette[k]) < 60.0)
            return k;

    return -1;
}

bool isBlack (juce::Colour c) { return c.getRed() < 24 && c.getGreen() < 24 && c.getBlue() < 24; }

// 320 x 240 (4:3), a new colour every second, keyframes every second, with a tone.
juce::File colourClip()
{
    auto file = workFolder().getChildFile ("colours.mp4");

    if (file.existsAsFile())
        return file;

    juce::String inputs, links;

    for (int k = 0; k < clipSeconds; ++k)
    {
        inputs << " -f lavfi -i color=c=0x" << palette[k].toDisplayString (false) << ":s=320x240:r=25:d=1";
        links << "[" << k << ":v]";
    }

    ffmpeg (inputs + " -f lavfi -i sine=frequency=440:sample_rate=48000:duration=" + juce::String (clipSeconds)
                + " -filter_complex " + links + "concat=n=" + juce::String (clipSeconds) + ":v=1:a=0[v] -map [v] -map "
                + juce::String (clipSeconds) + ":a -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 25 -c:a aac -ac 2",
            file);
    return file;
}

// Sends a command to the engine through the session's command queue, as the plug-in does.
bool sendToEngine (const juce::File& sessionFile, const juce::String& text)
{
    juce::MemoryMappedFile map (sessionFile, juce::MemoryMappedFile::readWrite, false);

    if (map.getData() == nullptr || map.getSize() != Session::fileSize)
        return false;

    auto* base = static_cast<char*> (map.getData());
    auto& writeIndex = *reinterpret_cast<std::atomic<int32_t>*> (base + Session::writeIndexOffset);
    auto& readIndex = *reinterpret_cast<std::atomic<int32_t>*> (base + Session::readIndexOffset);
    const auto w = writeIndex.load();
    const auto next = (w + 1) % Session::numSlots;

    if (w < 0 || w >= Session::numSlots || next == readIndex.load())
        return false;

    auto* slot = base + Session::slotsOffset + (size_t) w * Session::slotSize;
    const auto utf8 = text.toStdString();
    std::memcpy (slot + 1, utf8.c_str(), utf8.size() + 1);
    reinterpret_cast<std::atomic<uint8_t>*> (slot)->exchange (1);
    writeIndex.exchange (next);
    return true;
}

// The host's most recent STATUS line of a counted block.
juce::String latestStatus (const HostProcess& host)
{
    const auto lines = statusLines (host.output());
    return lines.isEmpty() ? juce::String() : lines[lines.size() - 1];
}

double mediaTime (const juce::String& status)
{
    return doubleField (status, "pos") * doubleField (status, "dur") / 1000.0;
}

class VideoE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const auto why = whyEngineTestCannotRun ({ "ffmpeg", "xwininfo", "import" }); why.isNotEmpty())
            GTEST_SKIP() << why;
    }
};
} // namespace

TEST_F (VideoE2E, WindowShowsThePictureOfTheAudioTimeLetterboxedAndBlackAfterUnload)
{
    const auto clip = colourClip();
    ASSERT_TRUE (clip.existsAsFile());

    HostProcess host;
    ASSERT_TRUE (host.start ({ "--state-xml", stateFor (clip).getFullPathName(), "--wait-ready", "30", "--rate", "48000",
                               "--block", "512", "--seconds", "9", "--status-every", "10", "--midi", "15@0", "--print-session" }));

    const auto session = host.waitForLine ("SESSION ", 30000).fromFirstOccurrenceOf ("SESSION ", false, false).trim();
    ASSERT_TRUE (session.isNotEmpty()) << host.output();
    ASSERT_TRUE (host.waitForLine ("READY", 40000).isNotEmpty()) << host.output() << engineLog();

    int judged = 0;
    int lastBlock = 0;

    for (int k = 1; k <= clipSeconds - 2; ++k)
    {
        SCOPED_TRACE ("second " + juce::String (k));

        // A moment well inside second k of the audio, then the picture on screen.
        juce::String before;
        ASSERT_TRUE (waitUntil ([&]
        {
            before = latestStatus (host);
            return intField (before, "playing") == 1 && mediaTime (before) > k + 0.3;
        }, 20000)) << host.output();

        // A slow screenshot of the second before can make this one pass unseen.
        if (mediaTime (before) >= k + 0.6)
            continue;

        const auto area = findVideoWindow();
        const auto screen = screenshot();
        ASSERT_TRUE (screen.isValid());
        ASSERT_GT (area.width, 0) << "no video window";

        juce::String after;
        ASSERT_TRUE (waitUntil ([&] { after = latestStatus (host); return intField (after, "block") > intField (before, "block"); }, 10000));

        lastBlock = juce::jmax (lastBlock, intField (after, "block"));

        // A screenshot that took too long to be sure of the second is not judged.
        if (mediaTime (after) > k + 0.9)
            continue;

        const auto cy = area.y + area.height / 2;
        const auto centre = screen.getPixelAt (area.x + area.width / 2, cy);
        EXPECT_EQ (secondOf (centre), k) << "centre " << centre.toDisplayString (false) << " between " << before << "\n and " << after;

        // 4:3 in the window's shape: the picture fills the height and black bars fill the sides.
        const auto drawnWidth = juce::roundToInt ((double) area.height * 4.0 / 3.0);
        const auto bar = (area.width - drawnWidth) / 2;
        ASSERT_GT (bar, 8) << "the window is not wider than 4:3";

        int firstLit = -1, lastLit = -1;
        for (int x = 0; x < area.width; ++x)
            if (! isBlack (screen.getPixelAt (area.x + x, cy)))
            {
                firstLit = firstLit < 0 ? x : firstLit;
                lastLit = x;
            }

        EXPECT_NEAR (firstLit, bar, 3);
        EXPECT_NEAR (lastLit, area.width - 1 - bar, 3);
        EXPECT_EQ (secondOf (screen.getPixelAt (area.x + area.width / 2, area.y + 4)), k) << "the picture fills the height";
        ++judged;
    }

    EXPECT_GE (judged, 3);

    // "unload": the engine drops the track and the window turns black.
    ASSERT_TRUE (sendToEngine (juce::File (session), "{\"type\":\"unload\"}"));
    EXPECT_TRUE (host.waitForLineWhere ("STATUS ", [lastBlock] (const juce::String& l)
                 { return intField (l, "block") > lastBlock && intField (l, "dur") == 0 && intField (l, "playing") == 0; }, 10000)
                     .isNotEmpty()) << host.output();

    juce::Colour centre;
    EXPECT_TRUE (waitUntil ([&]
    {
        const auto area = findVideoWindow();
        const auto screen = screenshot();
        centre = screen.isValid() ? screen.getPixelAt (area.x + area.width / 2, area.y + area.height / 2) : juce::Colours::white;
        return isBlack (centre);
    }, 10000)) << centre.toDisplayString (false);

    ASSERT_TRUE (host.waitForExit (60000)) << host.output();
    EXPECT_EQ (host.exitCode(), 0);
    EXPECT_EQ (intField (host.output().fromFirstOccurrenceOf ("SESSIONINFO ", true, false), "engineReady"), 1) << host.output();
}

TEST_F (VideoE2E, BrokenVideoFilesFailToLoadAndTheEngineRunsOn)
{
    const auto clip = colourClip();
    ASSERT_TRUE (clip.existsAsFile());

    // Cut in half before its index, and random bytes with a video extension.
    const auto cut = workFolder().getChildFile ("cut.mp4");
    ASSERT_TRUE (MediaTools::copyFirstBytes (cut, clip, (size_t) clip.getSize() / 2));

    const auto garbage = workFolder().getChildFile ("garbage.mov");
    ASSERT_TRUE (MediaTools::writeRandomBytes (garbage, 48 * 1024, 99));

    auto failures = []
    {
        const auto log = engineLog();
        int n = 0;
        for (auto at = log.indexOf ("SingleDeckPlayer: FAILED to load file!"); at >= 0; at = log.indexOf (at + 1, "SingleDeckPlayer: FAILED to load file!"))
            ++n;
        return n;
    };

    for (const auto& file : { cut, garbage })
    {
        SCOPED_TRACE (file.getFileName());
        const auto failedBefore = failures();

        const auto r = runHost ({ "--state-xml", stateFor (file).getFullPathName(), "--wait-ready", "30", "--seconds", "1.5",
                                  "--midi", "15@0", "--status-every", "20", "--print-session" }, 90000);
        ASSERT_EQ (r.exitCode, 0) << r.output << engineLog();

        const auto info = r.line ("SESSIONINFO ");
        EXPECT_EQ (intField (info, "lastLoadId"), 1) << info;
        EXPECT_EQ (intField (info, "lastLoadOk"), 0) << info;
        EXPECT_EQ (intField (info, "isPlaying"), 0) << info;
        EXPECT_EQ (intField (info, "durationMs"), 0) << info;
        EXPECT_EQ (failures(), failedBefore + 1) << engineLog();

        // The engine stayed up for the whole run: still ready and still beating at the end.
        EXPECT_EQ (intField (info, "engineReady"), 1) << info;
        const auto statuses = r.linesWith ("STATUS ");
        ASSERT_GE (statuses.size(), 2);
        EXPECT_GT (intField (statuses[statuses.size() - 1], "ehb"), intField (r.line ("STATUS "), "ehb")) << r.output;
    }
}
