// The Linux backend's FCP target mapping and SCSI commands: targets are the remote ports with the
// target role, their logical units the SCSI devices the midlayer made of them.
#include "linuxbackend.h"

#include "common/scsilayout.h"
#include "common/utf8text.h"
#include "kavobytes.h"
#include "scsicommands.h"

#include <QFile>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kavo::linux_fc {

namespace {

constexpr std::size_t kSenseBytes = 252;  // the most a fixed or descriptor sense can hold
constexpr std::size_t kInquiryMinimum = KAVO_INQUIRY_SIZE;
constexpr std::size_t kInquiryMaximum = 255;  // the 6-byte INQUIRY's allocation length
constexpr std::size_t kReadCapacity10Bytes = 8;
constexpr std::size_t kReadCapacity16Bytes = 32;
constexpr std::uint32_t kFirstLunListBytes = 8 + 8 * 256;
constexpr std::uint32_t kMaxLunListBytes = 8 + 8 * 16384;  // every LUN the library can name

KAVO_STATUS statusOf(ScsiResult::Outcome outcome)
{
    switch (outcome) {
    case ScsiResult::Outcome::Good:
        return KAVO_OK;
    case ScsiResult::Outcome::CheckCondition:
        return KAVO_ERR_ARGUMENT;  // as for a LUN the target does not have: the sense tells more
    case ScsiResult::Outcome::AccessDenied:
        return KAVO_ERR_AUTHENTICATION;
    case ScsiResult::Outcome::Timeout:
        return KAVO_ERR_IO_TIMEOUT;
    case ScsiResult::Outcome::OtherStatus:
    case ScsiResult::Outcome::NoDevice:
    case ScsiResult::Outcome::TransportError:
        break;
    }
    return KAVO_ERR_LINK_UNAVAILABLE;
}

const TargetLun* findLun(const std::vector<TargetLun>& luns, std::uint64_t fcpLun)
{
    const auto it = std::find_if(luns.begin(), luns.end(), [&](const TargetLun& lun) {
        return fcpLunFromKernelLun(lun.address.lun) == fcpLun;
    });
    return it == luns.end() ? nullptr : &*it;
}

// The remote port's part of a mapping entry; a target without any logical unit keeps the rest.
KavoFcpScsiEntry targetEntry(const RemotePort& remote)
{
    KavoFcpScsiEntry entry{};
    entry.ScsiBusNumber = remote.id.channel;
    entry.ScsiTargetNumber = remote.scsiTargetId.value_or(KAVO_SCSI_NUMBER_NONE);
    entry.ScsiOSLun = KAVO_SCSI_NUMBER_NONE;
    entry.FcId = remote.portId.value_or(0);
    entry.NodeWWN = remote.nodeWwn.value_or(WWN{});
    entry.PortWWN = remote.portWwn;
    entry.FcpLun = KAVO_FCP_LUN_NONE;
    return entry;
}

// The name of the group that owns the node ("disk" on Debian for /dev/sg*); empty when the node or
// its group cannot be looked up.
QString owningGroup(const QString& path)
{
    struct stat status{};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    const long suggested = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    struct group entry{};
    struct group* found = nullptr;
    if (::getgrgid_r(status.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return {};
    return QString::fromLocal8Bit(found->gr_name);
}

}  // namespace

// Without the rights, every target would show without vendor, product and capacity and nothing
// would say why; said once, not once per device.
void LinuxBackend::tellThatDevicesNeedRights(const DeviceNode& node)
{
    std::call_once(m_toldDevicesNeedRights, [&] {
        const QString group = owningGroup(node.path);
        const QString whoMay = group.isEmpty() ? QStringLiteral("the group that owns it") : QStringLiteral("group %1, which owns it").arg(group);
        m_notice(QStringLiteral("kavoapi: targets show without vendor, product and capacity: opening %1 needs root or %2")
                     .arg(node.path, whoMay)
                     .toUtf8());
    });
}

std::optional<DeviceNode> LinuxBackend::nodeOf(const TargetLun& lun) const
{
    if (const QString sg = lunNodeName(*m_sysfs, lun, LunNode::Generic); !sg.isEmpty())
        return DeviceNode{m_deviceDir + QLatin1Char('/') + sg, DeviceNode::Kind::Sg};
    if (const QString bsg = lunNodeName(*m_sysfs, lun, LunNode::Bsg); !bsg.isEmpty())
        return DeviceNode{m_deviceDir + QStringLiteral("/bsg/") + bsg, DeviceNode::Kind::Bsg};
    return std::nullopt;
}

QString LinuxBackend::osDeviceName(const TargetLun& lun) const
{
    if (const QString block = lunNodeName(*m_sysfs, lun, LunNode::Block); !block.isEmpty())
        return m_deviceDir + QLatin1Char('/') + block;
    if (const QString sg = lunNodeName(*m_sysfs, lun, LunNode::Generic); !sg.isEmpty())
        return m_deviceDir + QLatin1Char('/') + sg;  // not a disk: a tape, a changer
    return {};
}

std::vector<KavoFcpScsiEntry> LinuxBackend::mappingEntries(const fabric::LocalPortId& port, std::size_t named) const
{
    std::vector<KavoFcpScsiEntry> entries;
    for (const RemotePort& remote : listRemotePorts(*m_sysfs, m_layout, port.hostNumber)) {
        if (!remote.roles.target)
            continue;
        const std::vector<TargetLun> luns = listTargetLuns(*m_sysfs, m_layout, remote);
        // Zoned but not yet mapped storage still shows: an administrator looks for it first.
        if (luns.empty())
            entries.push_back(targetEntry(remote));
        for (const TargetLun& lun : luns) {
            KavoFcpScsiEntry entry = targetEntry(remote);
            // A first call often has room for one entry, to learn the count: the names of the
            // others would be read for nothing.
            if (entries.size() < named)
                copyTextField(entry.OSDeviceName, sizeof entry.OSDeviceName, osDeviceName(lun));
            entry.ScsiBusNumber = lun.address.channel;
            entry.ScsiTargetNumber = lun.address.target;
            entry.ScsiOSLun = static_cast<std::uint32_t>(lun.address.lun);
            entry.FcpLun = fcpLunFromKernelLun(lun.address.lun);
            entries.push_back(entry);
        }
    }
    return entries;
}

KAVO_STATUS LinuxBackend::fcpTargetMapping(const WWN& adapter, const WWN& port, KavoFcpTargetMapping& mapping)
{
    const Resolved resolved = resolvePair(adapter, port);
    if (resolved.status != KAVO_OK)
        return resolved.status;
    const std::size_t room = mapping.NumberOfEntries;
    const std::vector<KavoFcpScsiEntry> entries = mappingEntries(*resolved.port, room);
    const std::size_t filled = std::min(room, entries.size());
    // The caller's block holds `room` entries, more than the declared one.
    auto* out = reinterpret_cast<std::uint8_t*>(&mapping) + offsetof(KavoFcpTargetMapping, entry);
    if (filled > 0)
        std::memcpy(out, entries.data(), filled * sizeof(KavoFcpScsiEntry));
    mapping.NumberOfEntries = static_cast<std::uint32_t>(entries.size());
    return room < entries.size() ? KAVO_ERR_MORE_DATA : KAVO_OK;
}

LinuxBackend::TargetRoute LinuxBackend::routeToTarget(const WWN& adapter, const WWN& port, const WWN& target) const
{
    const Resolved resolved = resolvePair(adapter, port);
    if (resolved.status != KAVO_OK)
        return {resolved.status, {}};
    const std::optional<RemotePort> remote = m_remotePorts.find(*m_sysfs, m_layout, resolved.port->hostNumber, target);
    if (!remote || !remote->roles.target)
        return {KAVO_ERR_ILLEGAL_WWN, {}};
    return {KAVO_OK, listTargetLuns(*m_sysfs, m_layout, *remote)};
}

KAVO_STATUS LinuxBackend::send(const TargetLun& lun, std::span<const std::uint8_t> cdb,
                               std::span<std::uint8_t> dataIn, std::size_t& received, std::span<std::uint8_t> sense)
{
    received = 0;
    const std::optional<DeviceNode> node = nodeOf(lun);
    if (!node)
        return KAVO_ERR_LINK_UNAVAILABLE;  // neither the sg nor the bsg driver gave it a node
    std::uint8_t senseData[kSenseBytes] = {};
    const ScsiResult result = m_scsi->execute(*node, cdb, dataIn, senseData);
    if (result.outcome == ScsiResult::Outcome::AccessDenied)
        tellThatDevicesNeedRights(*node);
    if (result.outcome == ScsiResult::Outcome::CheckCondition)
        copyTruncated(std::span<const std::uint8_t>(senseData, std::min(result.senseLength, kSenseBytes)), sense);
    received = std::min(result.dataLength, dataIn.size());
    return statusOf(result.outcome);
}

KAVO_STATUS LinuxBackend::scsiInquiry(const WWN& adapter, const WWN& port, const WWN& target, std::uint64_t fcpLun,
                                      std::span<std::uint8_t> response, std::span<std::uint8_t> sense)
{
    const TargetRoute route = routeToTarget(adapter, port, target);
    if (route.status != KAVO_OK)
        return route.status;
    const TargetLun* device = findLun(route.luns, fcpLun);
    if (device == nullptr)
        return KAVO_ERR_ARGUMENT;  // the system has no device for that LUN to send through
    std::vector<std::uint8_t> data(std::clamp(response.size(), kInquiryMinimum, kInquiryMaximum), 0);
    const auto cdb = inquiryCdb(static_cast<std::uint8_t>(data.size()));
    std::size_t received = 0;
    const KAVO_STATUS status = send(*device, cdb, data, received, sense);
    if (status != KAVO_OK)
        return status;
    copyTruncated(std::span<const std::uint8_t>(data.data(), received), response);
    return KAVO_OK;
}

KAVO_STATUS LinuxBackend::scsiReadCapacity(const WWN& adapter, const WWN& port, const WWN& target,
                                           std::uint64_t fcpLun, std::span<std::uint8_t> response,
                                           std::span<std::uint8_t> sense)
{
    const TargetRoute route = routeToTarget(adapter, port, target);
    if (route.status != KAVO_OK)
        return route.status;
    const TargetLun* device = findLun(route.luns, fcpLun);
    if (device == nullptr)
        return KAVO_ERR_ARGUMENT;
    std::uint8_t short10[kReadCapacity10Bytes] = {};
    std::size_t received = 0;
    KAVO_STATUS status = send(*device, readCapacity10Cdb(), short10, received, sense);
    if (status != KAVO_OK)
        return status;
    std::optional<Capacity> capacity = parseReadCapacity10(std::span<const std::uint8_t>(short10, received));
    // The 10-byte form tops out at 2^32 blocks; beyond that it says so and the 16-byte form tells.
    if (capacity && capacity->lastLba == kReadCapacity10Overflow) {
        std::uint8_t long16[kReadCapacity16Bytes] = {};
        status = send(*device, readCapacity16Cdb(kReadCapacity16Bytes), long16, received, sense);
        if (status != KAVO_OK)
            return status;
        capacity = parseReadCapacity16(std::span<const std::uint8_t>(long16, received));
    }
    if (!capacity)
        return KAVO_ERR_BAD_DATA;
    copyTruncated(readCapacityData(blockCount(capacity->lastLba), capacity->blockLength), response);
    return KAVO_OK;
}

KAVO_STATUS LinuxBackend::askForLuns(const TargetLun& device, std::vector<std::uint64_t>& luns,
                                     std::span<std::uint8_t> sense)
{
    std::uint32_t allocation = kFirstLunListBytes;
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::vector<std::uint8_t> data(allocation, 0);
        std::size_t received = 0;
        const KAVO_STATUS status = send(device, reportLunsCdb(allocation), data, received, sense);
        if (status != KAVO_OK)
            return status;
        const std::optional<LunList> list = parseReportLuns(std::span<const std::uint8_t>(data.data(), received));
        if (!list)
            return KAVO_ERR_BAD_DATA;
        luns = list->luns;
        const std::uint32_t needed = std::min(list->listBytes, kMaxLunListBytes - 8) + 8;
        if (needed <= allocation)
            break;
        allocation = needed;  // the list grew past the first guess: ask once more for all of it
    }
    return KAVO_OK;
}

KAVO_STATUS LinuxBackend::scsiReportLuns(const WWN& adapter, const WWN& port, const WWN& target,
                                         std::span<std::uint8_t> response, std::span<std::uint8_t> sense)
{
    const TargetRoute route = routeToTarget(adapter, port, target);
    if (route.status != KAVO_OK)
        return route.status;
    if (route.luns.empty())
        return KAVO_ERR_LINK_UNAVAILABLE;  // no logical unit of the target to address it through
    // Any logical unit answers for its target; the lowest is LUN 0 where there is one.
    std::vector<std::uint64_t> luns;
    const KAVO_STATUS status = askForLuns(route.luns.front(), luns, sense);
    if (status == KAVO_ERR_AUTHENTICATION) {
        // Without the right to open the device, the LUNs the kernel found with its own REPORT
        // LUNS still show; only what needs the device itself stays unavailable.
        luns.clear();
        for (const TargetLun& lun : route.luns)
            luns.push_back(fcpLunFromKernelLun(lun.address.lun));
    } else if (status != KAVO_OK) {
        return status;
    }
    std::vector<std::uint16_t> numbers;
    for (const std::uint64_t lun : luns) {
        // The library's list holds single-level LUNs in peripheral or flat form only.
        if (const auto number = lunNumberFromFcpLun(lun))
            numbers.push_back(*number);
    }
    copyTruncated(reportLunsData(numbers), response);
    return KAVO_OK;
}

}  // namespace kavo::linux_fc
