// The FC transport's fabric notification counters (Linux 5.11 on): fc_host/statistics/fpin_* and
// cn_sig_* of an adapter port, fc_remote_ports/rport-*/statistics/fpin_* of a remote port, as the
// FPIN list; and a remote port's port_state as a path state.
#pragma once

#include "sysfsio.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kavo::linux_fc {

// The FPIN list of the counters in `statisticsDir` (".../statistics"): a missing file is left
// out, one that is no "0x%llx" number is an entry of length 0. The congestion signals only for
// an adapter port.
enum class FpinPort { Adapter, Remote };
std::vector<std::uint8_t> fpinList(const SysfsIo& io, const QString& statisticsDir, FpinPort port);

// A remote port's port_state text ("Online", "Marginal", "Not Present"...) as a path state.
std::optional<std::uint32_t> pathStateCode(const QString& text);
// The text port_state takes for a state that can be set: "Online" or "Marginal".
QByteArray pathStateText(std::uint32_t state);

}  // namespace kavo::linux_fc
