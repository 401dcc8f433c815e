#include "remoteports.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace kavo::linux_fc {

namespace {

std::optional<WWN> readPortName(const SysfsIo& io, const SysfsLayout& layout, const QString& name)
{
    const SysfsText portName = io.read(layout.remotePort(name) + QStringLiteral("/port_name"));
    return portName.ok() ? parseWwn(portName.text) : std::nullopt;
}

// What a port's lookup for a command needs, or everything the transport says of it.
enum class Fields { Routing, All };

std::optional<RemotePort> readRemotePort(const SysfsIo& io, const SysfsLayout& layout, const QString& name,
                                         const RemotePortName& id, Fields fields = Fields::All)
{
    const QString dir = layout.remotePort(name) + QLatin1Char('/');
    auto read = [&](const char* attribute) { return io.read(dir + QLatin1String(attribute)); };
    const auto portWwn = readPortName(io, layout, name);
    if (!portWwn)
        return std::nullopt;
    RemotePort port;
    port.name = name;
    port.id = id;
    port.portWwn = *portWwn;
    if (fields == Fields::All) {
        if (const SysfsText node = read("node_name"); node.ok())
            port.nodeWwn = parseWwn(node.text);
        if (const SysfsText portId = read("port_id"); portId.ok())
            port.portId = parsePortId(portId.text);
    }
    if (const SysfsText roles = read("roles"); roles.ok())
        port.roles = parseRoles(roles.text);
    if (const SysfsText target = read("scsi_target_id"); target.ok()) {
        bool ok = false;
        const int value = target.text.toInt(&ok);
        if (ok && value >= 0)
            port.scsiTargetId = static_cast<std::uint32_t>(value);
    }
    return port;
}

const QString& nodeDirectory(LunNode node)
{
    static const QString block = QStringLiteral("/block");
    static const QString generic = QStringLiteral("/scsi_generic");
    static const QString bsg = QStringLiteral("/bsg");
    switch (node) {
    case LunNode::Block:
        return block;
    case LunNode::Generic:
        return generic;
    case LunNode::Bsg:
        break;
    }
    return bsg;
}

ScsiDevice readScsiDevice(const SysfsIo& io, const TargetLun& lun)
{
    return {lun.address, lunNodeName(io, lun, LunNode::Block), lunNodeName(io, lun, LunNode::Generic),
            lunNodeName(io, lun, LunNode::Bsg)};
}

template <typename Lun>
void sortByAddress(std::vector<Lun>& luns)
{
    std::sort(luns.begin(), luns.end(), [](const Lun& a, const Lun& b) { return a.address < b.address; });
}

// The logical units of one host from class/scsi_device, by address; a filter picks the addresses.
template <typename Keep>
std::vector<TargetLun> listHostLuns(const SysfsIo& io, const SysfsLayout& layout, Keep keep)
{
    std::vector<TargetLun> luns;
    for (const QString& name : io.entries(layout.scsiDevices())) {
        if (const auto address = parseScsiAddress(name); address && keep(*address))
            luns.push_back({*address, layout.scsiDevice(name)});
    }
    sortByAddress(luns);
    return luns;
}

std::vector<ScsiDevice> readScsiDevices(const SysfsIo& io, const std::vector<TargetLun>& luns)
{
    std::vector<ScsiDevice> devices;
    devices.reserve(luns.size());
    for (const TargetLun& lun : luns)
        devices.push_back(readScsiDevice(io, lun));
    return devices;
}

// The entries of class/fc_remote_ports that belong to one host, with their parsed names.
std::vector<std::pair<QString, RemotePortName>> remotePortNames(const SysfsIo& io, const SysfsLayout& layout,
                                                                std::uint32_t hostNumber)
{
    std::vector<std::pair<QString, RemotePortName>> names;
    for (const QString& name : io.entries(layout.remotePorts())) {
        if (const auto id = parseRemotePortName(name); id && id->host == hostNumber)
            names.emplace_back(name, *id);
    }
    return names;
}

}  // namespace

QString lunNodeName(const SysfsIo& io, const TargetLun& lun, LunNode node)
{
    // The one entry of the device's class subdirectory (block/sdc, scsi_generic/sg3, bsg/3:0:1:5).
    const QStringList names = io.entries(lun.deviceDir + nodeDirectory(node));
    return names.isEmpty() ? QString() : names.first();
}

std::optional<RemotePort> findRemotePort(const SysfsIo& io, const SysfsLayout& layout, std::uint32_t hostNumber,
                                         const WWN& portWwn)
{
    for (const auto& [name, id] : remotePortNames(io, layout, hostNumber)) {
        const auto wwn = readPortName(io, layout, name);
        if (wwn && sameWwn(*wwn, portWwn))
            return readRemotePort(io, layout, name, id);
    }
    return std::nullopt;
}

