// Parsers for the text forms the kernel's FC transport and SCSI layers print in sysfs. Pure
// functions: an empty optional means the text is not in the expected form, or holds the value
// the kernel prints for "not set".
#pragma once

#include "common/wwnnumbers.h"
#include "kavotypes.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

namespace kavo::linux_fc {

// "0x%llx": any number of hex digits after an optional 0x.
std::optional<std::uint64_t> parseHex64(const QString& text);
// A WWN as "0x%llx" (port_name, node_name, fabric_name), the first byte most significant.
// All ones is what the transport prints before the driver sets a name: no value.
std::optional<WWN> parseWwn(const QString& text);
bool sameWwn(const WWN& a, const WWN& b);
// fabric_name, "0x%llx". A name that is no valid WWN means the port knows of no fabric: zero
// (never logged in), all ones in 64 bits (not set) or in 32 bits (older qla2xxx with the link
// down), or any other value whose NAA nibble is 0. Those give 8 zero bytes; none when the text
// is not a number.
std::optional<WWN> parseFabricName(const QString& text);
// port_id, "0x%06x"; all ones (not set) and values above 24 bits give none.
std::optional<std::uint32_t> parsePortId(const QString& text);
// maxframe_size, "%u bytes"; all ones (not set) gives none.
std::optional<std::uint32_t> parseMaxFrameSize(const QString& text);
// fc_host's dev_loss_tmo: decimal seconds.
std::optional<std::uint32_t> parseDevLossTmo(const QString& text);
// supported_fc4s / active_fc4s: 32 "0x%02x" bytes separated by spaces, in FC-GS order.
std::optional<std::array<std::uint8_t, 32>> parseFc4Map(const QString& text);
// A statistics counter, "0x%llx".
std::optional<std::uint64_t> parseCounter(const QString& text);
// A PCI id file ("0x2532").
std::optional<std::uint32_t> parsePciId(const QString& text);

// "hostN" and "rport-H:C-N" and "H:C:T:L".
std::optional<std::uint32_t> hostNumberOf(const QString& name);
struct RemotePortName
{
    std::uint32_t host = 0;
    std::uint32_t channel = 0;
    std::uint32_t number = 0;
};
std::optional<RemotePortName> parseRemotePortName(const QString& name);
struct ScsiAddress
{
    std::uint32_t host = 0;
    std::uint32_t channel = 0;
    std::uint32_t target = 0;
    std::uint64_t lun = 0;  // the kernel's LUN number, as in H:C:T:L

    auto operator<=>(const ScsiAddress&) const = default;
};
std::optional<ScsiAddress> parseScsiAddress(const QString& name);

// The roles of a remote port: "FCP Target, FCP Initiator", or "unknown".
struct RemotePortRoles
{
    bool target = false;
    bool initiator = false;
};
RemotePortRoles parseRoles(const QString& text);

using kavo::wwnFromU64;
using kavo::wwnToU64;

}  // namespace kavo::linux_fc
