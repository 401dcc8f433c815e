#include "fabricdirectory.h"

#include "common/wwnnumbers.h"
#include "fabric/fcgs/ctiu.h"
#include "fabric/fcgs/nameserver.h"
#include "kavobytes.h"
#include "requestslots.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

namespace kavo::fabric {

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

// Room for an answer, per kind of command (lists: kFabricListResponseBytes, then larger).
constexpr std::size_t kAttributeResponseBytes = 16 * 1024;  // an HBA's or a port's attribute block
constexpr std::size_t kNameResponseBytes = 512;              // a name, features, a symbolic name

struct Service
{
    const char* name;
    std::uint8_t gsType;
    std::uint8_t gsSubtype;
    std::uint32_t address;
    bool answered = false;  // a request of this set has been accepted by the server
    bool abandoned = false;
    bool probing = true;  // one item at a time: a new kind of request, or a time-out since the last answer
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
    return loadBe<std::uint32_t>(&bytes[at]);
}

void putBeU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    storeBe(&bytes[at], value);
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
        const std::size_t length = loadBe<std::uint16_t>(&bytes[position + 2]);
        if (length < 4 || position + length > bytes.size())
            break;
        position += length;
        ++whole;
    }
    putBeU32(bytes, at, whole);
    bytes.resize(position);
}

// A GHAT accept the server cut: in either layout, the port list as far as it came and the
// attribute block's whole entries. Shorter than an identifier, it is left to fail as it is.
std::vector<std::uint8_t> trimPartialGhat(std::vector<std::uint8_t> bytes, const WWN& asked)
{
    constexpr std::size_t kHbaIdSize = 8;
    if (bytes.size() < kHbaIdSize)
        return bytes;
    const std::size_t listAt =
        fdmi::ghatLayoutOf(bytes, asked) == fdmi::GhatLayout::WithIdentifier ? kHbaIdSize : 0;
    const std::size_t arrived = bytes.size();
    std::vector<std::uint8_t> listPart = bytes;
    const std::optional<std::size_t> listEnd = trimCountedList(listPart, listAt, 8);
    if (!listEnd)
        return bytes;
    if (*listEnd + 4 > arrived || beU32(listPart, listAt) != beU32(bytes, listAt)) {
        // The port list itself was cut: the attributes never came.
        listPart.insert(listPart.end(), 4, 0);
        return listPart;
    }
    trimAttributeBlock(bytes, *listEnd);
    return bytes;
}

// What GHAT, or GRPL after it, gave of one HBA.
struct HbaAnswer
{
    std::optional<fdmi::AttributeBlock> attributes;
    std::vector<WWN> ports;
};

// What GPN_ID gave for one id.
struct NameAnswer
{
    bool serviceDown = false;
    std::optional<WWN> wwn;
};

class QuerySet
{
public:
    QuerySet(CtTransport& transport, const LocalPortId& via, const std::vector<WWN>& localPorts,
             std::chrono::milliseconds budget, std::size_t outstanding, const FabricDirectory* fdmi = nullptr)
        : m_fdmiFrom(fdmi),
          m_transport(transport),
          m_via(via),
          m_deadline(std::chrono::steady_clock::now() + budget),
          m_slots(std::max<std::size_t>(outstanding, 1))
    {
        for (const WWN& wwn : localPorts)
            m_local.insert(wwnToU64(wwn));
    }

