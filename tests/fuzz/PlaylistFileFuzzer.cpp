// libFuzzer target: arbitrary bytes as the text of a playlist file, through the reader
// the playlist view uses. "@WAV@" in an input stands for the path of a file that
// exists, so entries get past the missing-file test. Every entry read must lie in the
// sliders' ranges for volume and speed.

#include "PlaylistFileReader.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
    juce::File* media = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    media = new juce::File (juce::File::createTempFile (".wav"));
    media->replaceWithText ("not really audio");

    std::atexit ([]
    {
        media->deleteFile();
        delete media;
        media = nullptr;
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (media == nullptr || size > (1u << 22))
        return 0;

    std::string input (reinterpret_cast<const char*> (data), size);
    const auto path = media->getFullPathName().toStdString();

    for (size_t at; (at = input.find ("@WAV@")) != std::string::npos;)
        input.replace (at, 5, path);

    std::vector<PlaylistItem> items;
    int missing = 0;
    const auto result = PlaylistFileReader::read (juce::String::fromUTF8 (input.data(), (int) input.size()), items, missing);

    if (result != PlaylistFileReader::Result::read && (! items.empty() || missing != 0))
        std::abort();

    for (const auto& item : items)
        if (! (item.volume >= 0.0f && item.volume <= PlaylistItem::maxVolume() && item.speed >= 0.1f && item.speed <= 2.1f)
            || ! juce::File::isAbsolutePath (item.path) || ! juce::File (item.path).existsAsFile() || missing < 0)
            std::abort();

    return 0;
}
