// The remote ports a local port sees (fc_remote_ports) and the SCSI devices the midlayer made of
// the targets among them (scsi_device, with their sg, bsg and block nodes).
#pragma once

#include "kavotypes.h"
#include "sysfsformats.h"
#include "sysfsio.h"
#include "sysfslayout.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kavo::linux_fc {

struct RemotePort
{
    QString name;  // "rport-3:0-2"
    RemotePortName id;
    WWN portWwn{};
    std::optional<WWN> nodeWwn;
    std::optional<std::uint32_t> portId;
    RemotePortRoles roles;
    std::optional<std::uint32_t> scsiTargetId;  // none: not a SCSI target (the transport prints -1)
};

struct ScsiDevice
{
    ScsiAddress address;
    QString blockName;  // "sdc", empty without a block device
    QString sgName;     // "sg3", empty without the sg driver
    QString bsgName;    // "3:0:1:5", empty without a bsg node
};

// The remote ports of one host that have a readable port name, by channel and number.
std::vector<RemotePort> listRemotePorts(const SysfsIo& io, const SysfsLayout& layout, std::uint32_t hostNumber);
// The remote port of one host with that port name, if there is one; reads only the port names
// of the others.
std::optional<RemotePort> findRemotePort(const SysfsIo& io, const SysfsLayout& layout, std::uint32_t hostNumber,
                                         const WWN& portWwn);
// The SCSI devices of one host, by channel, target and LUN.
std::vector<ScsiDevice> listScsiDevices(const SysfsIo& io, const SysfsLayout& layout, std::uint32_t hostNumber);
// Those of one remote port's SCSI target, by LUN (none when the port is not a target): read from
// the target's own directory under the port, so a host with thousands of LUNs is not listed
// whole for each one.
std::vector<ScsiDevice> listTargetDevices(const SysfsIo& io, const SysfsLayout& layout, const RemotePort& port);

}  // namespace kavo::linux_fc
