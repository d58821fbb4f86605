// POSIX form: the claim is a shared flock on a descriptor of the file; the kernel drops
// it when the process ends.

#include "SessionFileClaim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

int claimSessionFile (const juce::File& file)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);

    if (fd < 0)
        return -1;

    if (::flock (fd, LOCK_SH | LOCK_NB) != 0)
    {
        ::close (fd);
        return -1;
    }

    return fd;
}

void releaseSessionFileClaim (int claim)
{
    if (claim >= 0)
        ::close (claim);
}

SessionFileIdentity identifySessionFile (const juce::File& file)
{
    struct stat info {};

    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return {};

    return { (juce::int64) info.st_dev, (juce::int64) info.st_ino };
}

bool removeAbandonedSessionFile (const juce::File& file, const SessionFileIdentity& attached)
{
    if (! attached.isValid())
        return false;

    const auto path = file.getFullPathName();
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);

    if (fd < 0)
        return false;

    struct stat info {};
    bool removed = false;

    // An exclusive lock is granted only once no claim is left.
    if (::fstat (fd, &info) == 0
        && SessionFileIdentity { (juce::int64) info.st_dev, (juce::int64) info.st_ino } == attached
        && ::flock (fd, LOCK_EX | LOCK_NB) == 0)
    {
        removed = ::unlink (path.toRawUTF8()) == 0;
    }

    ::close (fd);
    return removed;
}
