// The remote ports a local port sees (fc_remote_ports) and the SCSI devices the midlayer made of
// the targets among them (scsi_device, with their sg, bsg and block nodes).
#pragma once

#include "kavotypes.h"
#include "sysfsformats.h"
#include "sysfsio.h"
#include "sysfslayout.h"

#include <QString>

#include <cstdint>
#include <map>
#include <mutex>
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

// A logical unit of a target found by its address; its nodes are read only when a call needs them.
struct TargetLun
{
    ScsiAddress address;
    QString deviceDir;  // the device's own directory, holding block/, scsi_generic/ and bsg/
};

enum class LunNode { Block, Generic, Bsg };

// The remote ports of one host that have a readable port name, by channel and number.
std::vector<RemotePort> listRemotePorts(const SysfsIo& io, const SysfsLayout& layout, std::uint32_t hostNumber);
// The remote port of one host with that port name, if there is one; reads only the port names
// of the others.
std::optional<RemotePort> findRemotePort(const SysfsIo& io, const SysfsLayout& layout, std::uint32_t hostNumber,
                                         const WWN& portWwn);
// How many listRemotePorts would list, reading only their port names.
std::uint32_t countRemotePorts(const SysfsIo& io, const SysfsLayout& layout, std::uint32_t hostNumber);
// The SCSI devices of one host, by channel, target and LUN.
std::vector<ScsiDevice> listScsiDevices(const SysfsIo& io, const SysfsLayout& layout, std::uint32_t hostNumber);
// Those of one remote port's SCSI target, by LUN (none when the port is not a target): read from
// the target's own directory under the port, so a host with thousands of LUNs is not listed
// whole for each one.
std::vector<ScsiDevice> listTargetDevices(const SysfsIo& io, const SysfsLayout& layout, const RemotePort& port);
// The same logical units without their nodes: one directory listing for the target.
std::vector<TargetLun> listTargetLuns(const SysfsIo& io, const SysfsLayout& layout, const RemotePort& port);
// The name of one node of a logical unit ("sdc", "sg3", "3:0:1:5"); empty when it has none.
QString lunNodeName(const SysfsIo& io, const TargetLun& lun, LunNode node);

// Which remote port of a host carries which port name, so that a command finds its target
// without reading every port's name again. The FC transport keeps one remote port per port name
// on a host (a port that comes back takes its old entry again), so a remembered port that still
// carries the name is the port now; one that is gone or carries another name makes the host's
// ports be read again, as does a name not remembered. Only the port names are remembered, never
// the roles, the target id or the devices: those are read afresh on every lookup.
// Thread-safe.
class RemotePortIndex
{
public:
    // As findRemotePort, without the port's node name and port id.
    std::optional<RemotePort> find(const SysfsIo& io, const SysfsLayout& layout, std::uint32_t hostNumber,
                                   const WWN& portWwn) const;

private:
    using Names = std::map<std::uint64_t, QString>;  // port name -> rport-H:C-N, the first by name

    std::optional<QString> remembered(std::uint32_t hostNumber, std::uint64_t portWwn) const;
    std::optional<QString> reread(const SysfsIo& io, const SysfsLayout& layout, std::uint32_t hostNumber,
                                  std::uint64_t portWwn) const;

    mutable std::mutex m_mutex;
    mutable std::map<std::uint32_t, Names> m_hosts;
};

}  // namespace kavo::linux_fc
