#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// A media file opened for inspection: its duration, its tracks and the rotation of its
// first video track. Readers and players are made from it (FFmpeg underneath).
class MediaAsset
{
public:
    ~MediaAsset();

    // Null when the file cannot be opened as media. Once shouldStop (when given) returns
    // true, a read that waits for data, and so an open that waits, gives up within a few ms.
    static std::unique_ptr<MediaAsset> open (const juce::String& path, std::function<bool()> shouldStop = {});

    const juce::String& getPath() const noexcept { return path; }

    // Length in seconds; not finite when the container does not know it.
    double getDurationSeconds() const noexcept;

    // True when that length comes from the container's own index of its samples; false
    // when it is guessed from a header or the bit rate (MP3, ADTS AAC and other bare
    // streams), which files made by joining or variable bit rates contradict.
    bool hasExactDuration() const noexcept;

    // True for a bare MPEG audio stream (MP3), whose frames can be indexed from their headers.
    bool isMpegAudioStream() const noexcept;

    // True for a bare ADTS AAC stream, whose frames can be indexed the same way.
    bool isAdtsStream() const noexcept;

    // Media time of the first audio track's first raw decoded sample (negative when the
    // track starts after an encoder delay that is skipped), in seconds.
    double getRawAudioOffsetSeconds() const noexcept;

    int getNumVideoTracks() const noexcept;
    int getFirstAudioTrack() const noexcept;   // stream index, -1 when none
    int getFirstVideoTrack() const noexcept;   // stream index, -1 when none

    // Clockwise rotation (0, 90, 180 or 270) that shows the first video track upright.
    int getVideoRotation() const noexcept;

    struct Handle;
    Handle& getHandle() noexcept { return *handle; }

private:
    MediaAsset (const juce::String&, std::unique_ptr<Handle>);

    juce::String path;
    std::unique_ptr<Handle> handle;

    JUCE_DECLARE_NON_COPYABLE (MediaAsset)
};
