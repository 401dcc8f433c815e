/*
 * Reads a whole outside file into memory within a byte limit, turning a refusal or a read error
 * into a message for the caller.
 */
#include "platform/boundedfile.h"

#include "regularfile.h"

#include <QFile>

#include <cstring>

namespace platform {

QString ReadBoundedFile(const QString& path, qint64 maxBytes, QByteArray& data)
{
    data.clear();
    kavo::RegularFile file(QFile::encodeName(path).constData());
    if (file.outcome() == kavo::RegularFile::Outcome::CannotOpen)
        return QStringLiteral("%1 cannot be read: %2").arg(path, QString::fromLocal8Bit(std::strerror(file.error())));
    if (file.outcome() == kavo::RegularFile::Outcome::NotRegular)
        return QStringLiteral("%1 is not a regular file").arg(path);
    // Asking for one byte past the limit exposes a longer file: with a limit of 10, an 11th byte
    // means too large.
    if (!file.appendAtMost(data, static_cast<std::size_t>(maxBytes) + 1))
        return QStringLiteral("%1 cannot be read: %2").arg(path, QString::fromLocal8Bit(std::strerror(file.error())));
    if (data.size() > maxBytes) {
        data.clear();
        return QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(maxBytes);
    }
    return {};
}

}  // namespace platform
