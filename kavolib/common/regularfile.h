// Files from outside (a firmware image, a topology file, a sysfs attribute, a configuration),
// read only if they are regular files, and device nodes opened only if they are character
// devices: a FIFO would block the caller in open(), a device such as /dev/zero never ends, and
// opening some devices has effects of their own. Plain C++ without Qt, so the image generator and
// the program share it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kavo {

// Tells two names of one file apart from two files.
struct FileIdentity
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Opens a node that an ioctl is meant for (an sg or bsg node) without blocking in open(), and
// only if it is a character device: anything else put in its place is refused unopened. The
// descriptor, or -1 with errno set; ENOTTY, as the ioctl would give, for a node of another kind.
int OpenCharacterDevice(const char* path, int flags);

class RegularFile
{
public:
    enum class Outcome { Opened, CannotOpen, NotRegular };

    explicit RegularFile(const char* path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    Outcome outcome() const { return m_outcome; }
    // The errno of the step that failed: CannotOpen always has one, NotRegular none.
    int error() const { return m_error; }
    // The size the file had when it was opened (its directory entry may say less than it holds).
    std::uint64_t size() const { return m_size; }
    FileIdentity identity() const { return m_identity; }

    // Appends at most `count` bytes from the current position to `buffer` (a std::vector of
    // bytes or a QByteArray), stopping early only at the end of the file. False on a read error,
    // with error() set; what was read before it stays in the buffer.
    template <typename Buffer>
    bool appendAtMost(Buffer& buffer, std::size_t count);

private:
    // One read(), retried when interrupted: the bytes read, 0 at the end, -1 on an error.
    long long readSome(void* destination, std::size_t count);
    // How much to ask for next when `done` of `count` bytes are in.
    std::size_t nextStep(std::size_t done, std::size_t count) const;

    static constexpr std::size_t kProbeBytes = 16 * 1024;

    int m_fd = -1;
    Outcome m_outcome = Outcome::CannotOpen;
    int m_error = 0;
    std::uint64_t m_size = 0;
    FileIdentity m_identity;
};

template <typename Buffer>
bool RegularFile::appendAtMost(Buffer& buffer, std::size_t count)
{
    if (m_fd < 0)
        return false;
    const std::size_t start = static_cast<std::size_t>(buffer.size());
    for (std::size_t done = 0; done < count;) {
        const std::size_t step = nextStep(done, count);
        long long got = 0;
        if (done < m_size) {
            // Straight into the buffer, sized once for what the file said it holds.
            buffer.resize(static_cast<decltype(buffer.size())>(start + done + step));
            got = readSome(buffer.data() + start + done, step);
            const std::size_t kept = got > 0 ? static_cast<std::size_t>(got) : 0;
            buffer.resize(static_cast<decltype(buffer.size())>(start + done + kept));
        } else {
            // Past the size it said: usually just the end, which must not grow the buffer.
            char probe[kProbeBytes];
            got = readSome(probe, std::min(step, sizeof probe));
            if (got > 0) {
                buffer.resize(static_cast<decltype(buffer.size())>(start + done + static_cast<std::size_t>(got)));
                std::memcpy(buffer.data() + start + done, probe, static_cast<std::size_t>(got));
            }
        }
        if (got < 0)
            return false;
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace kavo
