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

std::optional<RemotePort> readRemotePort(const SysfsIo& io, const SysfsLayout& layout, const QString& name,
                                         const RemotePortName& id)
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
    if (const SysfsText node = read("node_name"); node.ok())
        port.nodeWwn = parseWwn(node.text);
    if (const SysfsText portId = read("port_id"); portId.ok())
        port.portId = parsePortId(portId.text);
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

// The one entry of a device's class subdirectory (block/sdc, scsi_generic/sg3, bsg/3:0:1:5).
QString onlyEntry(const SysfsIo& io, const QString& directory)
{
    const QStringList names = io.entries(directory);
    return names.isEmpty() ? QString() : names.first();
}

// deviceDir: the device's own directory, holding block/, scsi_generic/ and bsg/.
ScsiDevice readScsiDevice(const SysfsIo& io, const ScsiAddress& address, const QString& deviceDir)
{
    return {address, onlyEntry(io, deviceDir + QStringLiteral("/block")),
            onlyEntry(io, deviceDir + QStringLiteral("/scsi_generic")), onlyEntry(io, deviceDir + QStringLiteral("/bsg"))};
}

void sortByAddress(std::vector<ScsiDevice>& devices)
{
    std::sort(devices.begin(), devices.end(),
              [](const ScsiDevice& a, const ScsiDevice& b) { return a.address < b.address; });
}

// The same from the host's whole device list, for a layout without the target's directory.
std::vector<ScsiDevice> filterTargetDevices(const std::vector<ScsiDevice>& hostDevices, const RemotePort& port)
{
    std::vector<ScsiDevice> devices;
    for (const ScsiDevice& device : hostDevices) {
        if (device.address.channel == port.id.channel && device.address.target == *port.scsiTargetId)
            devices.push_back(device);
    }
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

std::vector<ScsiDevice> listScsiDevices(const SysfsIo& io, const SysfsLayout& layout, std::uint32_t hostNumber)
{
    std::vector<ScsiDevice> devices;
    for (const QString& name : io.entries(layout.scsiDevices())) {
        const auto address = parseScsiAddress(name);
        if (!address || address->host != hostNumber)
            continue;
        devices.push_back(readScsiDevice(io, *address, layout.scsiDevice(name)));
    }
    sortByAddress(devices);
    return devices;
}

std::vector<ScsiDevice> listTargetDevices(const SysfsIo& io, const SysfsLayout& layout, const RemotePort& port)
{
    if (!port.scsiTargetId)
        return {};
    // The midlayer puts the target below the remote port: rport-H:C-N/targetH:C:T/H:C:T:L.
    const QString target = QStringLiteral("target%1:%2:%3").arg(port.id.host).arg(port.id.channel).arg(*port.scsiTargetId);
    const QString targetDir = layout.remotePort(port.name) + QStringLiteral("/device/") + target;
    if (!io.exists(targetDir))
        return filterTargetDevices(listScsiDevices(io, layout, port.id.host), port);
    std::vector<ScsiDevice> devices;
    for (const QString& name : io.entries(targetDir)) {
        const auto address = parseScsiAddress(name);
        if (!address || address->host != port.id.host || address->channel != port.id.channel ||
            address->target != *port.scsiTargetId)
            continue;  // the target's own attributes and class directories
        devices.push_back(readScsiDevice(io, *address, targetDir + QLatin1Char('/') + name));
    }
    sortByAddress(devices);
    return devices;
}

}  // namespace kavo::linux_fc
