// UTF-8 texts cut to fixed fields without splitting a character.
#pragma once

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace kavo {

// The longest prefix of text's UTF-8 that fits in maxBytes and ends on a character boundary.
inline QByteArray utf8Prefix(const QString& text, std::size_t maxBytes)
{
    QByteArray utf8 = text.toUtf8();
    if (static_cast<std::size_t>(utf8.size()) <= maxBytes)
        return utf8;
    auto cut = static_cast<qsizetype>(maxBytes);
    while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80)
        --cut;
    utf8.truncate(cut);
    return utf8;
}

// Writes text into a field of fieldSize bytes, NUL-terminated; the rest of the field is left alone.
inline void copyTextField(char* field, std::size_t fieldSize, const QString& text)
{
    const QByteArray utf8 = utf8Prefix(text, fieldSize - 1);
    std::memcpy(field, utf8.constData(), static_cast<std::size_t>(utf8.size()));
    field[utf8.size()] = '\0';
}

}  // namespace kavo