    FabricDirectory run()
    {
        if (m_fdmiFrom)
            takeManagementServer(*m_fdmiFrom);
        else
            askManagementServer();
        askNameServer();
        return std::move(m_result);
    }

private:
    // FDMI: the registered HBAs, each one's ports and attributes, each port's attributes.
    void askManagementServer()
    {
        const Answer list = askList(m_fdmi, fdmi::kGrhl, "GRHL", fdmi::grhlRequest());
        if (list.kind != Answer::Kind::Accepted)
            return;
        std::vector<std::uint8_t> payload = list.payload;
        if (list.residualWords != 0)
            trimCountedList(payload, 0, 8);
        const std::optional<std::vector<WWN>> listed = fdmi::parseGrhl(payload);
        if (!listed)
            return;
        std::vector<WWN> hbaIds;
        std::set<std::uint64_t> seenHbas;
        for (const WWN& hbaId : *listed) {
            if (seenHbas.insert(wwnToU64(hbaId)).second)
                hbaIds.push_back(hbaId);
        }
        std::vector<std::optional<HbaAnswer>> hbas(hbaIds.size());
        forEachItem(m_fdmi, hbaIds.size(), [&](std::size_t i) { hbas[i] = registeredHba(hbaIds[i]); });
        for (std::size_t i = 0; i < hbaIds.size(); ++i) {
            if (hbas[i])
                addRegisteredHba(hbaIds[i], std::move(*hbas[i]));
        }
        std::vector<std::optional<fdmi::AttributeBlock>> attributes(m_result.ports.size());
        forEachItem(m_fdmi, attributes.size(),
                    [&](std::size_t i) { attributes[i] = portAttributes(m_result.ports[i].portWwn); });
        for (std::size_t i = 0; i < attributes.size(); ++i)
            m_result.ports[i].attributes = std::move(attributes[i]);
    }

    // What an earlier set of this pass learnt of FDMI, as if this set had asked it.
    void takeManagementServer(const FabricDirectory& earlier)
    {
        m_result.hbas = earlier.hbas;
        m_result.ports = earlier.ports;
        for (const RegisteredPort& port : m_result.ports)
            m_registered.insert(wwnToU64(port.portWwn));
    }

    // Neither its attributes nor its ports: nothing to show of it.
    std::optional<HbaAnswer> registeredHba(const WWN& hbaId)
    {
        if (std::optional<fdmi::HbaAttributes> answer = hbaAttributes(hbaId))
            return HbaAnswer{std::move(answer->attributes), std::move(answer->ports)};
        if (std::optional<std::vector<WWN>> registered = registeredPorts(hbaId))
            return HbaAnswer{std::nullopt, std::move(*registered)};
        return std::nullopt;
    }

