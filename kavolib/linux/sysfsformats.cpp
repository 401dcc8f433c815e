#include "sysfsformats.h"

#include <QRegularExpression>

#include <cstring>
#include <limits>

namespace kavo::linux_fc {

namespace {

constexpr std::uint64_t kAllOnes64 = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint32_t kAllOnes32 = std::numeric_limits<std::uint32_t>::max();

std::optional<std::uint64_t> parseUnsigned(QStringView text, int base)
{
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    return value;
}

// Digits only: QString's own parser also takes signs and spaces, which sysfs never prints.
bool allDigits(QStringView text, int base)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        const bool decimal = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const QChar lower = c.toLower();
        const bool hexLetter = lower >= QLatin1Char('a') && lower <= QLatin1Char('f');
        if (!(decimal || (base == 16 && hexLetter)))
            return false;
    }
    return true;
}

std::optional<std::uint32_t> parseDecimal32(QStringView text)
{
    if (!allDigits(text, 10))
        return std::nullopt;
    const auto value = parseUnsigned(text, 10);
    if (!value || *value > kAllOnes32)
        return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

}  // namespace

std::optional<std::uint64_t> parseHex64(const QString& text)
{
    QStringView digits = QStringView(text).trimmed();
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits = digits.mid(2);
    if (!allDigits(digits, 16) || digits.size() > 16)
        return std::nullopt;
    return parseUnsigned(digits, 16);
}

bool sameWwn(const WWN& a, const WWN& b)
{
    return std::memcmp(a.wwn, b.wwn, sizeof a.wwn) == 0;
}

std::optional<WWN> parseWwn(const QString& text)
{
    const auto value = parseHex64(text);
    if (!value || *value == kAllOnes64)
        return std::nullopt;
    return wwnFromU64(*value);
}

std::optional<WWN> parseFabricName(const QString& text)
{
    const auto value = parseHex64(text);
    if (!value)
        return std::nullopt;
    const bool naaZero = (*value >> 60) == 0;  // covers zero and the 32-bit all ones as well
    if (naaZero || *value == kAllOnes64)
        return WWN{};
    return wwnFromU64(*value);
}

std::optional<std::uint32_t> parsePortId(const QString& text)
{
    const auto value = parseHex64(text);
    if (!value || *value > 0xFFFFFFu)
        return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

std::optional<std::uint32_t> parseMaxFrameSize(const QString& text)
{
    QStringView number = QStringView(text).trimmed();
    if (number.endsWith(QLatin1String(" bytes")))
        number.chop(6);
    const auto value = parseDecimal32(number);
    if (!value || *value == kAllOnes32)
        return std::nullopt;
    return value;
}

std::optional<std::uint32_t> parseDevLossTmo(const QString& text)
{
    const auto value = parseDecimal32(QStringView(text).trimmed());
    if (!value || *value == kAllOnes32)
        return std::nullopt;
    return value;
}

std::optional<std::array<std::uint8_t, 32>> parseFc4Map(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    std::array<std::uint8_t, 32> map{};
    if (parts.size() != static_cast<qsizetype>(map.size()))
        return std::nullopt;
    for (std::size_t i = 0; i < map.size(); ++i) {
        const auto value = parseHex64(parts[static_cast<qsizetype>(i)]);
        if (!value || *value > 0xFF)
            return std::nullopt;
        map[i] = static_cast<std::uint8_t>(*value);
    }
    return map;
}

std::optional<std::uint64_t> parseCounter(const QString& text)
{
    return parseHex64(text);
}

std::optional<std::uint32_t> parsePciId(const QString& text)
{
    const auto value = parseHex64(text);
    if (!value || *value > kAllOnes32)
        return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

std::optional<std::uint32_t> hostNumberOf(const QString& name)
{
    if (!name.startsWith(QLatin1String("host")))
        return std::nullopt;
    return parseDecimal32(QStringView(name).mid(4));
}

std::optional<RemotePortName> parseRemotePortName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^rport-(\\d+):(\\d+)-(\\d+)$"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return std::nullopt;
    const auto host = parseDecimal32(match.capturedView(1));
    const auto channel = parseDecimal32(match.capturedView(2));
    const auto number = parseDecimal32(match.capturedView(3));
    if (!host || !channel || !number)
        return std::nullopt;
    return RemotePortName{*host, *channel, *number};
}

std::optional<ScsiAddress> parseScsiAddress(const QString& name)
{
    const QStringList parts = name.split(QLatin1Char(':'));
    if (parts.size() != 4)
        return std::nullopt;
    const auto host = parseDecimal32(parts[0]);
    const auto channel = parseDecimal32(parts[1]);
    const auto target = parseDecimal32(parts[2]);
    const auto lun = allDigits(parts[3], 10) ? parseUnsigned(parts[3], 10) : std::nullopt;
    if (!host || !channel || !target || !lun)
        return std::nullopt;
    return ScsiAddress{*host, *channel, *target, *lun};
}

RemotePortRoles parseRoles(const QString& text)
{
    RemotePortRoles roles;
    for (const QString& role : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString name = role.trimmed();
        if (name == QLatin1String("FCP Target"))
            roles.target = true;
        else if (name == QLatin1String("FCP Initiator"))
            roles.initiator = true;
    }
    return roles;
}

}  // namespace kavo::linux_fc
