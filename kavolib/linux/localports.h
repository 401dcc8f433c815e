// The host's own FC ports: one per fc_host, with the attributes of the transport, the driver's
// scsi_host attributes and the PCI function behind it. An attribute the driver does not give
// stays empty.
#pragma once

#include "fabric/localportid.h"
#include "kavotypes.h"
#include "sysfsio.h"
#include "sysfslayout.h"

#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace kavo::linux_fc {

struct LocalPortAttributes
{
    std::optional<WWN> nodeWwn;
    std::optional<WWN> fabricWwn;  // all zeros: the driver knows of no fabric
    std::optional<std::uint32_t> portId;
    std::optional<std::uint32_t> portType;
    std::optional<std::uint32_t> portState;
    std::optional<std::uint32_t> supportedClasses;
    std::optional<std::array<std::uint8_t, 32>> supportedFc4s;
    std::optional<std::array<std::uint8_t, 32>> activeFc4s;
    std::optional<std::uint32_t> supportedSpeeds;
    std::optional<std::uint32_t> speed;
    std::optional<std::uint32_t> maxFrameSize;
    std::optional<QString> symbolicName;
    std::optional<QString> pciAddress;  // the PCI function the port is, "0000:05:00.0"
    std::optional<std::uint32_t> devLossTmo;  // seconds, as the transport waits for a lost rport
};

// The adapter behind the port, from the transport's FDMI attributes or the driver's own.
struct AdapterIdentity
{
    std::optional<QString> manufacturer;
    std::optional<QString> serialNumber;
    std::optional<QString> model;
    std::optional<QString> description;
    std::optional<QString> nodeSymbolicName;
    std::optional<QString> hardwareVersion;
    std::optional<QString> optionRomVersion;
    std::optional<QString> firmwareVersion;
    std::optional<std::uint32_t> numberOfPorts;
    std::optional<QString> driverName;
    std::optional<std::uint32_t> pciDeviceId;
    std::optional<QString> driverVersion;
};

// Sorted by host number.
std::vector<fabric::LocalPortId> listLocalPorts(const SysfsIo& io, const SysfsLayout& layout);
// Which fc_host carries which port name, so that a call finds its adapter without reading every
// host's port name. A port name names one fc_host; a remembered host whose port_name still says
// it is that port, and one that is gone or says another name makes the hosts be listed again, as
// does a name not remembered. Thread-safe.
class LocalPortIndex
{
public:
    // The port listLocalPorts would give for that port name.
    std::optional<fabric::LocalPortId> find(const SysfsIo& io, const SysfsLayout& layout, const WWN& portWwn) const;

private:
    std::optional<fabric::LocalPortId> remembered(const WWN& portWwn) const;
    std::optional<fabric::LocalPortId> reread(const SysfsIo& io, const SysfsLayout& layout, const WWN& portWwn) const;

    mutable std::mutex m_mutex;
    mutable std::vector<fabric::LocalPortId> m_ports;  // as listLocalPorts gave them last
};

// For the user, why the root shows no local port ("no FC host found under /sys: ..."); empty
// when it shows one.
QString whyNoLocalPorts(const SysfsIo& io, const SysfsLayout& layout);
LocalPortAttributes readPortAttributes(const SysfsIo& io, const SysfsLayout& layout, const QString& host);
AdapterIdentity readAdapterIdentity(const SysfsIo& io, const SysfsLayout& layout, const QString& host);

// The counters of fc_host/statistics by their names; an unsupported or unreadable counter is all
// ones, as the transport prints one the driver does not keep.
std::uint64_t readCounter(const SysfsIo& io, const SysfsLayout& layout, const QString& host, const char* name);

}  // namespace kavo::linux_fc
