// libFuzzer target: arbitrary bytes as the plug-in's command queue would carry them.
// Each input is split at line ends into up to 8 slot texts (the last may fill its slot
// without a terminating zero); a fresh player then runs two pump passes over them, so
// commands are parsed, dispatched and their audio rendered into the ring. "@WAV@" in an
// input stands for the path of a short generated WAV file.

#include "EngineCore.h"
#include "EngineLog.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
    struct FuzzSession
    {
        FuzzSession()
        {
            folder = juce::File::createTempFile ("marovane-fuzz");
            folder.createDirectory();

            ok = shm.createSessionIn (folder);
            wavPath = makeWav (folder.getChildFile ("a.wav"));
        }

        static juce::String makeWav (const juce::File& file)
        {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::OutputStream> out (file.createOutputStream());
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), 44100.0, 2, 16, {}, 0));

            if (writer == nullptr)
                return {};

            out.release();
            juce::AudioBuffer<float> buffer (2, 11025);

            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (0, i, std::sin ((float) i * 0.06f) * 0.5f), buffer.setSample (1, i, 0.25f);

            writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
            return file.getFullPathName();
        }

        juce::File folder;
        SharedMemoryManager shm { SessionRole::creator };
        juce::String wavPath;
        bool ok = false;
    };

    FuzzSession* session = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The engine log goes to a throw-away home, not the user's.
    static char pattern[] = "/tmp/marovane-fuzz-home-XXXXXX";

    if (const char* home = mkdtemp (pattern))
        setenv ("HOME", home, 1);

    unsetenv ("XDG_CONFIG_HOME");
    session = new FuzzSession();

    std::atexit ([]
    {
        const auto folder = session->folder;
        delete session;
        session = nullptr;
        folder.deleteRecursively();
        juce::File (pattern).deleteRecursively();
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (session == nullptr || ! session->ok)
        return 0;

    auto& shm = session->shm;
    std::memset (shm.base(), 0, Session::headerSize);
    shm.header->hostSampleRate.exchange (48000);
    shm.header->hostBlockSize.exchange (512);
    shm.commandWriteIndex().exchange (0);
    shm.commandReadIndex().exchange (0);

    const std::string wavPath = session->wavPath.toStdString();
    std::string input (reinterpret_cast<const char*> (data), size);

    for (size_t at; (at = input.find ("@WAV@")) != std::string::npos;)
        input.replace (at, 5, wavPath);

    constexpr size_t textBytes = Session::slotSize - 1;
    int slot = 0;
    size_t start = 0;

    while (start <= input.size() && slot < 8)
    {
        auto end = input.find ('\n', start);
        const bool last = end == std::string::npos || slot == 7;

        if (last)
            end = input.size();

        const auto length = std::min (end - start, textBytes);
        char* text = shm.slotText (slot);
        std::memcpy (text, input.data() + start, length);

        if (length < textBytes)
            text[length] = 0;

        shm.slotFlag (slot).exchange (1);
        ++slot;
        start = end + 1;

        if (last)
            break;
    }

    shm.commandWriteIndex().exchange (slot);

    SingleDeckPlayer player;
    std::atomic<bool> windowVisible { true };
    EngineCore core (shm, player, windowVisible);
    int shows = 0, quits = 0;
    core.onShowVideoWindow = [&] (bool) { ++shows; };
    core.onQuit = [&] { ++quits; };
    core.clock = [] { return (juce::uint32) 1000; };

    juce::AudioBuffer<float> block (2, 512);
    core.beginRun();

    for (int pass = 0; pass < 2; ++pass)
        core.runPass (block);

    // Whatever the commands did, the ring and queue indices stay inside the file.
    const int w = shm.header->audioWriteIndex.load();
    const int r = shm.commandReadIndex().load();

    if (w < 0 || w >= Session::ringFloats || (w & 1) != 0 || r < 0 || r >= Session::numSlots)
        std::abort();

    return 0;
}
