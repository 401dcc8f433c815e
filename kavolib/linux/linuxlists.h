// The server, HBA, port and statistics lists of one local port, built from what sysfs gave. A
// text the driver does not give is left out of the HBA and port lists. A number shown as such
// (ports, device id, FC ID, frame size, discovered ports) that sysfs does not have is sent as
// all ones, the list's "not available", as a counter the driver does not keep reads all ones
// ("unsupported"): left out, it would read 0 as if it had been read.
#pragma once

#include "localports.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kavo::linux_fc {

struct PortListInputs
{
    const fabric::LocalPortId& id;
    const LocalPortAttributes& attributes;
    std::optional<std::uint32_t> remotePortCount;  // none: the transport lists no remote ports at all
};

std::vector<std::uint8_t> serverList(const QString& hostName);
std::vector<std::uint8_t> hbaList(const QString& hostName, const LocalPortAttributes& port, const AdapterIdentity& adapter);
std::vector<std::uint8_t> portList(const PortListInputs& inputs);
std::vector<std::uint8_t> statisticsList(const SysfsIo& io, const SysfsLayout& layout, const QString& host);

}  // namespace kavo::linux_fc