    void addRegisteredHba(const WWN& hbaId, HbaAnswer answer)
    {
        const std::size_t index = m_result.hbas.size();
        m_result.hbas.push_back({hbaId, std::move(answer.attributes)});
        for (const WWN& port : answer.ports) {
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
            answer.residualWords != 0 ? trimPartialGhat(answer.payload, hbaId) : answer.payload;
        return fdmi::parseGhat(payload, hbaId);
    }

    std::optional<std::vector<WWN>> registeredPorts(const WWN& hbaId)
    {
        const Answer answer = askList(m_fdmi, fdmi::kGrpl, "GRPL", fdmi::hbaIdentifierRequest(hbaId));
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

    // The ids FDMI's ports gave with their attributes, each named by one port only: GPN_ID would
    // only name that port again.
    std::map<std::uint32_t, WWN> idsPlacedByFdmi() const
    {
        std::map<std::uint32_t, WWN> placed;
        std::set<std::uint32_t> claimedTwice;
        for (const RegisteredPort& port : m_result.ports) {
            const std::optional<std::uint32_t> id =
                port.attributes ? port.attributes->u32(fdmi::kPortIdentifier) : std::nullopt;
            if (id && !placed.try_emplace(*id & 0xFFFFFF, port.portWwn).second)
                claimedTwice.insert(*id & 0xFFFFFF);
        }
        for (const std::uint32_t id : claimedTwice)
            placed.erase(id);
        return placed;
    }

    // The name server: every FCP port's id and name; of those FDMI does not hold, the initiators
    // with their node and symbolic names.
    void askNameServer()
    {
        const std::vector<std::uint32_t> ids = fcpPortIds();
        const std::map<std::uint32_t, WWN> placed = idsPlacedByFdmi();
        std::vector<NameAnswer> names(ids.size());
        std::vector<std::size_t> unplaced;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (const auto it = placed.find(ids[i]); it != placed.end())
                names[i].wwn = it->second;
            else
                unplaced.push_back(i);
        }
        forEachItem(m_nameServer, unplaced.size(), [&](std::size_t n) { names[unplaced[n]] = portName(ids[unplaced[n]]); });
        std::vector<std::pair<std::uint32_t, WWN>> unregistered;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (names[i].serviceDown)
                return;
            if (!names[i].wwn)
                continue;
            const std::uint64_t key = wwnToU64(*names[i].wwn);
            m_result.nameServerIds.try_emplace(key, ids[i]);
            if (!m_local.contains(key) && !m_registered.contains(key))
                unregistered.emplace_back(ids[i], *names[i].wwn);
        }
        std::sort(unregistered.begin(), unregistered.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::optional<NameServerInitiator>> initiators(unregistered.size());
        forEachItem(m_nameServer, unregistered.size(), [&](std::size_t i) {
            initiators[i] = nameServerInitiator(unregistered[i].first, unregistered[i].second);
        });
        for (std::optional<NameServerInitiator>& initiator : initiators) {
            if (initiator)
                m_result.nameServerOnly.push_back(std::move(*initiator));
        }
    }

    NameAnswer portName(std::uint32_t id)
    {
        const Answer answer = ask(m_nameServer, ns::kGpnId, "GPN_ID", ns::portIdRequest(id), kNameResponseBytes);
        if (answer.kind == Answer::Kind::ServiceDown)
            return {true, std::nullopt};
        return {false, answer.kind == Answer::Kind::Accepted ? ns::parseName(answer.payload) : std::nullopt};
    }

    std::vector<std::uint32_t> fcpPortIds()
    {
        const Answer answer =
            askList(m_nameServer, ns::kGidFt, "GID_FT", ns::gidFtRequest(ns::kFc4TypeFcp));
        if (answer.kind != Answer::Kind::Accepted)
            return {};
        // A list without its last entry's flag is used as far as it came: every id in it is real.
        std::vector<std::uint8_t> payload = answer.payload;
        payload.resize(payload.size() / 4 * 4);
        const std::optional<ns::PortIdList> list = ns::parseGidFt(payload);
        if (!list)
            return {};
        std::vector<std::uint32_t> ids;
        std::set<std::uint32_t> seen;
        for (const std::uint32_t id : list->ids) {
            if (seen.insert(id).second)
                ids.push_back(id);
        }
        m_result.fcpPortIds = ids;
        std::sort(m_result.fcpPortIds->begin(), m_result.fcpPortIds->end());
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
        NameServerInitiator initiator{id, wwn, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
        const Answer node = ask(m_nameServer, ns::kGnnId, "GNN_ID", ns::portIdRequest(id), kNameResponseBytes);
        if (node.kind == Answer::Kind::Accepted)
            initiator.nodeWwn = ns::parseName(node.payload);
        const Answer classes = ask(m_nameServer, ns::kGcsId, "GCS_ID", ns::portIdRequest(id), kNameResponseBytes);
        if (classes.kind == Answer::Kind::Accepted)
            initiator.classes = ns::parseGcsId(classes.payload);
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

    // Items about which one service is asked, up to m_slots at once. The first item of each kind
    // goes alone, as does every item after a time-out until the service answers again: a server
    // that does not answer this kind of request is found out with one request at a time.
    void forEachItem(Service& service, std::size_t count, const std::function<void(std::size_t)>& work)
    {
        {
            std::lock_guard lock(m_mutex);
            service.probing = true;
        }
        runInSlots(count, m_slots, m_mutex, [&] {
            if (service.abandoned)
                return std::size_t{0};
            return service.probing ? std::size_t{1} : m_slots;
        }, work);
    }

    // A list, asked again with room for all of it when the server had more than the first room;
    // the first answer stays when the second fares worse.
    Answer askList(Service& service, std::uint16_t command, const char* name, const std::vector<std::uint8_t>& payload)
    {
        Answer answer = ask(service, command, name, payload, kFabricListResponseBytes);
        const std::optional<std::size_t> room =
            answer.kind == Answer::Kind::Accepted ? largerListRoom(answer.payload.size(), answer.residualWords)
                                                  : std::nullopt;
        if (!room || *room <= kFabricListResponseBytes)
            return answer;
        Answer whole = ask(service, command, name, payload, *room);
        if (whole.kind == Answer::Kind::Accepted && whole.payload.size() > answer.payload.size())
            return whole;
        return answer;
    }

    // One request, with the failure rules above. Called from several slots at once.
    Answer ask(Service& service, std::uint16_t command, const char* name, const std::vector<std::uint8_t>& payload,
               std::size_t responseBytes)
    {
        {
            std::lock_guard lock(m_mutex);
            if (std::chrono::steady_clock::now() >= m_deadline)
                service.abandoned = true;
            if (service.abandoned)
                return {};
        }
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
            std::lock_guard lock(m_mutex);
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
        const auto took = std::chrono::steady_clock::now() - start;
        std::lock_guard lock(m_mutex);
        m_result.stats.roundTrip += took;
        ++m_result.stats.requests;
        ++m_result.stats.requestsByCommand[name];
        return exchange;
    }

    // What one exchange means for the item asked about and for the service. m_mutex is held.
    Answer judge(Service& service, const CtExchange& exchange, const std::vector<std::uint8_t>& response)
    {
        switch (exchange.outcome) {
        case CtExchange::Outcome::Answered:
            return judgeReply(service, exchange, response);
        case CtExchange::Outcome::Timeout:
            service.probing = true;
            if (++service.timeoutsInARow >= kFabricTimeoutsToAbandon)
                service.abandoned = true;
            return failItem(service);
        case CtExchange::Outcome::Busy:
        case CtExchange::Outcome::Rejected:
        case CtExchange::Outcome::Failed:
            // The fabric or the driver failed this one request; the next may fare better.
            return failItem(service);
        case CtExchange::Outcome::AccessDenied:
            tellOnceThatRootIsNeeded(m_via.host);
            service.abandoned = true;
            return {};
        case CtExchange::Outcome::NotOffered:
            // The port has no route to the service at all: no later request would fare better.
            service.abandoned = true;
            return {};
        }
        return {};
    }

    Answer judgeReply(Service& service, const CtExchange& exchange, const std::vector<std::uint8_t>& response)
    {
        service.timeoutsInARow = 0;
        service.probing = false;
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

    const FabricDirectory* const m_fdmiFrom;
    CtTransport& m_transport;
    const LocalPortId& m_via;
    const std::chrono::steady_clock::time_point m_deadline;
    const std::size_t m_slots;
    std::set<std::uint64_t> m_local;
    std::set<std::uint64_t> m_registered;  // FDMI's ports
    std::mutex m_mutex;  // guards the services' state and the statistics while slots run
    Service m_fdmi{"FDMI", fcgs::kGsTypeManagement, fcgs::kGsSubtypeFdmi, fcgs::kManagementServerId};
    Service m_nameServer{"name server", fcgs::kGsTypeDirectory, fcgs::kGsSubtypeNameServer, fcgs::kDirectoryServerId};
    FabricDirectory m_result;
};

}  // namespace

FabricDirectory queryFabric(CtTransport& transport, const LocalPortId& via, const std::vector<WWN>& localPorts,
                            std::chrono::milliseconds budget, std::size_t outstanding)
{
    return QuerySet(transport, via, localPorts, budget, outstanding).run();
}

FabricDirectory queryNameServer(CtTransport& transport, const LocalPortId& via, const std::vector<WWN>& localPorts,
                                const FabricDirectory& fdmi, std::chrono::milliseconds budget, std::size_t outstanding)
{
    return QuerySet(transport, via, localPorts, budget, outstanding, &fdmi).run();
}

}  // namespace kavo::fabric
