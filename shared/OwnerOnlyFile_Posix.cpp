// POSIX form: the file is created with mode 0600, never readable by other users.

#include "OwnerOnlyFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool createOwnerOnlyZeroFile (const juce::File& file, size_t numBytes)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);

    if (fd < 0)
        return false;

    // Real zero bytes rather than a hole, so that a full disk shows here, not as a
    // fault when the mapping is written.
    static const char zeros[65536] = {};
    bool ok = true;

    for (size_t left = numBytes; left > 0 && ok;)
    {
        const auto n = ::write (fd, zeros, juce::jmin (left, sizeof (zeros)));

        if (n > 0)
            left -= (size_t) n;
        else
            ok = n < 0 && errno == EINTR;
    }

    ok = (::close (fd) == 0) && ok;

    if (! ok)
        file.deleteFile();

    return ok;
}