std::vector<RemotePort> listRemotePorts(const SysfsIo& io, const SysfsLayout& layout, std::uint32_t hostNumber)
{
    std::vector<RemotePort> ports;
    for (const auto& [name, id] : remotePortNames(io, layout, hostNumber)) {
        if (auto port = readRemotePort(io, layout, name, id))
            ports.push_back(std::move(*port));
    }
    std::sort(ports.begin(), ports.end(), [](const RemotePort& a, const RemotePort& b) {
        return std::tie(a.id.channel, a.id.number) < std::tie(b.id.channel, b.id.number);
    });
    return ports;
}

std::uint32_t countRemotePorts(const SysfsIo& io, const SysfsLayout& layout, std::uint32_t hostNumber)
{
    std::uint32_t count = 0;
    for (const auto& entry : remotePortNames(io, layout, hostNumber)) {
        if (readPortName(io, layout, entry.first))
            ++count;
    }
    return count;
}

std::vector<ScsiDevice> listScsiDevices(const SysfsIo& io, const SysfsLayout& layout, std::uint32_t hostNumber)
{
    return readScsiDevices(io, listHostLuns(io, layout, [&](const ScsiAddress& a) { return a.host == hostNumber; }));
}

std::vector<TargetLun> listTargetLuns(const SysfsIo& io, const SysfsLayout& layout, const RemotePort& port)
{
    if (!port.scsiTargetId)
        return {};
    auto ofTarget = [&](const ScsiAddress& address) {
        return address.host == port.id.host && address.channel == port.id.channel &&
               address.target == *port.scsiTargetId;
    };
    // The midlayer puts the target below the remote port: rport-H:C-N/targetH:C:T/H:C:T:L.
    const QString target = QStringLiteral("target%1:%2:%3").arg(port.id.host).arg(port.id.channel).arg(*port.scsiTargetId);
    const QString targetDir = layout.remotePort(port.name) + QStringLiteral("/device/") + target;
    const QStringList names = io.entries(targetDir);
    if (names.isEmpty() && !io.exists(targetDir))
        return listHostLuns(io, layout, ofTarget);  // a layout without the target's directory
    std::vector<TargetLun> luns;
    for (const QString& name : names) {
        // Skips the target's own attributes and class directories.
        if (const auto address = parseScsiAddress(name); address && ofTarget(*address))
            luns.push_back({*address, targetDir + QLatin1Char('/') + name});
    }
    sortByAddress(luns);
    return luns;
}

std::vector<ScsiDevice> listTargetDevices(const SysfsIo& io, const SysfsLayout& layout, const RemotePort& port)
{
    return readScsiDevices(io, listTargetLuns(io, layout, port));
}

std::optional<RemotePort> RemotePortIndex::find(const SysfsIo& io, const SysfsLayout& layout, std::uint32_t hostNumber,
                                                const WWN& portWwn) const
{
    const std::uint64_t key = wwnToU64(portWwn);
    std::optional<QString> name = remembered(hostNumber, key);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (name) {
            const auto id = parseRemotePortName(*name);
            std::optional<RemotePort> port = readRemotePort(io, layout, *name, *id, Fields::Routing);
            // Read again: the port may have gone, or its entry now be another port's.
            if (port && sameWwn(port->portWwn, portWwn))
                return port;
        }
        if (attempt == 0)
            name = reread(io, layout, hostNumber, key);
    }
    return std::nullopt;
}

std::optional<QString> RemotePortIndex::remembered(std::uint32_t hostNumber, std::uint64_t portWwn) const
{
    std::lock_guard lock(m_mutex);
    const auto host = m_hosts.find(hostNumber);
    if (host == m_hosts.end())
        return std::nullopt;
    const auto entry = host->second.find(portWwn);
    return entry == host->second.end() ? std::nullopt : std::optional<QString>(entry->second);
}

std::optional<QString> RemotePortIndex::reread(const SysfsIo& io, const SysfsLayout& layout, std::uint32_t hostNumber,
                                               std::uint64_t portWwn) const
{
    Names names;
    for (const auto& entry : remotePortNames(io, layout, hostNumber)) {
        if (const auto wwn = readPortName(io, layout, entry.first))
            names.try_emplace(wwnToU64(*wwn), entry.first);  // the first by name, as findRemotePort
    }
    const auto found = names.find(portWwn);
    std::optional<QString> name = found == names.end() ? std::nullopt : std::optional<QString>(found->second);
    std::lock_guard lock(m_mutex);
    m_hosts[hostNumber] = std::move(names);
    return name;
}

}  // namespace kavo::linux_fc
