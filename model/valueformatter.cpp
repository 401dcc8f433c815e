#include "model/valueformatter.h"

#include "kavoapi.h"

#include "resources/stringids.h"
#include "resources/stringtable.h"

#include <QStringList>

namespace {

struct CodeText
{
    std::uint32_t code;
    unsigned stringId;
};

unsigned lookup(std::span<const CodeText> table, std::uint32_t code)
{
    for (const CodeText& row : table) {
        if (row.code == code)
            return row.stringId;
    }
    return ids::IDS_UNKNOWN;
}

constexpr CodeText kStatusTexts[] = {
    {2, ids::IDS_NOT_SUPPORTED},
    {4, ids::IDS_ARGUMENT_ERROR},
    {5, ids::IDS_ILLEGAL_WWN},
    {6, ids::IDS_ILLEGAL_INDEX},
    {7, ids::IDS_BUFFER_TOO_SMALL},
    {188, ids::IDS_BAD_DATA},
    {189, ids::IDS_DOWNLOAD_IN_PROGRESS},
    {190, ids::IDS_NOT_OSTREL_PORT},
    {191, ids::IDS_INSUFFICIENT_BUFFER},
    {192, ids::IDS_NO_LOCAL_HBA},
    {193, ids::IDS_BUFFER_ALLOCATION},
    {194, ids::IDS_IMAGE_INCOMPATIBLE},
    {195, ids::IDS_BAD_CHECKSUM},
    {196, ids::IDS_IMAGE_TOO_LONG},
    {197, ids::IDS_IMAGE_TOO_SHORT},
    {198, ids::IDS_INVALID_BASE_ADDRESS},
    {199, ids::IDS_ERROR_READING_RESOURCE},
    {200, ids::IDS_ERROR_OPENING_RESOURCE},
    {206, ids::IDS_AUTHENTICATION_FAILURE},
    {207, ids::IDS_SEND_SOFTWARE_ERROR},
    {248, ids::IDS_LINK_UNAVAILABLE},
    {249, ids::IDS_LINK_UNAVAILABLE},
    {250, ids::IDS_LINK_UNAVAILABLE},
    {251, ids::IDS_LINK_UNAVAILABLE},
    {252, ids::IDS_LINK_UNAVAILABLE},
    {253, ids::IDS_LINK_UNAVAILABLE},
    {254, ids::IDS_IO_TIMED_OUT},
    {255, ids::IDS_IO_BUFFER_OVERFLOW},
};

constexpr CodeText kPortTypeTexts[] = {
    {2, ids::IDS_PORTTYPE_OTHER},
    {3, ids::IDS_PORTTYPE_NOT_PRESENT},
    {5, ids::IDS_PORTTYPE_FABRIC},
    {6, ids::IDS_PORTTYPE_PUBLIC_LOOP},
    {7, ids::IDS_PORTTYPE_PUBLIC_LOOP},
    {8, ids::IDS_PORTTYPE_FABRIC_PORT},
    {9, ids::IDS_PORTTYPE_FABRIC_EXPANSION_PORT},
    {10, ids::IDS_PORTTYPE_GENERIC_FABRIC_PORT},
    {20, ids::IDS_PORTTYPE_PRIVATE_LOOP},
    {21, ids::IDS_PORTTYPE_POINT_TO_POINT},
};

constexpr CodeText kPortStateTexts[] = {
    {2, ids::IDS_STATE_OPERATIONAL},
    {3, ids::IDS_STATE_USER_OFFLINE},
    {4, ids::IDS_STATE_BYPASSED},
    {5, ids::IDS_STATE_DIAGNOSTICS},
    {6, ids::IDS_STATE_LINK_DOWN},
    {7, ids::IDS_STATE_PORT_ERROR},
    {8, ids::IDS_STATE_LOOPBACK},
};

constexpr CodeText kPortSpeedTexts[] = {
    {0, ids::IDS_SPEED_NOT_REPORTED},
    {1, ids::IDS_SPEED_1G},
    {2, ids::IDS_SPEED_2G},
    {4, ids::IDS_SPEED_10G},
    {5, ids::IDS_SPEED_NOT_ESTABLISHED},
};

// Speeds past 2 Gb/s as adapters report them: one bit each (the FC transport's and the HBA API's
// values), so a port's supported speeds come as several bits. Ascending by speed.
struct SpeedBit
{
    std::uint32_t bit;
    int gigabits;
};

constexpr SpeedBit kSpeedBits[] = {
    {0x1, 1},     {0x2, 2},     {0x8, 4},     {0x10, 8},     {0x4, 10},     {0x20, 16},
    {0x80, 20},   {0x800, 25},  {0x40, 32},   {0x100, 40},   {0x200, 50},   {0x1000, 64},
    {0x400, 100}, {0x2000, 128}, {0x4000, 256},
};
constexpr std::uint32_t kAllSpeedBits = 0x7FFF;
constexpr std::uint32_t kBitsPastTheTable = kAllSpeedBits & ~std::uint32_t{0x7};

// "2, 4, 8 GBit/sec." for a mask with a speed bit the table above does not name; empty otherwise,
// so that the codes below 8 keep their table texts ("Unknown" for 3, 6 and 7 included).
QString SpeedBitsText(std::uint32_t code)
{
    if ((code & ~kAllSpeedBits) != 0 || (code & kBitsPastTheTable) == 0)
        return {};
    QStringList speeds;
    for (const SpeedBit& speed : kSpeedBits) {
        if (code & speed.bit)
            speeds << QString::number(speed.gigabits);
    }
    return speeds.join(QStringLiteral(", ")) + QStringLiteral(" GBit/sec.");
}

QString hexByte(std::uint8_t byte)
{
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

QString CValueFormatter::FormatStatus(std::int32_t status) const
{
    const auto lowByte = static_cast<std::uint32_t>(status) & 0xFFu;
    return QStringLiteral("%1 (%2)").arg(StringTable::Load(lookup(kStatusTexts, lowByte))).arg(lowByte);
}

QString CValueFormatter::FormatWwn(const WWN& wwn) const
{
    QString text;
    text.reserve(23);
    for (std::size_t i = 0; i < sizeof wwn.wwn; ++i) {
        if (i > 0)
            text += QLatin1Char('.');
        text += hexByte(wwn.wwn[i]);
    }
    return text;
}

QString CValueFormatter::FormatFcId(std::uint32_t fcId) const
{
    return QString::number(fcId, 16).toUpper();
}

QString CValueFormatter::FormatLun(std::span<const std::uint8_t, 8> lun) const
{
    QString text;
    for (std::size_t word = 0; word < 4; ++word) {
        const unsigned value = lun[2 * word] | (unsigned{lun[2 * word + 1]} << 8);
        if (word > 0)
            text += QLatin1Char(' ');
        text += QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
    }
    return text;
}

QString CValueFormatter::FormatPortType(std::uint32_t code) const
{
    return StringTable::Load(lookup(kPortTypeTexts, code));
}

QString CValueFormatter::FormatPortState(std::uint32_t code) const
{
    return StringTable::Load(lookup(kPortStateTexts, code));
}

QString CValueFormatter::FormatPortSpeed(std::uint32_t code) const
{
    const QString bits = SpeedBitsText(code);
    return bits.isEmpty() ? StringTable::Load(lookup(kPortSpeedTexts, code)) : bits;
}

std::vector<int> CValueFormatter::PortSpeedGigabits(std::uint32_t code)
{
    std::vector<int> speeds;
    if (SpeedBitsText(code).isEmpty()) {
        // The codes below 8 that the table names: 1, 2 and 10 Gbit/s.
        if (code == 1 || code == 2 || code == 4)
            speeds.push_back(code == 4 ? 10 : static_cast<int>(code));
        return speeds;
    }
    for (const SpeedBit& speed : kSpeedBits) {
        if (code & speed.bit)
            speeds.push_back(speed.gigabits);
    }
    return speeds;
}

QString CValueFormatter::FormatCos(std::uint32_t mask) const
{
    if (mask > 7)
        return StringTable::Load(ids::IDS_NOT_SUPPORTED) + QLatin1Char('.');
    constexpr CodeText kClasses[] = {{0x1, ids::IDS_CLASS_1}, {0x2, ids::IDS_CLASS_2}, {0x4, ids::IDS_CLASS_3}};
    QString text;
    for (const CodeText& cls : kClasses) {
        if ((mask & cls.code) == 0)
            continue;
        if (!text.isEmpty())
            text += QStringLiteral(", ");
        text += StringTable::Load(cls.stringId);
    }
    return text + QLatin1Char('.');
}

QString CValueFormatter::FormatFc4Types(std::span<const std::uint8_t, 32> map) const
{
    QString text;
    text.reserve(102);
    for (std::size_t i = 0; i < map.size(); ++i) {
        text += hexByte(map[i]) + QLatin1Char(' ');
        if (i == 7 || i == 15 || i == 23)
            text += QStringLiteral("\r\n");
    }
    return text;
}

bool CValueFormatter::IsAvailable(std::uint32_t value)
{
    return value != KAVO_VALUE_NOT_AVAILABLE;
}

QString CValueFormatter::FormatCount(std::uint32_t value) const
{
    return IsAvailable(value) ? QString::number(value) : QString();
}

QString CValueFormatter::FormatDeviceId(std::uint32_t deviceId) const
{
    return IsAvailable(deviceId) ? QString::asprintf("%04X", deviceId) : QString();
}
