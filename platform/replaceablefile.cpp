#include "platform/replaceablefile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace platform {

QString ReplaceableFileProblem(const QString& path)
{
    // stat follows links as the atomic write does: what counts is what the name leads to.
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        if (errno == ENOENT) {
            // Nothing there, or a link that leads nowhere: a link is not written through.
            struct stat link {};
            if (::lstat(QFile::encodeName(path).constData(), &link) == 0)
                return QStringLiteral("%1 is a symbolic link to nothing; it is left as it is").arg(path);
            return {};
        }
        return QStringLiteral("%1 cannot be looked at: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (S_ISREG(status.st_mode))
        return {};
    const char* kind = S_ISDIR(status.st_mode)   ? "a directory"
                       : S_ISFIFO(status.st_mode) ? "a FIFO"
                       : S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) ? "a device"
                       : S_ISSOCK(status.st_mode) ? "a socket"
                                                  : "not a regular file";
    return QStringLiteral("%1 is %2; only a regular file is replaced, and it is left as it is").arg(path, QLatin1String(kind));
}

}  // namespace platform
