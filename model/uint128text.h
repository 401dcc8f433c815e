// 128-bit unsigned numbers and their decimal text: a 64-bit block count times a 32-bit block
// length, or a counter past INT64_MAX, does not fit what QString::number and QJsonValue take.
#pragma once

#include <QByteArray>

#include <iterator>

__extension__ using Uint128 = unsigned __int128;

inline QByteArray DecimalText(Uint128 value)
{
    char digits[40];  // 2^128 has 39 digits
    char* first = std::end(digits);
    do {
        *--first = static_cast<char>('0' + static_cast<int>(value % 10));
        value /= 10;
    } while (value != 0);
    return QByteArray(first, std::end(digits) - first);
}
