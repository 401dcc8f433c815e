#include "sysfsio.h"

#include "common/regularfile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string_view>

namespace kavo::linux_fc {

namespace {

// sysfs attributes are at most a page.
constexpr std::size_t kMaxAttributeBytes = 4096;

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

}  // namespace

SysfsText SysfsIo::read(const QString& path) const
{
    // A FIFO, a device or a directory in an attribute's place is refused unopened, and a file
    // longer than any attribute is refused whole rather than taken from its first page.
    RegularFile file(QFile::encodeName(path).constData());
    if (file.outcome() == RegularFile::Outcome::CannotOpen)
        return {file.error() == ENOENT || file.error() == ENOTDIR ? SysfsText::State::Missing : SysfsText::State::Unreadable, {}};
    if (file.outcome() == RegularFile::Outcome::NotRegular)
        return {SysfsText::State::Unreadable, {}};
    QByteArray bytes;
    if (!file.appendAtMost(bytes, kMaxAttributeBytes + 1) || static_cast<std::size_t>(bytes.size()) > kMaxAttributeBytes)
        return {SysfsText::State::Unreadable, {}};
    return {SysfsText::State::Ok, QString::fromUtf8(bytes).trimmed()};
}

QStringList SysfsIo::entries(const QString& directory) const
{
    // readdir rather than QDir: class directories hold tens of thousands of links on a big SAN,
    // and QDir's per-entry work made listing them ten times slower.
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(QFile::encodeName(directory).constData()), ::closedir);
    QStringList names;
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..")
            names << QFile::decodeName(entry->d_name);
    }
    names.sort();
    return names;
}

QString SysfsIo::resolve(const QString& path) const
{
    return QFileInfo(path).canonicalFilePath();
}

bool SysfsIo::exists(const QString& path) const
{
    return QFileInfo::exists(path);
}

int SysfsIo::write(const QString& path, const QByteArray& text) const
{
    const QByteArray native = QFile::encodeName(path);
    // Non-blocking and checked once open: a FIFO in an attribute's place must not hang the caller.
    FileDescriptor fd(::open(native.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        return errno;
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0)
        return errno;
    if (!S_ISREG(opened.st_mode))
        return EINVAL;
    ssize_t written = 0;
    do {
        written = ::write(fd.get(), text.constData(), static_cast<std::size_t>(text.size()));
    } while (written < 0 && errno == EINTR);
    return written < 0 ? errno : 0;
}

}  // namespace kavo::linux_fc
