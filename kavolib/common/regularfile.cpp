#include "regularfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kavo {

namespace {

FileIdentity identityOf(const struct stat& status)
{
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace

int OpenCharacterDevice(const char* path, int flags)
{
    struct stat named {};
    if (::stat(path, &named) != 0)
        return -1;
    if (!S_ISCHR(named.st_mode)) {
        errno = ENOTTY;
        return -1;
    }
    const int fd = ::open(path, flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    // The name may have been replaced between the look and the open.
    struct stat opened {};
    const bool looked = ::fstat(fd, &opened) == 0;
    if (!looked || !S_ISCHR(opened.st_mode)) {
        const int error = looked ? ENOTTY : errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

RegularFile::RegularFile(const char* path)
{
    // Looked at before opening, so that no device or FIFO is ever opened.
    struct stat named {};
    if (::stat(path, &named) != 0) {
        m_error = errno;
        return;
    }
    if (!S_ISREG(named.st_mode)) {
        m_outcome = Outcome::NotRegular;
        return;
    }
    // O_NONBLOCK: should the name have become a FIFO meanwhile, open() still returns at once.
    // For a regular file it changes nothing.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        m_error = errno;
        return;
    }
    // What was opened is what counts.
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        m_error = errno;
        ::close(fd);
        return;
    }
    if (!S_ISREG(opened.st_mode)) {
        m_outcome = Outcome::NotRegular;
        ::close(fd);
        return;
    }
    m_fd = fd;
    m_outcome = Outcome::Opened;
    m_size = opened.st_size > 0 ? static_cast<std::uint64_t>(opened.st_size) : 0;
    m_identity = identityOf(opened);
}

RegularFile::~RegularFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

long long RegularFile::readSome(void* destination, std::size_t count)
{
    for (;;) {
        const ssize_t got = ::read(m_fd, destination, count);
        if (got >= 0)
            return got;
        if (errno != EINTR) {
            m_error = errno;
            return -1;
        }
    }
}

std::size_t RegularFile::nextStep(std::size_t done, std::size_t count) const
{
    const std::size_t left = count - done;
    if (done < m_size) {
        // The rest the file said it holds, and one byte more to see its end in the same read.
        const std::uint64_t expected = m_size - done + 1;
        return expected < left ? static_cast<std::size_t>(expected) : left;
    }
    return std::min(left, kProbeBytes);
}

}  // namespace kavo
