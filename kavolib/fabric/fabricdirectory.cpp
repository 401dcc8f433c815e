#include "fabricdirectory.h"

#include "common/wwnnumbers.h"
#include "fabric/fcgs/ctiu.h"
#include "fabric/fcgs/nameserver.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

namespace kavo::linux_fc {

namespace ns = fcgs::ns;
namespace fdmi = fcgs::fdmi;

namespace {

// Without root every pass would silently show no other host; the user of velmora-cli is told
// why, once per process rather than once per pass.
void tellOnceThatRootIsNeeded(const QString& host)
{
    static std::once_flag told;
    std::call_once(told, [&host] {
        std::fprintf(stderr,
                     "kavoapi: the adapters of other hosts are not shown: asking the fabric through %s "
                     "needs root (CAP_SYS_RAWIO)\n",
                     qPrintable(host));
    });
}

// Room for an answer, per kind of command: a list of ports or HBAs of a large fabric fits in
// 64 KiB (8,000 WWNs); a server that has more says so in the residual and the list is used as
// far as it goes.
constexpr std::size_t kListResponseBytes = 64 * 1024;
constexpr std::size_t kAttributeResponseBytes = 16 * 1024;  // an HBA's or a port's attribute block
constexpr std::size_t kNameResponseBytes = 512;              // a name, features, a symbolic name

struct Service
{
    const char* name;
    std::uint8_t gsType;
    std::uint8_t gsSubtype;
    std::uint32_t address;
    bool answered = false;  // a request of this set has been accepted or rejected by the server
    bool abandoned = false;
    int timeoutsInARow = 0;
};

// One answer: the accept's payload, cut to what a parser can take when it was partial.
struct Answer
{
    enum class Kind { Accepted, ItemFailed, ServiceDown };
    Kind kind = Kind::ServiceDown;
    std::vector<std::uint8_t> payload;
    std::uint16_t residualWords = 0;
};

std::uint32_t beU32(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) | (std::uint32_t{bytes[at + 2]} << 8)
           | std::uint32_t{bytes[at + 3]};
}

void putBeU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// A counted list (a 4-byte count, then entries) cut to the entries that arrived whole. Returns
// where the list ends; none when not even the count arrived.
std::optional<std::size_t> trimCountedList(std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t entrySize)
{
    if (bytes.size() < at + 4)
        return std::nullopt;
    const std::size_t arrived = (bytes.size() - at - 4) / entrySize;
    const std::size_t count = std::min<std::size_t>(beU32(bytes, at), arrived);
    putBeU32(bytes, at, static_cast<std::uint32_t>(count));
    const std::size_t end = at + 4 + count * entrySize;
    bytes.resize(end);
    return end;
}

// An attribute block (a 4-byte count, then entries of type, length and value) cut to the entries
// that arrived whole; an empty block when not even its count arrived.
void trimAttributeBlock(std::vector<std::uint8_t>& bytes, std::size_t at)
{
    if (bytes.size() < at + 4) {
        bytes.resize(at);
        bytes.insert(bytes.end(), 4, 0);
        return;
    }
    const std::uint32_t declared = beU32(bytes, at);
    std::size_t position = at + 4;
    std::uint32_t whole = 0;
    while (whole < declared && position + 4 <= bytes.size()) {
        const std::size_t length = (std::size_t{bytes[position + 2]} << 8) | bytes[position + 3];
        if (length < 4 || position + length > bytes.size())
            break;
        position += length;
        ++whole;
    }
    putBeU32(bytes, at, whole);
    bytes.resize(position);
}

std::vector<std::uint8_t> trimPartialGhat(std::vector<std::uint8_t> bytes)
{
    constexpr std::size_t kHbaIdSize = 8;
    if (bytes.size() < kHbaIdSize)
        return bytes;
    const std::size_t arrived = bytes.size();
    std::vector<std::uint8_t> listPart = bytes;
    const std::optional<std::size_t> listEnd = trimCountedList(listPart, kHbaIdSize, 8);
    if (!listEnd)
        return bytes;
    if (*listEnd + 4 > arrived || beU32(listPart, kHbaIdSize) != beU32(bytes, kHbaIdSize)) {
        // The port list itself was cut: the attributes never came.
        listPart.insert(listPart.end(), 4, 0);
        return listPart;
    }
    trimAttributeBlock(bytes, *listEnd);
    return bytes;
}

class QuerySet
{
public:
    QuerySet(CtTransport& transport, const LocalPortId& via, const std::vector<WWN>& localPorts,
             std::chrono::milliseconds budget)
        : m_transport(transport), m_via(via), m_deadline(std::chrono::steady_clock::now() + budget)
    {
        for (const WWN& wwn : localPorts)
            m_local.insert(wwnToU64(wwn));
    }

