// What the name server shows one local port: the ids its GID_FT lists. The name server answers
// each port with what its zones let it see, so two local ports of one fabric may be shown
// different ports; when their lists are the same, so is everything else it would tell them.
#pragma once

#include "cttransport.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kavo::fabric {

// GID_FT for FCP from `via`, with the query set's time-out and its one retry after a Busy answer:
// the ids ascending, each once, as FabricDirectory::fcpPortIds holds them. None when the name
// server gave no list (rejected, silent, unreachable, an answer that is not its CT_IU).
std::optional<std::vector<std::uint32_t>> askFcpPortIds(CtTransport& transport, const LocalPortId& via);

}  // namespace kavo::fabric
