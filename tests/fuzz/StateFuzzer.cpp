// libFuzzer target: arbitrary bytes as a host's state block, through the whole restore
// path of the plug-in on the message thread (the wrapper, the nesting count, the XML
// parser, the tag test, the playlist and the current track), then a save. An input
// that does not start with the wrapper's magic is wrapped as the host's block would
// be, so XML seeds reach the parser. Every item read must lie in the sliders' ranges.

#include "AudioEngine.h"
#include "SavedStateBlock.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
    AudioEngine* engine = nullptr;
    char home[] = "/tmp/marovane-state-fuzz-XXXXXX";

    bool inRange (const PlaylistItem& item)
    {
        return item.volume >= 0.0f && item.volume <= PlaylistItem::maxVolume()
            && item.speed >= 0.1f && item.speed <= 2.1f;
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // A throw-away home and temporary folder; "Marovane" is a file there, so the log
    // folder cannot be made and nothing is written per input.
    if (mkdtemp (home) == nullptr)
        return 0;

    const juce::File folder (home);
    folder.getChildFile ("Marovane").replaceWithText ("");
    folder.getChildFile ("tmp").createDirectory();
    setenv ("HOME", home, 1);
    setenv ("XDG_CONFIG_HOME", home, 1);
    setenv ("TMPDIR", folder.getChildFile ("tmp").getFullPathName().toRawUTF8(), 1);

    juce::MessageManager::getInstance();   // this thread is the message thread
    engine = new AudioEngine();

    std::atexit ([]
    {
        delete engine;
        engine = nullptr;
        juce::MessageManager::deleteInstance();
        juce::DeletedAtShutdown::deleteAll();
        juce::File (home).deleteRecursively();
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (engine == nullptr || size > (1u << 22))
        return 0;

    juce::MemoryBlock block;
    constexpr juce::uint32 magic = 0x21324356;

    if (size >= 4 && juce::ByteOrder::littleEndianInt (data) == magic)
    {
        block.append (data, size);
    }
    else
    {
        juce::MemoryOutputStream out (block, false);
        out.writeInt ((int) magic);
        out.writeInt ((int) size + 1);
        out.write (data, size);
        out.writeByte (0);
    }

    // What setStateInformation does, up to the editor's repaint.
    if (auto xml = SavedStateBlock::read (block.getData(), (int) block.getSize()))
        engine->setStateXml (xml.get());

    const auto& list = engine->playlist;

    for (const auto& item : list)
        if (! inRange (item))
            std::abort();

    if (list.empty() ? engine->currentIndex != -1 : (engine->currentIndex < 0 || engine->currentIndex >= (int) list.size()))
        std::abort();

    if (! (engine->currentVolume >= 0.0f && engine->currentVolume <= PlaylistItem::maxVolume()) && ! list.empty())
        std::abort();

    std::unique_ptr<juce::XmlElement> saved (engine->getStateXml());

    if (saved == nullptr || saved->getChildByName ("Playlist") == nullptr
        || saved->getChildByName ("Playlist")->getNumChildElements() != (int) list.size())
        std::abort();

    return 0;
}
