// What a file is made of, so a test can show that the program left it alone.
#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QString>

// The file's hash and size; "missing" or "not a regular file" when it is no regular file.
inline QByteArray Fingerprint(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return info.exists() ? QByteArrayLiteral("not a regular file") : QByteArrayLiteral("missing");
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return hash.result() + QByteArray::number(info.size());
}
