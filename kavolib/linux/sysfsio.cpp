#include "sysfsio.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string_view>

namespace kavo::linux_fc {

namespace {

// sysfs attributes are at most a page; one more byte tells a longer file apart.
constexpr std::size_t kMaxAttributeBytes = 4097;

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
    const QByteArray native = QFile::encodeName(path);
    FileDescriptor fd(::open(native.constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return {errno == ENOENT || errno == ENOTDIR ? SysfsText::State::Missing : SysfsText::State::Unreadable, {}};
    // sysfs hands out the whole attribute in the first read.
    char buffer[kMaxAttributeBytes];
    ssize_t got = 0;
    do {
        got = ::read(fd.get(), buffer, sizeof buffer);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return {SysfsText::State::Unreadable, {}};
    return {SysfsText::State::Ok, QString::fromUtf8(buffer, got).trimmed()};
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
    FileDescriptor fd(::open(native.constData(), O_WRONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return errno;
    ssize_t written = 0;
    do {
        written = ::write(fd.get(), text.constData(), static_cast<std::size_t>(text.size()));
    } while (written < 0 && errno == EINTR);
    return written < 0 ? errno : 0;
}

}  // namespace kavo::linux_fc
