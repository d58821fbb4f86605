/*
 * Steers a video player towards the audio clock and copies its newest picture into a JUCE image.
 * Each getFrame call first lets followAudio correct the player, once its item is ready, and then
 * asks the output for a picture at the resulting time. Small drift is worked off through the
 * playback rate, larger drift by an exact seek. Both branches of followAudio stamp
 * lastSeekHostTime, which spaces the seeks out.
 */
#include "VideoFrameExtractor.h"

#include <cmath>
#include <cstring>

VideoFrameExtractor::VideoFrameExtractor (const juce::String& path)
    : VideoFrameExtractor (createAssetPlayer (path, HostClock::system()), HostClock::system())
{
}

VideoFrameExtractor::VideoFrameExtractor (std::unique_ptr<VideoPlayer> player, const HostClock& clock)
    : avPlayer (std::move (player)),
      videoOutput (&avPlayer->getVideoOutput()),
      hostClock (clock)
{
    // The player stays paused (rate 0) until followAudio sets a rate.
}

VideoFrameExtractor::~VideoFrameExtractor()
{
    avPlayer->pause();
    lastFrame = {};
    // videoOutput points into the player, so it is cleared before the player goes.
    videoOutput = nullptr;
    avPlayer.reset();
}

juce::Image VideoFrameExtractor::getFrame (double audioTime, bool playing, float rate)
{
    if (avPlayer->getItemStatus() == PlayerItemStatus::readyToPlay)
        followAudio (audioTime, playing, rate);

    const auto itemTime = playing ? videoOutput->itemTimeForHostTime (hostClock.now())
                                  : avPlayer->getCurrentTime();

    // Without a new picture lastFrame stays, so callers get the previous image again, or a null
    // one before the first.
    if (itemTime.valid && videoOutput->hasNewPixelBufferForItemTime (itemTime))
        if (auto buffer = videoOutput->copyPixelBufferForItemTime (itemTime, nullptr))
            lastFrame = toImage (*buffer);

    return lastFrame;
}

void VideoFrameExtractor::followAudio (double audioTime, bool playing, float rate)
{
    // Positive when the video is behind the audio.
    auto d = audioTime - avPlayer->getCurrentTime().seconds;
    const auto now = hostClock.now();

    if (playing)
    {
        // A player started from rest starts at the audio's time, so that it runs in step
        // from its first picture instead of settling somewhere inside the dead band.
        constexpr double startsInStepWithin = 0.005;
        const auto starting = avPlayer->getRate() == 0.0f && rate != 0.0f;

        // Inside the one-second wait, large drift is still worked off by the rate below.
        if (std::abs (d) > 0.4 && now - lastSeekHostTime > 1.0)
        {
            lastSeekHostTime = now;
            avPlayer->seekToTimeExactly (audioTime);
        }
        else if (starting && std::abs (d) > startsInStepWithin)
        {
            lastSeekHostTime = now;
            avPlayer->seekToTimeExactly (audioTime);
            // The seek removes the drift, so the rate starts uncorrected.
            d = 0.0;
        }

        auto factor = 1.0f;

        if (std::abs (d) > 0.03)
        {
            const auto x = (float) (d * 0.5);
            // Half the drift, limited to 8% either way: 0.1 s behind gives 1.05, 0.3 s ahead gives
            // 0.92.
            factor = x < -0.08f ? 0.92f : 1.0f + juce::jmin (x, 0.08f);
        }

        const auto target = factor * rate;

        if (std::abs (avPlayer->getRate() - target) > 0.005f)
            avPlayer->setRate (target);
    }
    else
    {
        if (avPlayer->getRate() != 0.0f)
            avPlayer->pause();

        // While scrubbing, at most four seeks a second; a skipped one is caught up by a later
        // call.
        if (std::abs (d) > 0.05 && now - lastSeekHostTime > 0.25)
        {
            lastSeekHostTime = now;
            avPlayer->seekToTimeExactly (audioTime);
        }
    }
}

juce::Image VideoFrameExtractor::toImage (const PixelBuffer& buffer)
{
    const auto w = buffer.getWidth();
    const auto h = buffer.getHeight();

    if (w <= 0 || h <= 0)
        return {};

    juce::Image image (juce::Image::ARGB, w, h, false, juce::SoftwareImageType());

    {
        // Rows are copied singly because either side may pad its rows beyond w * 4 bytes.
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
        const auto* base = buffer.getBaseAddress();
        const auto stride = (size_t) buffer.getBytesPerRow();

        // JUCE's ARGB pixels lie in memory as B, G, R, A on little-endian machines: the bytes go over unchanged.
        for (int y = 0; y < h; ++y)
            std::memcpy (data.getLinePointer (y), base + (size_t) y * stride, (size_t) w * 4);
    }

    return image;
}
