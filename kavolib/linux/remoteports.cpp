#include "remoteports.h"

#include <algorithm>
#include <tuple>

namespace kavo::linux_fc {

namespace {

std::optional<RemotePort> readRemotePort(const SysfsIo& io, const SysfsLayout& layout, const QString& name,
                                         const RemotePortName& id)
{
    const QString dir = layout.remotePort(name) + QLatin1Char('/');
    auto read = [&](const char* attribute) { return io.read(dir + QLatin1String(attribute)); };
    const SysfsText portName = read("port_name");
    const auto portWwn = portName.ok() ? parseWwn(portName.text) : std::nullopt;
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

}  // namespace

std::vector<RemotePort> listRemotePorts(const SysfsIo& io, const SysfsLayout& layout, std::uint32_t hostNumber)
{
    std::vector<RemotePort> ports;
    for (const QString& name : io.entries(layout.remotePorts())) {
        const auto id = parseRemotePortName(name);
        if (!id || id->host != hostNumber)
            continue;
        if (auto port = readRemotePort(io, layout, name, *id))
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
        const QString dir = layout.scsiDevice(name);
        devices.push_back({*address, onlyEntry(io, dir + QStringLiteral("/block")),
                           onlyEntry(io, dir + QStringLiteral("/scsi_generic")), onlyEntry(io, dir + QStringLiteral("/bsg"))});
    }
    std::sort(devices.begin(), devices.end(),
              [](const ScsiDevice& a, const ScsiDevice& b) { return a.address < b.address; });
    return devices;
}

std::vector<ScsiDevice> devicesOfTarget(const std::vector<ScsiDevice>& hostDevices, const RemotePort& port)
{
    std::vector<ScsiDevice> devices;
    if (!port.scsiTargetId)
        return devices;
    for (const ScsiDevice& device : hostDevices) {
        if (device.address.channel == port.id.channel && device.address.target == *port.scsiTargetId)
            devices.push_back(device);
    }
    return devices;
}

}  // namespace kavo::linux_fc
