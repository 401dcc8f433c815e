// The texts the kernel's FC transport and SCSI layers print in sysfs: any bytes as an attribute,
// read as the backend reads one (UTF-8, trimmed), to every parser of those texts. A number is
// taken only in the form the kernel prints and printed again gives itself, a value is in its
// range, a name or code is one the transport has.
#include "kavoapi.h"
#include "linux/fccodes.h"
#include "linux/sysfsformats.h"
#include "fuzzcheck.h"

#include <QStringList>

#include <limits>

using namespace kavo::linux_fc;

namespace {

constexpr std::uint64_t kAllOnes64 = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint32_t kAllOnes32 = std::numeric_limits<std::uint32_t>::max();

QString Hex(std::uint64_t value)
{
    return QStringLiteral("0x%1").arg(value, 0, 16);
}

// What "0x%llx" can print: an optional 0x, then 1 to 16 hex digits.
std::optional<std::uint64_t> HexOracle(const QString& text)
{
    QString digits = text;
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits = digits.mid(2);
    if (digits.isEmpty() || digits.size() > 16)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const QChar c : digits) {
        const int digit = c >= QLatin1Char('0') && c <= QLatin1Char('9')   ? c.unicode() - '0'
                          : c >= QLatin1Char('a') && c <= QLatin1Char('f') ? c.unicode() - 'a' + 10
                          : c >= QLatin1Char('A') && c <= QLatin1Char('F') ? c.unicode() - 'A' + 10
                                                                           : -1;
        if (digit < 0)
            return std::nullopt;
        value = value << 4 | static_cast<std::uint64_t>(digit);
    }
    return value;
}

void CheckNumbers(const QString& text)
{
    const auto hex = parseHex64(text);
    Promise(hex == HexOracle(text), "a hex number is taken exactly in the kernel's form");
    if (hex)
        Promise(parseHex64(Hex(*hex)) == hex, "a hex number printed again gives itself");
    Promise(parseCounter(text) == hex, "a counter is a hex number");

    const auto wwn = parseWwn(text);
    Promise(wwn.has_value() == (hex && *hex != kAllOnes64), "a WWN is any hex number but all ones");
    if (wwn)
        Promise(wwnToU64(*wwn) == *hex, "a WWN holds the number, first byte most significant");

    if (const auto fabric = parseFabricName(text)) {
        const std::uint64_t value = wwnToU64(*fabric);
        Promise(hex.has_value() && (value == 0 || (value == *hex && value >> 60 != 0 && value != kAllOnes64)),
                "a fabric name is a valid WWN or zero");
    } else {
        Promise(!hex, "any hex number gives a fabric name");
    }

    if (const auto id = parsePortId(text))
        Promise(*id <= 0xFFFFFFu && hex == *id, "a port id is 24 bits");
    else
        Promise(!hex || *hex > 0xFFFFFFu, "a 24-bit port id is taken");
    if (const auto pci = parsePciId(text))
        Promise(hex == *pci, "a PCI id is 32 bits");
    else
        Promise(!hex || *hex > kAllOnes32, "a 32-bit PCI id is taken");

    if (const auto frame = parseMaxFrameSize(text)) {
        Promise(*frame != kAllOnes32, "an unset frame size gives none");
        Promise(parseMaxFrameSize(QStringLiteral("%1 bytes").arg(*frame)) == frame, "a frame size printed again gives itself");
    }
    if (const auto tmo = parseDevLossTmo(text)) {
        Promise(*tmo != kAllOnes32, "an unset time-out gives none");
        Promise(parseDevLossTmo(QString::number(*tmo)) == tmo, "a time-out printed again gives itself");
    }
    if (const auto map = parseFc4Map(text)) {
        QStringList bytes;
        for (const std::uint8_t byte : *map)
            bytes << QStringLiteral("0x%1").arg(byte, 2, 16, QLatin1Char('0'));
        Promise(parseFc4Map(bytes.join(QLatin1Char(' '))) == map, "an FC-4 map printed again gives itself");
    }
}

void CheckNames(const QString& text)
{
    if (const auto host = hostNumberOf(text))
        Promise(text == QStringLiteral("host%1").arg(*host) || text.startsWith(QLatin1String("host0")),
                "a host number is the name's");
    if (const auto rport = parseRemotePortName(text)) {
        const QString again = QStringLiteral("rport-%1:%2-%3").arg(rport->host).arg(rport->channel).arg(rport->number);
        const auto reparsed = parseRemotePortName(again);
        Promise(reparsed && reparsed->host == rport->host && reparsed->channel == rport->channel &&
                    reparsed->number == rport->number,
                "a remote port's name printed again gives itself");
    }
    if (const auto address = parseScsiAddress(text)) {
        const QString again =
            QStringLiteral("%1:%2:%3:%4").arg(address->host).arg(address->channel).arg(address->target).arg(address->lun);
        Promise(parseScsiAddress(again) == address, "a SCSI address printed again gives itself");
    }
    const RemotePortRoles roles = parseRoles(text);
    Promise(!roles.target || text.contains(QLatin1String("FCP Target")), "the target role is named");
    Promise(!roles.initiator || text.contains(QLatin1String("FCP Initiator")), "the initiator role is named");
}

void CheckCodes(const QString& text)
{
    if (const auto type = portTypeCode(text))
        Promise(*type == KAVO_PORT_TYPE_UNKNOWN || *type == KAVO_PORT_TYPE_OTHER ||
                    *type == KAVO_PORT_TYPE_NOT_PRESENT || *type == KAVO_PORT_TYPE_NPORT ||
                    *type == KAVO_PORT_TYPE_NLPORT || *type == KAVO_PORT_TYPE_LPORT || *type == KAVO_PORT_TYPE_PTP,
                "a port type is one of the list's");
    if (const auto state = portStateCode(text))
        Promise(*state >= KAVO_PORT_STATE_UNKNOWN && *state <= KAVO_PORT_STATE_LOOPBACK,
                "a port state is one of the list's");
    constexpr std::uint32_t kEverySpeed = KAVO_SPEED_ALL_BITS;
    if (const auto speed = speedCode(text))
        Promise(*speed == KAVO_SPEED_NOT_REPORTED || *speed == KAVO_SPEED_NOT_ESTABLISHED ||
                    ((*speed & (*speed - 1)) == 0 && (*speed & ~kEverySpeed) == 0),
                "a speed is one speed, unknown or not negotiated");
    if (const auto speeds = supportedSpeedMask(text))
        Promise((*speeds & ~kEverySpeed) == 0, "supported speeds are speed bits");
    if (const auto classes = classMask(text))
        Promise((*classes & ~std::uint32_t{KAVO_COS_ALL_CLASSES}) == 0, "classes are classes 1 to 3");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // As SysfsIo hands an attribute over; a page at most.
    if (size > 4096)
        return 0;
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)).trimmed();
    CheckNumbers(text);
    CheckNames(text);
    CheckCodes(text);
    return 0;
}
