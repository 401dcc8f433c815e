// How a CT request reaches the fabric's services from a local port: the seam between remote
// discovery and the FC transport's bsg nodes (or the fabric-services emulator). A request here
// only ever reads: nothing is registered, deregistered or zoned.
#pragma once

#include "localportid.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kavo::fabric {

struct CtExchange
{
    enum class Outcome {
        Answered,      // responseLength bytes of an answer arrived: a CT_IU, preamble included, unless malformed
        NotOffered,    // the driver takes no CT request from this port by any route
        AccessDenied,  // a node would not open: EACCES or EPERM (not root)
        Rejected,      // the fabric rejected the frame (P_RJT, F_RJT): the service is not there
        Busy,          // the fabric or the port was busy (P_BSY, F_BSY): worth one more try later
        Timeout,       // no answer within the time given
        Failed,        // the node is gone, the ioctl or the driver failed
    };
    Outcome outcome = Outcome::Failed;
    std::size_t responseLength = 0;
};

class CtTransport
{
public:
    virtual ~CtTransport() = default;
    // Sends one CT_IU (preamble included) from the local port to a well-known address of its
    // fabric (0xFFFFFC the directory server, 0xFFFFFA the management server) and reads the
    // answer into response, at most response.size() bytes. Returns within about the timeout.
    // Called from many threads at once.
    virtual CtExchange exchange(const LocalPortId& port, std::uint32_t wellKnownAddress,
                                std::span<const std::uint8_t> request, std::span<std::uint8_t> response,
                                std::chrono::milliseconds timeout) = 0;
};

}  // namespace kavo::fabric
