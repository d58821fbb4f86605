#include "NativeMediaPlayer_Apple.h"
#include "AVAssetAudioStream.h"
#include "FormatReaderStream.h"
#include "SilentStream.h"
#include "VideoFrameExtractor.h"

namespace
{
    constexpr double maxReaderSampleRate = 1.0e6;
}

NativeMediaPlayer_Apple::NativeMediaPlayer_Apple()
{
    // The formats whose readers know their exact length. Everything else, MP3 included,
    // goes to the asset reader, which decodes to the real end of the data and skips the
    // encoder delay that an MP3's own header declares.
    formatManager.registerFormat (new juce::WavAudioFormat(), true);
    formatManager.registerFormat (new juce::AiffAudioFormat(), false);
    formatManager.registerFormat (new juce::FlacAudioFormat(), false);
    formatManager.registerFormat (new juce::OggVorbisAudioFormat(), false);
}

NativeMediaPlayer_Apple::~NativeMediaPlayer_Apple()
{
    frameExtractor.reset();
}

bool NativeMediaPlayer_Apple::prepareToPlay (int samplesPerBlock, double sampleRate)
{
    requestedRate = sampleRate;
    audio.prepareToPlay (samplesPerBlock, sampleRate);
    return true;
}

void NativeMediaPlayer_Apple::unload()
{
    audio.setStream (nullptr);

    std::unique_ptr<VideoPlayer> stale;   // let go of outside the lock
    const juce::ScopedLock sl (videoLock);
    videoPath.clear();
    videoPathChanged = true;
    stale = std::move (preparedVideoPlayer);
}

bool NativeMediaPlayer_Apple::loadFile (const juce::String& path)
{
    unload();

    // An empty or relative path names no file (and would make juce::File assert).
    if (! juce::File::isAbsolutePath (path))
        return false;

    const juce::File file (path);

    // Devices, pipes and /proc entries report no size: reading them could block forever.
    if (! file.existsAsFile() || file.getSize() <= 0)
        return false;

    const bool isVideo = file.hasFileExtension ("mp4;m4v;mov");
    std::unique_ptr<MediaAudioStream> stream;

    if (! isVideo)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (file));

        if (reader != nullptr && reader->getFormatName() == juce::WavAudioFormat().getFormatName())
            FormatReaderStream::limitToWavData (*reader, file);

        // A header claiming an absurd rate would make the resampler pull (and allocate)
        // millions of frames per block; such files go to the asset reader instead.
        if (reader != nullptr && reader->sampleRate > 0 && reader->sampleRate <= maxReaderSampleRate
             && reader->lengthInSamples > 0)
            stream = std::make_unique<FormatReaderStream> (std::move (reader));
    }

    if (stream == nullptr)
    {
        auto asset = std::make_unique<AVAssetAudioStream>();

        if (asset->open (path, requestedRate))
            stream = std::move (asset);
        else if (asset->hasVideo && asset->lengthSeconds > 0)
            stream = std::make_unique<SilentStream> (requestedRate, asset->lengthSeconds);
    }

    if (stream == nullptr)
        return false;

    audio.setStream (std::move (stream));

    if (isVideo)
    {
        // Where pictures are shown, the video player starts opening the file now, so that
        // its first picture is ready by the time the message thread takes the path (and
        // the audio starts). Without a window nobody would take it.
        auto prepared = videoFramesWanted.load() ? createAssetPlayer (path) : nullptr;
        const juce::ScopedLock sl (videoLock);
        videoPath = path;
        videoPathChanged = true;
        preparedVideoPlayer = std::move (prepared);
    }

    return true;
}

void NativeMediaPlayer_Apple::play()
{
    if (! audio.hasStream())
        return;

    if (audio.ended.load())
    {
        audio.ended.exchange (false);
        audio.seekSeconds (0.0);
    }

    audio.playing.exchange (true);
}

void NativeMediaPlayer_Apple::stop()
{
    audio.playing.exchange (false);
    audio.ended.exchange (false);
    audio.seekSeconds (0.0);
}

float NativeMediaPlayer_Apple::getPosition() const noexcept
{
    const double duration = audio.durationSeconds.load();

    if (duration > 0)
        return (float) juce::jlimit (0.0, 1.0, audio.positionSeconds.load() / duration);

    return 0.0f;
}

void NativeMediaPlayer_Apple::setPosition (float fraction)
{
    audio.ended.exchange (false);
    audio.seekSeconds ((double) fraction * audio.durationSeconds.load());
}

juce::Image NativeMediaPlayer_Apple::getCurrentVideoFrame()
{
    videoFramesWanted.store (true);

    bool changed = false;
    juce::String path;
    std::unique_ptr<VideoPlayer> prepared;

    {
        const juce::ScopedLock sl (videoLock);
        changed = videoPathChanged;
        videoPathChanged = false;
        path = videoPath;

        if (changed)
            prepared = std::move (preparedVideoPlayer);
    }

    if (changed)
    {
        frameExtractor.reset();

        if (path.isNotEmpty())
            frameExtractor = prepared != nullptr ? std::make_unique<VideoFrameExtractor> (std::move (prepared), HostClock::system())
                                                 : std::make_unique<VideoFrameExtractor> (path);
    }

    if (frameExtractor == nullptr)
        return {};

    frameExtractor->videoOutput->setPresentationDelay (presentationDelaySeconds.load());

    const float rate = audio.rate.load();
    const double audioTime = juce::jmax (audio.positionSeconds.load() - (double) rate * bufferedLatencySeconds.load(), 0.0);
    return frameExtractor->getFrame (audioTime, audio.playing.load(), rate);
}
