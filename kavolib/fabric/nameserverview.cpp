#include "nameserverview.h"

#include "fabricdirectory.h"
#include "fabric/fcgs/ctiu.h"
#include "fabric/fcgs/nameserver.h"

#include <algorithm>
#include <thread>

namespace kavo::linux_fc {

namespace {

namespace ns = fcgs::ns;

constexpr std::size_t kListResponseBytes = 64 * 1024;  // as the query set's room for a list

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

}  // namespace

std::optional<std::vector<std::uint32_t>> askFcpPortIds(CtTransport& transport, const LocalPortId& via)
{
    const auto maxWords = static_cast<std::uint16_t>((kListResponseBytes - fcgs::kCtPreambleSize) / 4);
    const std::vector<std::uint8_t> request = fcgs::encodeCtRequest(
        fcgs::kGsTypeDirectory, fcgs::kGsSubtypeNameServer, ns::kGidFt, maxWords, ns::gidFtRequest(ns::kFc4TypeFcp));
    std::vector<std::uint8_t> response(kListResponseBytes);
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
        return idsOf(reply.payload);
    }
    return std::nullopt;
}

}  // namespace kavo::linux_fc
