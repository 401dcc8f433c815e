// What a local port's fabric tells about the other adapters on it: the HBAs and ports registered
// in FDMI (management server) and the FCP initiators the name server lists. One query set asks
// both services through a CtTransport and keeps what they answered; it only ever reads.
//
// Failure rules, so that a fabric that is slow, half-broken or silent never stalls a pass: every
// request has a bounded time-out; a Busy answer is tried once more after a short pause; a service
// whose first request fails in any way (rejected, malformed, not answered, not offered) is not
// asked again in this set, nor after three time-outs in a row, nor once it has no route; a request
// about one item that is rejected, malformed or failed by the driver skips that item only.
//
// Requests about items (GHAT, GPAT, GPN_ID, ...) go out several at a time, up to `outstanding` per
// service; the first of each round of items, and every one after a time-out until the service
// answers again, goes alone. The directory is the same as one request at a time would give, but
// for a server that drops only one kind of request (time-outs count in the order answers return).
#pragma once

#include "cttransport.h"
#include "fabric/fcgs/fdmi.h"
#include "localportid.h"

#include <QByteArray>

#include <algorithm>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kavo::fabric {

// A port registered in FDMI, in the order of its HBA's registered port list.
struct RegisteredPort
{
    WWN portWwn{};
    std::size_t hba = 0;                              // index into FabricDirectory::hbas
    std::optional<fcgs::fdmi::AttributeBlock> attributes;  // none: GPAT gave nothing usable
};

// An HBA registered in FDMI, in the order GRHL lists them.
struct RegisteredHba
{
    WWN hbaId{};
    std::optional<fcgs::fdmi::AttributeBlock> attributes;  // none: GHAT failed, GRPL gave the ports
};

// An FCP initiator the name server lists but FDMI does not hold, with what the name server says.
struct NameServerInitiator
{
    std::uint32_t portId = 0;
    WWN portWwn{};
    std::optional<WWN> nodeWwn;
    std::optional<QByteArray> portSymbolicName;  // bytes up to the first NUL
    std::optional<QByteArray> nodeSymbolicName;
    std::optional<std::uint32_t> classes;  // GCS_ID's Class of Service word, FDMI's encoding
};

// How many requests a query set sent, by command, and how long they took to come back.
struct FabricQueryStats
{
    std::map<std::string, std::uint32_t> requestsByCommand;  // "GRHL" -> 1
    std::uint32_t requests = 0;
    std::chrono::nanoseconds roundTrip{0};  // all requests together
};

struct FabricDirectory
{
    std::vector<RegisteredHba> hbas;
    std::vector<RegisteredPort> ports;                     // FDMI's, local ports left out
    std::map<std::uint64_t, std::uint32_t> nameServerIds;  // port WWN (as a number) -> port id
    std::vector<NameServerInitiator> nameServerOnly;       // by port id
    // The ids GID_FT listed, ascending: what the name server showed this port. None without a list.
    std::optional<std::vector<std::uint32_t>> fcpPortIds;
    FabricQueryStats stats;
};

// Room for a list (GRHL, GRPL, GID_FT): 64 KiB holds 8,000 WWNs or 16,000 ids. A server that has
// more says how much in the accept's residual and is asked once more with room for it all, up
// to the largest answer a CT_IU's 16-bit size in words allows; a driver that refuses the larger
// room leaves the first, partial list in use.
inline constexpr std::size_t kFabricListResponseBytes = 64 * 1024;
inline constexpr std::size_t kFabricLargestResponseBytes = 16 + 0xFFFF * 4;

// The room to ask for again after an accept of `received` payload bytes left `residualWords`
// words out; none when nothing was left out.
inline std::optional<std::size_t> largerListRoom(std::size_t received, std::uint16_t residualWords)
{
    if (residualWords == 0)
        return std::nullopt;
    const std::size_t whole = 16 + received + std::size_t{residualWords} * 4;
    return std::min(whole, kFabricLargestResponseBytes);
}

// Every request waits at most this long: a silent fabric costs a pass a few of these, never more.
inline constexpr std::chrono::milliseconds kFabricRequestTimeout{5000};
// The pause before asking again after a Busy answer.
inline constexpr std::chrono::milliseconds kFabricBusyPause{100};
// Requests in a row that time out before a service is abandoned for the query set.
inline constexpr int kFabricTimeoutsToAbandon = 3;
// A fabric that answers every request, but each just within its time-out, would hold a pass for
// hours on a large fabric: after this long the set asks nothing more and keeps what it has. A
// fabric of 10,000 HBAs at 2 ms per request needs about 8 seconds (a minute and a half one request
// at a time).
inline constexpr std::chrono::milliseconds kFabricQuerySetBudget{120000};

// Requests one service may have outstanding at once in a query set. A switch queues only a few CT
// requests per login and rejects ("logical busy") or drops those past its limit, so the number is
// bounded; 8 keeps one host's share small and still divides a large fabric's time by about 8.
inline constexpr std::size_t kFabricRequestSlots = 8;

// Runs the query set from `via`. Ports named in `localPorts` (this host's own) are neither listed
// nor asked about. GPN_ID is not sent for an id that one of FDMI's ports gave as its own.
FabricDirectory queryFabric(CtTransport& transport, const LocalPortId& via, const std::vector<WWN>& localPorts,
                            std::chrono::milliseconds budget = kFabricQuerySetBudget,
                            std::size_t outstanding = kFabricRequestSlots);

// A query set for another local port of a fabric whose FDMI an earlier set asked: FDMI answers
// fabric-wide, so its HBAs and ports are taken from `fdmi`, and only the name server, which
// answers each port by its zones, is asked.
FabricDirectory queryNameServer(CtTransport& transport, const LocalPortId& via, const std::vector<WWN>& localPorts,
                                const FabricDirectory& fdmi, std::chrono::milliseconds budget = kFabricQuerySetBudget,
                                std::size_t outstanding = kFabricRequestSlots);

}  // namespace kavo::fabric
