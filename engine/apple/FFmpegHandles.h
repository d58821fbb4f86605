#pragma once

// FFmpeg types behind the media layer's handles; included only by the layer's .cpp files.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "MediaAsset.h"

struct MediaAsset::Handle
{
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;       // reads `fd`; owned here, not by the format context
    int fd = -1;
    std::function<bool()> shouldStop;

    ~Handle();
};

// Clockwise rotation from a stream's display matrix, as FFmpeg's own tools read it.
int rotationOfStream (const AVStream* stream);