    FabricDirectory run()
    {
        askManagementServer();
        askNameServer();
        return std::move(m_result);
    }

private:
    // FDMI: the registered HBAs, each one's ports and attributes, each port's attributes.
    void askManagementServer()
    {
        const Answer list = ask(m_fdmi, fdmi::kGrhl, "GRHL", fdmi::grhlRequest(), kListResponseBytes);
        if (list.kind != Answer::Kind::Accepted)
            return;
        std::vector<std::uint8_t> payload = list.payload;
        if (list.residualWords != 0)
            trimCountedList(payload, 0, 8);
        const std::optional<std::vector<WWN>> hbaIds = fdmi::parseGrhl(payload);
        if (!hbaIds)
            return;
        std::set<std::uint64_t> seenHbas;
        for (const WWN& hbaId : *hbaIds) {
            if (seenHbas.insert(wwnToU64(hbaId)).second)
                addRegisteredHba(hbaId);
        }
        for (RegisteredPort& port : m_result.ports)
            port.attributes = portAttributes(port.portWwn);
    }

    void addRegisteredHba(const WWN& hbaId)
    {
        RegisteredHba hba{hbaId, std::nullopt};
        std::vector<WWN> ports;
        if (std::optional<fdmi::HbaAttributes> answer = hbaAttributes(hbaId)) {
            hba.attributes = std::move(answer->attributes);
            ports = std::move(answer->ports);
        } else if (std::optional<std::vector<WWN>> registered = registeredPorts(hbaId)) {
            ports = std::move(*registered);
        } else {
            return;  // neither its attributes nor its ports: nothing to show of it
        }
        const std::size_t index = m_result.hbas.size();
        m_result.hbas.push_back(std::move(hba));
        for (const WWN& port : ports) {
            if (m_local.contains(wwnToU64(port)) || !m_registered.insert(wwnToU64(port)).second)
                continue;
            m_result.ports.push_back({port, index, std::nullopt});
        }
    }

    std::optional<fdmi::HbaAttributes> hbaAttributes(const WWN& hbaId)
    {
        const Answer answer =
            ask(m_fdmi, fdmi::kGhat, "GHAT", fdmi::hbaIdentifierRequest(hbaId), kAttributeResponseBytes);
        if (answer.kind != Answer::Kind::Accepted)
            return std::nullopt;
        const std::vector<std::uint8_t> payload =
            answer.residualWords != 0 ? trimPartialGhat(answer.payload) : answer.payload;
        return fdmi::parseGhat(payload);
    }

    std::optional<std::vector<WWN>> registeredPorts(const WWN& hbaId)
    {
        const Answer answer = ask(m_fdmi, fdmi::kGrpl, "GRPL", fdmi::hbaIdentifierRequest(hbaId), kListResponseBytes);
        if (answer.kind != Answer::Kind::Accepted)
            return std::nullopt;
        std::vector<std::uint8_t> payload = answer.payload;
        if (answer.residualWords != 0)
            trimCountedList(payload, 0, 8);
        return fdmi::parseGrpl(payload);
    }

    std::optional<fdmi::AttributeBlock> portAttributes(const WWN& portWwn)
    {
        const Answer answer =
            ask(m_fdmi, fdmi::kGpat, "GPAT", fdmi::portNameRequest(portWwn), kAttributeResponseBytes);
        if (answer.kind != Answer::Kind::Accepted)
            return std::nullopt;
        std::vector<std::uint8_t> payload = answer.payload;
        if (answer.residualWords != 0)
            trimAttributeBlock(payload, 0);
        return fdmi::parseGpat(payload);
    }

