#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

// Where each frame of a bare audio stream starts and at what time, read from the frame
// headers alone, without decoding: MPEG audio (MP3 and its layer I and II kin) or ADTS
// AAC. Times are of the raw decoded sample sequence: the first audio frame starts at 0.
class AudioFrameIndex
{
public:
    enum class Kind { mpegAudio, adts };

    // Null when the file holds no run of valid frames or shouldStop (polled) returned true.
    static std::unique_ptr<AudioFrameIndex> build (const juce::File& file, Kind kind = Kind::mpegAudio,
                                                   const std::function<bool()>& shouldStop = {});

    // Same, from bytes in memory.
    static std::unique_ptr<AudioFrameIndex> build (const juce::uint8* data, size_t size, Kind kind = Kind::mpegAudio,
                                                   const std::function<bool()>& shouldStop = {});

    int getNumFrames() const noexcept { return (int) positions.size(); }

    // Sum of every frame's samples over its own rate.
    double getTotalSeconds() const noexcept { return totalSeconds; }

    // Frames the file's leading Xing/Info frame says it has, -1 when it has none.
    juce::int64 getDeclaredFrames() const noexcept { return declaredFrames; }

    // The encoder's padding at the end of what that frame describes, in samples at the
    // first frame's rate; -1 when not told.
    int getEndPadding() const noexcept { return endPadding; }
    int getFirstSampleRate() const noexcept { return firstRate; }

    // Time of the frame starting at that byte, NaN when no frame starts there.
    double timeOfFrameAt (juce::int64 bytePosition) const noexcept;

    // Byte where the frame holding that time starts, framesBefore frames earlier (as far
    // as the first frame).
    juce::int64 positionForTime (double seconds, int framesBefore = 0) const noexcept;

    double timeOfFrame (int index) const noexcept { return times[(size_t) index]; }
    juce::int64 positionOfFrame (int index) const noexcept { return positions[(size_t) index]; }

private:
    std::vector<juce::int64> positions;
    std::vector<double> times;
    double totalSeconds = 0.0;
    juce::int64 declaredFrames = -1;
    int endPadding = -1;
    int firstRate = 0;
};
