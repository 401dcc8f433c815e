// WWNs and IEEE addresses: hex bytes, the first written first, either run together or each
// pair separated by the same ":" or ".".
#include "loaderjson.h"

#include <algorithm>

namespace kavo::loader {

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

bool separatorsAreUniform(QStringView text, qsizetype byteCount)
{
    const QChar separator = text[2];
    if (separator != u':' && separator != u'.')
        return false;
    for (qsizetype i = 1; i < byteCount; ++i) {
        if (text[3 * i - 1] != separator)
            return false;
    }
    return true;
}

bool parseHexBytes(QStringView text, std::span<std::uint8_t> bytes)
{
    const auto count = static_cast<qsizetype>(bytes.size());
    qsizetype stride = 0;
    if (text.size() == 2 * count)
        stride = 2;
    else if (text.size() == 3 * count - 1 && separatorsAreUniform(text, count))
        stride = 3;
    else
        return false;
    for (qsizetype i = 0; i < count; ++i) {
        const int high = hexDigit(text[stride * i]);
        const int low = hexDigit(text[stride * i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return true;
}

QString textOf(const JsonField& field, const char* expected)
{
    if (!field.value.isString())
        failType(field, expected);
    return field.value.toString();
}

}  // namespace

WwnBytes readWwn(const JsonField& field)
{
    const QString text = textOf(field, "a WWN string");
    WwnBytes wwn{};
    if (!parseHexBytes(text, wwn))
        fail(field.place, QStringLiteral("not a valid WWN: %1 (16 hex digits, optionally in pairs separated by "
                                         "\":\" or \".\")")
                              .arg(quotedText(text)));
    return wwn;
}

WwnBytes readPortWwn(const JsonField& field)
{
    const WwnBytes wwn = readWwn(field);
    if (std::all_of(wwn.begin(), wwn.end(), [](std::uint8_t byte) { return byte == 0; }))
        fail(field.place, QStringLiteral("not a valid port WWN: all zeros"));
    return wwn;
}

std::array<std::uint8_t, 8> readIeeeAddress(const JsonField& field)
{
    const QString text = textOf(field, "an IEEE address string");
    std::array<std::uint8_t, 8> address{};
    if (!parseHexBytes(text, std::span(address).first<6>()) && !parseHexBytes(text, address))
        fail(field.place, QStringLiteral("not a valid IEEE address: %1 (6 or 8 bytes written like a WWN)")
                              .arg(quotedText(text)));
    return address;
}

QString wwnText(const WwnBytes& wwn)
{
    QString text;
    for (std::size_t i = 0; i < wwn.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(':');
        text += QStringLiteral("%1").arg(wwn[i], 2, 16, QLatin1Char('0'));
    }
    return text;
}

}  // namespace kavo::loader