    // The name server: every FCP port's id and name; of those FDMI does not hold, the initiators
    // with their node and symbolic names.
    void askNameServer()
    {
        const std::vector<std::uint32_t> ids = fcpPortIds();
        std::vector<std::pair<std::uint32_t, WWN>> unregistered;
        for (const std::uint32_t id : ids) {
            const Answer answer = ask(m_nameServer, ns::kGpnId, "GPN_ID", ns::portIdRequest(id), kNameResponseBytes);
            if (answer.kind == Answer::Kind::ServiceDown)
                return;
            const std::optional<WWN> wwn =
                answer.kind == Answer::Kind::Accepted ? ns::parseName(answer.payload) : std::nullopt;
            if (!wwn)
                continue;
            const std::uint64_t key = wwnToU64(*wwn);
            m_result.nameServerIds.try_emplace(key, id);
            if (!m_local.contains(key) && !m_registered.contains(key))
                unregistered.emplace_back(id, *wwn);
        }
        std::sort(unregistered.begin(), unregistered.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [id, wwn] : unregistered) {
            if (m_nameServer.abandoned)
                return;
            if (std::optional<NameServerInitiator> initiator = nameServerInitiator(id, wwn))
                m_result.nameServerOnly.push_back(std::move(*initiator));
        }
    }

    std::vector<std::uint32_t> fcpPortIds()
    {
        const Answer answer =
            ask(m_nameServer, ns::kGidFt, "GID_FT", ns::gidFtRequest(ns::kFc4TypeFcp), kListResponseBytes);
        if (answer.kind != Answer::Kind::Accepted)
            return {};
        // A list without its last entry's flag is used as far as it came: every id in it is real.
        std::vector<std::uint8_t> payload = answer.payload;
        payload.resize(payload.size() / 4 * 4);
        const std::optional<ns::PortIdList> list = ns::parseGidFt(payload);
        if (!list)
            return {};
        std::vector<std::uint32_t> ids;
        for (const std::uint32_t id : list->ids) {
            if (std::find(ids.begin(), ids.end(), id) == ids.end())
                ids.push_back(id);
        }
        return ids;
    }

    std::optional<NameServerInitiator> nameServerInitiator(std::uint32_t id, const WWN& wwn)
    {
        const Answer features = ask(m_nameServer, ns::kGffId, "GFF_ID", ns::portIdRequest(id), kNameResponseBytes);
        if (features.kind != Answer::Kind::Accepted)
            return std::nullopt;
        const std::optional<ns::FcpFeatures> fcp = ns::parseGffId(features.payload);
        if (!fcp || !fcp->initiator)
            return std::nullopt;
        NameServerInitiator initiator{id, wwn, std::nullopt, std::nullopt, std::nullopt};
        const Answer node = ask(m_nameServer, ns::kGnnId, "GNN_ID", ns::portIdRequest(id), kNameResponseBytes);
        if (node.kind == Answer::Kind::Accepted)
            initiator.nodeWwn = ns::parseName(node.payload);
        initiator.portSymbolicName = symbolicName(ns::kGspnId, "GSPN_ID", ns::portIdRequest(id));
        if (initiator.nodeWwn)
            initiator.nodeSymbolicName = symbolicName(ns::kGsnnNn, "GSNN_NN", ns::nodeNameRequest(*initiator.nodeWwn));
        return initiator;
    }

    std::optional<QByteArray> symbolicName(std::uint16_t command, const char* name, const std::vector<std::uint8_t>& request)
    {
        const Answer answer = ask(m_nameServer, command, name, request, kNameResponseBytes);
        if (answer.kind != Answer::Kind::Accepted)
            return std::nullopt;
        std::optional<QByteArray> text = ns::parseSymbolicName(answer.payload);
        if (!text)
            return std::nullopt;
        // A NUL inside the name ends it here, where every reader of the text would stop anyway.
        const qsizetype nul = text->indexOf('\0');
        if (nul >= 0)
            text->truncate(nul);
        return text;
    }

    // One request, with the failure rules above.
    Answer ask(Service& service, std::uint16_t command, const char* name, const std::vector<std::uint8_t>& payload,
               std::size_t responseBytes)
    {
        if (std::chrono::steady_clock::now() >= m_deadline)
            service.abandoned = true;
        if (service.abandoned)
            return {};
        const auto maxWords = static_cast<std::uint16_t>(std::min<std::size_t>((responseBytes - fcgs::kCtPreambleSize) / 4, 0xFFFF));
        const std::vector<std::uint8_t> request =
            fcgs::encodeCtRequest(service.gsType, service.gsSubtype, command, maxWords, payload);
        std::vector<std::uint8_t> response(responseBytes);
        for (int attempt = 0;; ++attempt) {
            const CtExchange exchange = send(service, name, request, response);
            if (attempt == 0 && isBusy(service, exchange, response)) {
                std::this_thread::sleep_for(kFabricBusyPause);
                continue;
            }
            return judge(service, exchange, response);
        }
    }

