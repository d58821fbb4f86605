#pragma once

// Files that are no regular files under a name a user might pick: FIFOs and links to
// devices, with a writer that wakes anybody who blocks on a FIFO, so that a test of a
// reader that would hang ends instead (and shows what the reader then took in).

#include <juce_core/juce_core.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace HostileFiles
{
    inline bool makeFifo (const juce::File& file)
    {
        file.deleteFile();
        return ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0;
    }

    inline bool makeLink (const juce::File& link, const juce::String& target)
    {
        link.deleteFile();
        return juce::File (target).createSymbolicLink (link, true);
    }

    // While it lives, writes `text` into the FIFO whenever a reader has it open.
    class FifoFeeder
    {
    public:
        FifoFeeder (const juce::File& fifo, const juce::String& textToWrite)
            : path (fifo.getFullPathName().toStdString()), text (textToWrite.toStdString()),
              worker ([this] { run(); })
        {
        }

        ~FifoFeeder()
        {
            stop = true;
            worker.join();
        }

        int timesFed() const { return fed.load(); }

    private:
        void run()
        {
            while (! stop)
            {
                // Without a reader this open fails at once (ENXIO).
                const int fd = ::open (path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);

                if (fd >= 0)
                {
                    [[maybe_unused]] const auto n = ::write (fd, text.data(), text.size());
                    ::close (fd);
                    ++fed;
                }

                std::this_thread::sleep_for (std::chrono::milliseconds (20));
            }
        }

        std::string path, text;
        std::atomic<bool> stop { false };
        std::atomic<int> fed { 0 };
        std::thread worker;
    };
}
