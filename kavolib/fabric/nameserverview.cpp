#include "nameserverview.h"

#include "fabricdirectory.h"
#include "fabric/fcgs/ctiu.h"
#include "fabric/fcgs/nameserver.h"

#include <algorithm>
#include <thread>

namespace kavo::fabric {

namespace {

namespace ns = fcgs::ns;

bool isBusy(const CtExchange& exchange, const fcgs::CtReply& reply)
{
    return exchange.outcome == CtExchange::Outcome::Busy
           || (reply.kind == fcgs::CtReply::Kind::Reject && reply.reason == fcgs::kRejectLogicalBusy);
}

std::optional<std::vector<std::uint32_t>> idsOf(std::span<const std::uint8_t> accepted)
{
    // A list without its last entry's flag is used as far as it came, as the query set does.
    const std::span<const std::uint8_t> whole = accepted.first(accepted.size() / 4 * 4);
    const std::optional<ns::PortIdList> list = ns::parseGidFt(whole);
    if (!list)
        return std::nullopt;
    std::vector<std::uint32_t> ids = list->ids;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

// GID_FT's accepted payload with `room` bytes for the answer, its one retry after Busy included.
struct GidFtAnswer
{
    std::vector<std::uint8_t> payload;
    std::uint16_t residualWords = 0;
};

std::optional<GidFtAnswer> askGidFt(CtTransport& transport, const LocalPortId& via, std::size_t room)
{
    const auto maxWords = static_cast<std::uint16_t>(std::min<std::size_t>((room - fcgs::kCtPreambleSize) / 4, 0xFFFF));
    const std::vector<std::uint8_t> request = fcgs::encodeCtRequest(
        fcgs::kGsTypeDirectory, fcgs::kGsSubtypeNameServer, ns::kGidFt, maxWords, ns::gidFtRequest(ns::kFc4TypeFcp));
    std::vector<std::uint8_t> response(room);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const CtExchange exchange =
            transport.exchange(via, fcgs::kDirectoryServerId, request, response, kFabricRequestTimeout);
        const bool answered =
            exchange.outcome == CtExchange::Outcome::Answered && exchange.responseLength <= response.size();
        const fcgs::CtReply reply =
            answered ? fcgs::parseCtReply({response.data(), exchange.responseLength}, fcgs::kGsTypeDirectory,
                                          fcgs::kGsSubtypeNameServer)
                     : fcgs::CtReply{};
        if (attempt == 0 && isBusy(exchange, reply)) {
            std::this_thread::sleep_for(kFabricBusyPause);
            continue;
        }
        if (reply.kind != fcgs::CtReply::Kind::Accept)
            return std::nullopt;
        return GidFtAnswer{{reply.payload.begin(), reply.payload.end()}, reply.residualWords};
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::uint32_t>> askFcpPortIds(CtTransport& transport, const LocalPortId& via)
{
    std::optional<GidFtAnswer> answer = askGidFt(transport, via, kFabricListResponseBytes);
    if (!answer)
        return std::nullopt;
    // A list longer than the room is asked for again whole, as the query set asks for it.
    if (const std::optional<std::size_t> room = largerListRoom(answer->payload.size(), answer->residualWords);
        room && *room > kFabricListResponseBytes) {
        std::optional<GidFtAnswer> whole = askGidFt(transport, via, *room);
        if (whole && whole->payload.size() > answer->payload.size())
            answer = std::move(whole);
    }
    return idsOf(answer->payload);
}

}  // namespace kavo::fabric