    static std::span<const std::uint8_t> frameOf(const CtExchange& exchange, const std::vector<std::uint8_t>& response)
    {
        return {response.data(), exchange.responseLength};
    }

    static bool isBusy(const Service& service, const CtExchange& exchange, const std::vector<std::uint8_t>& response)
    {
        if (exchange.outcome == CtExchange::Outcome::Busy)
            return true;
        if (exchange.outcome != CtExchange::Outcome::Answered || exchange.responseLength > response.size())
            return false;
        const fcgs::CtReply reply = fcgs::parseCtReply(frameOf(exchange, response), service.gsType, service.gsSubtype);
        return reply.kind == fcgs::CtReply::Kind::Reject && reply.reason == fcgs::kRejectLogicalBusy;
    }

    CtExchange send(const Service& service, const char* name, const std::vector<std::uint8_t>& request,
                    std::vector<std::uint8_t>& response)
    {
        const auto start = std::chrono::steady_clock::now();
        const CtExchange exchange = m_transport.exchange(m_via, service.address, request, response, kFabricRequestTimeout);
        m_result.stats.roundTrip += std::chrono::steady_clock::now() - start;
        ++m_result.stats.requests;
        ++m_result.stats.requestsByCommand[name];
        return exchange;
    }

    // What one exchange means for the item asked about and for the service.
    Answer judge(Service& service, const CtExchange& exchange, const std::vector<std::uint8_t>& response)
    {
        switch (exchange.outcome) {
        case CtExchange::Outcome::Answered:
            return judgeReply(service, exchange, response);
        case CtExchange::Outcome::Timeout:
            if (++service.timeoutsInARow >= kFabricTimeoutsToAbandon)
                service.abandoned = true;
            return failItem(service);
        case CtExchange::Outcome::Busy:
        case CtExchange::Outcome::Rejected:
            return failItem(service);
        case CtExchange::Outcome::AccessDenied:
            tellOnceThatRootIsNeeded(m_via.host);
            service.abandoned = true;
            return {};
        case CtExchange::Outcome::NotOffered:
        case CtExchange::Outcome::Failed:
            // The port cannot send at all: no later request would fare better.
            service.abandoned = true;
            return {};
        }
        return {};
    }

    Answer judgeReply(Service& service, const CtExchange& exchange, const std::vector<std::uint8_t>& response)
    {
        service.timeoutsInARow = 0;
        // A driver that claims more than the room it was given: what is in the room is not the
        // whole answer it describes.
        if (exchange.responseLength > response.size())
            return failItem(service);
        const fcgs::CtReply reply = fcgs::parseCtReply(frameOf(exchange, response), service.gsType, service.gsSubtype);
        if (reply.kind != fcgs::CtReply::Kind::Accept)
            return failItem(service);  // a reject, or a frame that is not this service's answer
        service.answered = true;
        return {Answer::Kind::Accepted, {reply.payload.begin(), reply.payload.end()}, reply.residualWords};
    }

    // A failed request about one item skips the item; when it was the service's first, the
    // service is not there for this set.
    static Answer failItem(Service& service)
    {
        if (!service.answered)
            service.abandoned = true;
        return {service.abandoned ? Answer::Kind::ServiceDown : Answer::Kind::ItemFailed, {}, 0};
    }

    CtTransport& m_transport;
    const LocalPortId& m_via;
    const std::chrono::steady_clock::time_point m_deadline;
    std::set<std::uint64_t> m_local;
    std::set<std::uint64_t> m_registered;  // FDMI's ports
    Service m_fdmi{"FDMI", fcgs::kGsTypeManagement, fcgs::kGsSubtypeFdmi, fcgs::kManagementServerId};
    Service m_nameServer{"name server", fcgs::kGsTypeDirectory, fcgs::kGsSubtypeNameServer, fcgs::kDirectoryServerId};
    FabricDirectory m_result;
};

}  // namespace

FabricDirectory queryFabric(CtTransport& transport, const LocalPortId& via, const std::vector<WWN>& localPorts,
                            std::chrono::milliseconds budget)
{
    return QuerySet(transport, via, localPorts, budget).run();
}

}  // namespace kavo::linux_fc
