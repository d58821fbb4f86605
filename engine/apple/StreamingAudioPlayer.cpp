/*
 * Plays one stream through a resampler and publishes position, length and end of playback in
 * atomics. render pulls a block from the resampler, which calls StreamSource::getNextAudioBlock as
 * often as it needs input; that reads the stream and counts its frames, and render turns the count
 * into a position. The stream and the count are plain fields, so setStream and seekSeconds must
 * not run during a render.
 */
#include "StreamingAudioPlayer.h"

#include <cmath>

void StreamingAudioPlayer::StreamSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    int got = 0;
    auto* buffer = info.buffer;

    if (stream != nullptr && ! exhausted && buffer->getNumChannels() > 0)
    {
        float* left = buffer->getWritePointer (0, info.startSample);
        // A mono buffer has no channel 1, so both pointers then lead to channel 0.
        float* right = buffer->getWritePointer (juce::jmin (1, buffer->getNumChannels() - 1), info.startSample);

        got = stream->read (left, right, info.numSamples);
        framesRead += got;
        // A short read marks the end, and the stream is not read again until a seek or a new
        // stream resets the flag.
        exhausted = got < info.numSamples;
    }

    // If 200 of 512 frames were read, the 312 after them are zeroed, so no old samples are heard.
    if (got < info.numSamples)
        for (int ch = 0; ch < buffer->getNumChannels(); ++ch)
            buffer->clear (ch, info.startSample + got, info.numSamples - got);
}

StreamingAudioPlayer::StreamingAudioPlayer()
{
    resampler.prepareToPlay (blockSize, dawRate);
}

StreamingAudioPlayer::~StreamingAudioPlayer() = default;

void StreamingAudioPlayer::applyRatio()
{
    // A 44100 Hz stream at rate 1 and a DAW rate of 48000 gives 0.91875 input frames per output
    // frame; rate 2 doubles that.
    if (source.stream != nullptr)
        resampler.setResamplingRatio (source.stream->getSampleRate() * (double) rate.load() / dawRate);
}

void StreamingAudioPlayer::prepareToPlay (int samplesPerBlock, double dawSampleRate)
{
    blockSize = samplesPerBlock >= 2 ? samplesPerBlock : 1;
    // NaN fails the comparison as well and falls back to 44100.
    dawRate = dawSampleRate > 1000.0 ? dawSampleRate : 44100.0;
    resampler.prepareToPlay (blockSize, dawRate);
    applyRatio();
}

void StreamingAudioPlayer::setStream (std::unique_ptr<MediaAudioStream> newStream)
{
    playing.exchange (false);
    ended.exchange (false);
    source.stream = std::move (newStream);
    durationSeconds.exchange (source.stream != nullptr ? source.stream->getLengthSeconds() : 0.0);
    source.startOffsetSeconds = 0.0;
    source.framesRead = 0;
    source.exhausted = false;
    positionSeconds.exchange (0.0);
    startAtOwnGain = true;
    // The resampler still holds samples of the previous stream, which would otherwise sound at the
    // start of this one.
    resampler.flushBuffers();
    applyRatio();
}

void StreamingAudioPlayer::seekSeconds (double seconds)
{
    if (source.stream == nullptr)
        return;

    // In a 10 second stream, a seek to 12 goes to 10 and one to -3 goes to 0.
    const double t = std::isnan (seconds) ? 0.0 : juce::jlimit (0.0, durationSeconds.load(), seconds);

    source.stream->seek (t);
    source.startOffsetSeconds = t;
    // Frames are counted from the seek target, so offset and count must change together.
    source.framesRead = 0;
    source.exhausted = false;
    positionSeconds.exchange (t);
    resampler.flushBuffers();
}

void StreamingAudioPlayer::refreshLength()
{
    if (source.stream != nullptr)
        durationSeconds.exchange (source.stream->getLengthSeconds());
}

void StreamingAudioPlayer::setRate (float newRate)
{
    rate.exchange (newRate);
    applyRatio();
}

void StreamingAudioPlayer::render (const juce::AudioSourceChannelInfo& info)
{
    if (! playing.load() || source.stream == nullptr)
    {
        info.clearActiveBufferRegion();
        return;
    }

    resampler.getNextAudioBlock (info);

    // A new track starts at its own gain; only changes during playback ramp.
    if (startAtOwnGain)
    {
        lastGain = volume;
        startAtOwnGain = false;
    }

    auto* buffer = info.buffer;

    // A buffer marked as cleared holds only zeros, so there is nothing to scale.
    if (buffer->getNumChannels() > 0 && info.numSamples > 0 && ! buffer->hasBeenCleared())
    {
        // From gain 1.0 to 0.5 over 500 samples the step is -0.001. The last sample gets 0.501,
        // and the next block starts at exactly 0.5.
        const float step = (volume - lastGain) / (float) info.numSamples;

        for (int ch = 0; ch < buffer->getNumChannels(); ++ch)
        {
            float* samples = buffer->getWritePointer (ch, info.startSample);
            float g = lastGain;

            for (int i = 0; i < info.numSamples; ++i)
            {
                samples[i] *= g;
                g += step;
            }
        }
    }

    lastGain = volume;

    // A stream whose length was an estimate corrects it as it reads.
    durationSeconds.exchange (source.stream->getLengthSeconds());

    const double streamRate = source.stream->getSampleRate();

    // After a seek to 30 s, 88200 frames read at 44100 Hz give 32 s. This is time in the stream,
    // so a faster playback rate moves it faster.
    if (streamRate > 0.0)
        positionSeconds.exchange (juce::jmin (durationSeconds.load(),
                                              source.startOffsetSeconds + (double) source.framesRead / streamRate));

    // Checked last, so the block with the final samples is still rendered in full before playback
    // stops.
    if (source.exhausted)
    {
        playing.exchange (false);
        ended.exchange (true);
    }
}
