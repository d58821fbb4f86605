// A long VBR MP3 without a Xing header through the FFmpeg layer's audio stream: the
// length before and after its frames are indexed, how long the index takes, and where
// seeks land against ffmpeg's decode.
//   marovane_media_index_bench [--minutes 120]

#include "AVAssetAudioStream.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <vector>

namespace
{
    constexpr double rate = 44100.0;
    constexpr int pieceSeconds = 120;

    // The output is read to its end before the wait, because a child blocked on a full pipe would
    // never exit. The comma operator drops the text, and only exit code 0 counts as success.
    bool run (const juce::StringArray& command)
    {
        juce::ChildProcess process;
        return process.start (command, juce::ChildProcess::wantStdErr) && (process.readAllProcessOutput(), true)
            && process.waitForProcessToFinish (300000) && process.getExitCode() == 0;
    }

    // Decodes to mono 32-bit floats. No output rate is asked for, so the samples keep the file's
    // own 44100 Hz and an index divided by rate is a time in seconds.
    std::vector<float> decode (const juce::File& file, const juce::File& raw)
    {
        run ({ "ffmpeg", "-nostdin", "-loglevel", "quiet", "-y", "-i", file.getFullPathName(), "-ac", "1", "-f", "f32le", raw.getFullPathName() });
        juce::MemoryBlock data;
        raw.loadFileAsData (data);
        const auto* f = static_cast<const float*> (data.getData());
        return std::vector<float> (f, f + data.getSize() / sizeof (float));
    }

    // The time returned counts from the start of s, not from the index where the search begins.
    // The beeps peak at 0.5, well above the 0.1 threshold; -1 means nothing that loud was found.
    double firstSound (const std::vector<float>& s, size_t from)
    {
        for (auto i = from; i < s.size(); ++i)
            if (std::abs (s[i]) > 0.1f)
                return (double) i / rate;

        return -1.0;
    }

    double seconds (std::chrono::steady_clock::time_point since)
    {
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - since).count();
    }
}

int main (int argc, char** argv)
{
    int minutes = 120;

    // The lower limit of 2 minutes guarantees at least one copy of the 120 s piece.
    for (int i = 1; i + 1 < argc; ++i)
        if (juce::String (argv[i]) == "--minutes")
            minutes = juce::jmax (2, juce::String (argv[i + 1]).getIntValue());

    const auto folder = juce::File::createTempFile ("media-index-bench");
    folder.createDirectory();
    const auto piece = folder.getChildFile ("piece.mp3");
    const auto whole = folder.getChildFile ("long.mp3");

    // Noise, then a beep a second 10 Hz higher each second: bare frames (no tags, no
    // Xing frame), so that copies joined end to end are one long stream.
    if (! run ({ "ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                 "aevalsrc=if(lt(t\\,3)\\,0.5*(random(0)*2-1)\\,if(lt(mod(t\\,1)\\,0.05)\\,0.5*sin(2*PI*(500+10*floor(t))*t)\\,0)):s=44100:d="
                     + juce::String (pieceSeconds),
                 "-ac", "1", "-c:a", "libmp3lame", "-q:a", "6", "-write_xing", "0", "-id3v2_version", "0", "-write_id3v1", "0",
                 piece.getFullPathName() }))
    {
        std::cerr << "ffmpeg failed\n";
        return 1;
    }

    juce::MemoryBlock bytes, all;
    piece.loadFileAsData (bytes);
    // Integer division rounds down to whole pieces: 5 minutes give 300 / 120 = 2 copies, and the
    // file is then reported as 4 minutes long.
    const auto copies = minutes * 60 / pieceSeconds;

    for (int i = 0; i < copies; ++i)
        all.append (bytes.getData(), bytes.getSize());

    whole.replaceWithData (all.getData(), all.getSize());

    const auto reference = decode (piece, folder.getChildFile ("piece.f32"));
    const auto pieceLength = (double) reference.size() / rate;
    // The copies are identical, so decoding one piece and multiplying gives the reference length
    // without decoding the whole file.
    const auto realLength = pieceLength * copies;
    std::cout << "file: " << copies * pieceSeconds / 60 << " min, " << all.getSize() / 1000000 << " MB\n";

    const auto opened = std::chrono::steady_clock::now();
    AVAssetAudioStream stream;

    if (! stream.open (whole.getFullPathName(), rate))
    {
        std::cerr << "the stream does not open\n";
        return 1;
    }

    const auto estimate = stream.getLengthSeconds();
    std::cout << "open: " << juce::String (seconds (opened) * 1000.0, 1) << " ms\n";
    std::cout << "length: real " << juce::String ((juce::int64) std::llround (realLength * 1000.0)) << " ms, estimated at open "
              << juce::String ((juce::int64) std::llround (estimate * 1000.0)) << " ms\n";

    // A length that differs from the one at open is the sign that the index is ready. If it never
    // changes, the loop gives up 60 s after opening. The time printed next therefore includes the
    // opening itself.
    while (stream.getLengthSeconds() == estimate && seconds (opened) < 60.0)
        juce::Thread::sleep (1);

    std::cout << "length after " << juce::String (seconds (opened) * 1000.0, 1) << " ms: "
              << juce::String ((juce::int64) std::llround (stream.getLengthSeconds() * 1000.0)) << " ms (off by "
              << juce::String ((stream.getLengthSeconds() - realLength) * 1000.0, 1) << " ms)\n";

    std::vector<float> left (8192), right (8192);

    for (const auto target : { 60.3, realLength * 0.5 + 0.3, realLength - 60.0 + 0.3, realLength - 1.7 })
    {
        const auto started = std::chrono::steady_clock::now();
        stream.seek (target);
        // The time taken covers the seek and this first block only; the reads below merely collect
        // enough sound to find a beep.
        auto got = stream.read (left.data(), right.data(), (int) left.size());
        const auto took = seconds (started);
        std::vector<float> heard (left.begin(), left.begin() + got);

        // Beeps start a second apart, so 1.5 s of sound reaches the next one. A short read ends
        // the loop, as near the end of the file.
        while (got == (int) left.size() && heard.size() < (size_t) (1.5 * rate))
        {
            got = stream.read (left.data(), right.data(), (int) left.size());
            heard.insert (heard.end(), left.begin(), left.begin() + got);
        }
        // Folds the target back into a single piece, where the reference can be searched. For 60.3
        // s the search starts at sample 2659230 and meets the beep near 61 s, so about 0.7 s of
        // quiet is expected after the seek.
        const auto inPiece = std::fmod (target, pieceLength);
        const auto expected = firstSound (reference, (size_t) (inPiece * rate)) - inPiece;
        const auto onset = firstSound (heard, 0);

        std::cout << "seek to " << juce::String (target, 1) << " s: " << juce::String (took * 1000.0, 1) << " ms, first beep "
                  << (onset < 0 ? juce::String ("not heard") : "off by " + juce::String ((onset - expected) * 1000.0, 1) + " ms") << "\n";
    }

    folder.deleteRecursively();
    return 0;
}
