#include "model/valueformatter.h"

#include "kavoapi.h"
#include "kavobytes.h"
#include "kavospeeds.h"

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

// Unknown (1) and codes without a row read "Unknown".
constexpr CodeText kPortTypeTexts[] = {
    {KAVO_PORT_TYPE_OTHER, ids::IDS_PORTTYPE_OTHER},
    {KAVO_PORT_TYPE_NOT_PRESENT, ids::IDS_PORTTYPE_NOT_PRESENT},
    {KAVO_PORT_TYPE_NPORT, ids::IDS_PORTTYPE_FABRIC},
    {KAVO_PORT_TYPE_NLPORT, ids::IDS_PORTTYPE_PUBLIC_LOOP},
    {KAVO_PORT_TYPE_FLPORT, ids::IDS_PORTTYPE_PUBLIC_LOOP},
    {KAVO_PORT_TYPE_FPORT, ids::IDS_PORTTYPE_FABRIC_PORT},
    {KAVO_PORT_TYPE_EPORT, ids::IDS_PORTTYPE_FABRIC_EXPANSION_PORT},
    {KAVO_PORT_TYPE_GPORT, ids::IDS_PORTTYPE_GENERIC_FABRIC_PORT},
    {KAVO_PORT_TYPE_LPORT, ids::IDS_PORTTYPE_PRIVATE_LOOP},
    {KAVO_PORT_TYPE_PTP, ids::IDS_PORTTYPE_POINT_TO_POINT},
};

constexpr CodeText kPortStateTexts[] = {
    {KAVO_PORT_STATE_OPERATIONAL, ids::IDS_STATE_OPERATIONAL},
    {KAVO_PORT_STATE_USER_OFFLINE, ids::IDS_STATE_USER_OFFLINE},
    {KAVO_PORT_STATE_BYPASSED, ids::IDS_STATE_BYPASSED},
    {KAVO_PORT_STATE_DIAGNOSTICS, ids::IDS_STATE_DIAGNOSTICS},
    {KAVO_PORT_STATE_LINK_DOWN, ids::IDS_STATE_LINK_DOWN},
    {KAVO_PORT_STATE_ERROR, ids::IDS_STATE_PORT_ERROR},
    {KAVO_PORT_STATE_LOOPBACK, ids::IDS_STATE_LOOPBACK},
};

// The codes below 8 that have texts of their own; 3, 6 and 7 read "Unknown".
constexpr CodeText kPortSpeedTexts[] = {
    {KAVO_SPEED_NOT_REPORTED, ids::IDS_SPEED_NOT_REPORTED},
    {KAVO_SPEED_1G, ids::IDS_SPEED_1G},
    {KAVO_SPEED_2G, ids::IDS_SPEED_2G},
    {KAVO_SPEED_10G, ids::IDS_SPEED_10G},
    {KAVO_SPEED_NOT_ESTABLISHED, ids::IDS_SPEED_NOT_ESTABLISHED},
};

// Speeds past 2 Gb/s as adapters report them: one bit each, so a port's supported speeds come as
// several bits. A code with such a bit is read as a mask of speed bits.
constexpr std::uint32_t kBitsPastTheTable = KAVO_SPEED_ALL_BITS & ~std::uint32_t{0x7};

// "2, 4, 8 GBit/sec." for a mask with a speed bit the table above does not name; empty otherwise,
// so that the codes below 8 keep their table texts ("Unknown" for 3, 6 and 7 included).
QString SpeedBitsText(std::uint32_t code)
{
    if ((code & ~std::uint32_t{KAVO_SPEED_ALL_BITS}) != 0 || (code & kBitsPastTheTable) == 0)
        return {};
    QStringList speeds;
    for (const kavo::SpeedRate& speed : kavo::kSpeedRates) {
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
        const unsigned value = kavo::loadLe<std::uint16_t>(&lun[2 * word]);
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
        if (code == KAVO_SPEED_1G || code == KAVO_SPEED_2G || code == KAVO_SPEED_10G) {
            for (const kavo::SpeedRate& speed : kavo::kSpeedRates) {
                if (speed.bit == code)
                    speeds.push_back(speed.gigabits);
            }
        }
        return speeds;
    }
    for (const kavo::SpeedRate& speed : kavo::kSpeedRates) {
        if (code & speed.bit)
            speeds.push_back(speed.gigabits);
    }
    return speeds;
}

QString CValueFormatter::FormatCos(std::uint32_t mask) const
{
    if (mask > KAVO_COS_ALL_CLASSES)
        return StringTable::Load(ids::IDS_NOT_SUPPORTED) + QLatin1Char('.');
    constexpr CodeText kClasses[] = {{KAVO_COS_CLASS_1, ids::IDS_CLASS_1},
                                     {KAVO_COS_CLASS_2, ids::IDS_CLASS_2},
                                     {KAVO_COS_CLASS_3, ids::IDS_CLASS_3}};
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
