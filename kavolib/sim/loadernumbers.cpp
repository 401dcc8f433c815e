// Integers as JSON numbers or as decimal or 0x-hex strings, and plain non-negative numbers.
#include "loaderjson.h"

#include <QVariant>

#include <cmath>

namespace kavo::loader {

namespace {

int digitValue(char16_t c, int base)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (base == 16 && c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (base == 16 && c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

enum class TextNumber { Ok, Malformed, TooLarge };

TextNumber parseUnsignedText(QStringView text, std::uint64_t& value)
{
    int base = 10;
    if (text.startsWith(u"0x") || text.startsWith(u"0X")) {
        base = 16;
        text = text.mid(2);
    }
    if (text.isEmpty())
        return TextNumber::Malformed;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    bool tooLarge = false;
    value = 0;
    for (const QChar c : text) {
        const int digit = digitValue(c.unicode(), base);
        if (digit < 0)
            return TextNumber::Malformed;
        const auto d = static_cast<std::uint64_t>(digit);
        if (value > (kMax - d) / static_cast<std::uint64_t>(base))
            tooLarge = true;
        else
            value = value * static_cast<std::uint64_t>(base) + d;
    }
    return tooLarge ? TextNumber::TooLarge : TextNumber::Ok;
}

[[noreturn]] void failRange(const JsonField& field, const QString& written, std::uint64_t min, std::uint64_t max)
{
    fail(field.place, QStringLiteral("out of range: %1 (allowed %2 to %3)").arg(written).arg(min).arg(max));
}

// Integers beyond 2^53 cannot travel exactly as JSON numbers in general, so they must be strings.
constexpr double kLargestExactDouble = 9007199254740992.0;

std::uint64_t unsignedFromNumber(const JsonField& field, std::uint64_t min, std::uint64_t max)
{
    if (field.value.toVariant().metaType().id() == QMetaType::LongLong) {
        const qint64 number = field.value.toInteger();
        if (number < 0)
            failRange(field, QString::number(number), min, max);
        return static_cast<std::uint64_t>(number);
    }
    const double number = field.value.toDouble();
    if (!std::isfinite(number) || std::floor(number) != number)
        fail(field.place, QStringLiteral("not an integer: %1").arg(number));
    if (number < 0)
        failRange(field, QString::number(number), min, max);
    if (number >= kLargestExactDouble)
        fail(field.place, QStringLiteral("too large for an exact JSON number: write it as a string"));
    return static_cast<std::uint64_t>(number);
}

std::uint64_t unsignedFromText(const JsonField& field, std::uint64_t min, std::uint64_t max)
{
    const QString text = field.value.toString();
    std::uint64_t value = 0;
    switch (parseUnsignedText(text, value)) {
    case TextNumber::Ok:
        return value;
    case TextNumber::TooLarge:
        failRange(field, quotedText(text), min, max);
    case TextNumber::Malformed:
        break;
    }
    fail(field.place,
         QStringLiteral("not an integer: %1 (write decimal digits or 0x and hex digits)").arg(quotedText(text)));
}

}  // namespace

std::uint64_t readUnsigned(const JsonField& field, std::uint64_t min, std::uint64_t max)
{
    std::uint64_t value = 0;
    QString written;
    if (field.value.isDouble()) {
        value = unsignedFromNumber(field, min, max);
        written = QString::number(value);
    } else if (field.value.isString()) {
        value = unsignedFromText(field, min, max);
        written = quotedText(field.value.toString());
    } else {
        failType(field, "an integer");
    }
    if (value < min || value > max)
        failRange(field, written, min, max);
    return value;
}

std::uint32_t readUInt32(const JsonField& field, std::uint32_t min, std::uint32_t max)
{
    return static_cast<std::uint32_t>(readUnsigned(field, min, max));
}

int readInt(const JsonField& field, int min, int max)
{
    Q_ASSERT(min >= 0 && min <= max);
    return static_cast<int>(readUnsigned(field, static_cast<std::uint64_t>(min), static_cast<std::uint64_t>(max)));
}

double readNonNegativeNumber(const JsonField& field)
{
    if (!field.value.isDouble())
        failType(field, "a number");
    const double number = field.value.toDouble();
    if (!std::isfinite(number) || number < 0)
        fail(field.place, QStringLiteral("out of range: %1 (must be zero or more)").arg(number));
    return number;
}

}  // namespace kavo::loader
