// The server, HBA, port and statistics lists of one local port, built from what sysfs gave. An
// attribute the driver does not give is left out of the HBA and port lists; a counter it does not
// keep reads all ones ("unsupported"), the statistics list's own way of saying so.
#pragma once

#include "localports.h"

#include <cstdint>
#include <vector>

namespace kavo::linux_fc {

struct PortListInputs
{
    const LocalPortId& id;
    const LocalPortAttributes& attributes;
    std::uint32_t remotePortCount = 0;
};

std::vector<std::uint8_t> serverList(const QString& hostName);
std::vector<std::uint8_t> hbaList(const QString& hostName, const LocalPortAttributes& port, const AdapterIdentity& adapter);
std::vector<std::uint8_t> portList(const PortListInputs& inputs);
std::vector<std::uint8_t> statisticsList(const SysfsIo& io, const SysfsLayout& layout, const QString& host);

}  // namespace kavo::linux_fc
