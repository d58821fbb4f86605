// POSIX form: the descriptor is opened with O_NONBLOCK, so that a FIFO never blocks the
// open, and checked with fstat before a byte is read.

#include "BoundedFileRead.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool BoundedFileRead::isRegularFile (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

bool BoundedFileRead::readText (const juce::File& file, juce::int64 maxBytes, juce::String& text)
{
    text.clear();

    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

    if (fd < 0)
        return false;

    struct stat info {};
    bool ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && (juce::int64) info.st_size <= maxBytes;

    juce::MemoryBlock bytes;

    if (ok)
    {
        // One byte more than allowed tells a file that has grown since the fstat.
        const auto limit = (size_t) info.st_size + 1;
        bytes.setSize (limit);
        size_t got = 0;

        while (got < limit)
        {
            const auto n = ::read (fd, static_cast<char*> (bytes.getData()) + got, limit - got);

            if (n > 0)
                got += (size_t) n;
            else if (n == 0)
                break;
            else if (errno != EINTR)
            {
                ok = false;
                break;
            }
        }

        ok = ok && (juce::int64) got <= maxBytes;

        if (ok)
            text = juce::String::createStringFromData (bytes.getData(), (int) got);
    }

    ::close (fd);
    return ok;
}
