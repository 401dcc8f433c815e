// An outside file the program reads whole (a web configuration, a certificate, a key): only a
// regular file, opened without ever waiting in open(), and at most a limit of bytes, so that a
// FIFO, a device or a huge file named by mistake ends in a message instead of a hang.
#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Empty on success with the file's bytes in `data`; otherwise what is wrong, naming the path.
QString ReadBoundedFile(const QString& path, qint64 maxBytes, QByteArray& data);

}  // namespace platform
