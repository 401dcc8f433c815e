// Remote discovery of the Linux backend: the adapters of other hosts as a local port's fabric
// (FDMI and the name server) describes them. A scripted fabric shows each fault a real one can
// have; the fabric-services emulator runs the main path from a topology.
#include "fabric/fabricemulator.h"
#include "fabric/fcgs/ctiu.h"
#include "fabric/fcgs/fdmi.h"
#include "fabric/fcgs/fdmicodes.h"
#include "fabric/fcgs/nameserver.h"
#include "fabric/nameserverview.h"
#include "fabric/remotelists.h"
#include "linux/linuxbackend.h"
#include "linux/sysfsformats.h"
#include "tst_linux_sysfstree.h"

#include <QtTest>

#include <bit>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

using namespace kavo::fabric;
using namespace kavo::linux_fc;
using namespace linuxtest;
namespace fcgs = kavo::fcgs;
namespace fdmi = kavo::fcgs::fdmi;
namespace ns = kavo::fcgs::ns;

namespace {

constexpr std::uint64_t kFabric = 0x100000051e0a1b2c;
constexpr std::uint64_t kLocal1 = 0x21000024ff3dd4e2, kLocal2 = 0x21000024ff3dd4e3, kLocalNode = 0x20000024ff3dd4e2;
// Each HBA is registered under its node WWN, and its ports carry names of their own. A1 registers
// twelve port attributes and A2 one, so the pair shows where a value comes from when the port
// itself does not give it.
constexpr std::uint64_t kHbaA = 0x20000090fa000001, kA1 = 0x10000090fa000001, kA2 = 0x10000090fa000002;
constexpr std::uint64_t kHbaB = 0x20000025b5000b00, kB1 = 0x20000025b5000b01, kB2 = 0x20000025b5000b02;
constexpr std::uint64_t kTarget = 0x500601603ee0a1b2;
constexpr std::uint64_t kOnlyNs = 0x21000024ff777777, kOnlyNsNode = 0x20000024ff777777;
constexpr std::uint64_t kOnlyNsLow = 0x21000024ff666666;  // listed after kOnlyNs, with a lower id

QString hex(std::uint64_t value)
{
    return QStringLiteral("0x%1").arg(value, 0, 16);
}

// One port as the name server knows it.
struct NsPort
{
    std::uint32_t id = 0;
    std::uint64_t port = 0;
    std::uint64_t node = 0;
    bool initiator = true;
    // Null means not registered, and the name server rejects the question, while an empty non-null
    // text would be answered. The same holds for nodeSymbolic.
    QByteArray symbolic;
    QByteArray nodeSymbolic;
    std::uint32_t classes = 0;  // GCS_ID's word; 0: not registered
};

// One request as a fault script sees it, copied out of the frame so that the script can look at
// its parts without parsing.
struct Request
{
    std::uint32_t address = 0;
    std::uint16_t command = 0;
    std::vector<std::uint8_t> payload;
    std::size_t room = 0;  // the response buffer's size
    std::chrono::milliseconds timeout{0};
};

// What the fabric does with one request.
struct Scripted
{
    // frame and claimedLength count only for Answered; any other outcome goes back to the caller
    // with length 0.
    CtExchange::Outcome outcome = CtExchange::Outcome::Answered;
    std::vector<std::uint8_t> frame;
    std::optional<std::size_t> claimedLength;  // a driver that says more than it wrote
};

// A fabric whose contents the test sets and whose answers a test may replace one by one.
class ScriptedFabric : public CtTransport
{
public:
    std::vector<std::pair<std::uint64_t, fdmi::HbaAttributes>> hbas;  // in GRHL order
    // A port without an entry gets a reject to GPAT, as this host's own two ports would.
    std::map<std::uint64_t, fdmi::AttributeBlock> portAttributes;
    std::vector<NsPort> nameServer;  // in GID_FT order
    // Returns a scripted answer to replace the fabric's own, or none to let the fabric answer.
    std::function<std::optional<Scripted>(const Request&, int nth)> fault;
    std::chrono::milliseconds latency{0};
    fdmi::GhatLayout ghatLayout = fdmi::GhatLayout::WithIdentifier;

    // Plays the fabric's side of one request: parse and count it, wait out the latency, ask the
    // fault script, and otherwise build the fabric's own answer. A query calls it from several
    // threads at once. Only the counters are under the lock; the contents and the script are read
    // without it, so a test may change them only while no pass is running.
    CtExchange exchange(const LocalPortId& /*port*/, std::uint32_t address, std::span<const std::uint8_t> request,
                        std::span<std::uint8_t> response, std::chrono::milliseconds timeout) override
    {
        const std::optional<fcgs::CtRequestView> view = fcgs::parseCtRequest(request);
        if (!view)
            return {CtExchange::Outcome::Failed, 0};
        Request asked{address, view->command, {view->payload.begin(), view->payload.end()}, response.size(), timeout};
        int nth = 0;
        {
            std::lock_guard lock(m_mutex);
            // Counted per command from 1 and before any fault is looked up, so a script can pick
            // the first GRHL with nth == 1, and requests that time out or are rejected are in
            // count() too.
            nth = ++m_counts[view->command];
            m_timeouts.push_back(timeout);
            // Raised here and lowered after the wait: the most that were between the two at one
            // time is what mostOutstanding() reports.
            m_mostOutstanding = std::max(m_mostOutstanding, ++m_outstanding);
        }
        // The lock is free during the wait. Were it held, requests would queue up at the counter
        // and look serial even when the caller sends them in parallel.
        if (latency.count() > 0)
            std::this_thread::sleep_for(latency);
        {
            std::lock_guard lock(m_mutex);
            --m_outstanding;
        }
        std::optional<Scripted> scripted = fault ? fault(asked, nth) : std::nullopt;
        if (!scripted)
            scripted = Scripted{CtExchange::Outcome::Answered, answer(*view), std::nullopt};
        if (scripted->outcome != CtExchange::Outcome::Answered)
            return {scripted->outcome, 0};
        // A frame longer than the caller's room is cut to it; the returned length is what was
        // copied unless the script claims another.
        const std::size_t copied = std::min(scripted->frame.size(), response.size());
        std::memcpy(response.data(), scripted->frame.data(), copied);
        return {CtExchange::Outcome::Answered, scripted->claimedLength.value_or(copied)};
    }

    int count(std::uint16_t command) const
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_counts.find(command);
        return it == m_counts.end() ? 0 : it->second;
    }
    int total() const
    {
        std::lock_guard lock(m_mutex);
        int sum = 0;
        for (const auto& [command, n] : m_counts)
            sum += n;
        return sum;
    }
    // Returns a copy, since the vector may grow in another thread once the lock is released.
    std::vector<std::chrono::milliseconds> timeouts() const
    {
        std::lock_guard lock(m_mutex);
        return m_timeouts;
    }
    // The most requests that were waiting for their answer at one time.
    int mostOutstanding() const
    {
        std::lock_guard lock(m_mutex);
        return m_mostOutstanding;
    }

    // The fabric's own answer to a request.
    std::vector<std::uint8_t> answer(const fcgs::CtRequestView& request) const
    {
        // The service type picks the server: management goes to FDMI, everything else to the name
        // server. No payload means that the fabric does not hold what was asked and becomes a CT
        // reject, not an empty accept.
        const std::optional<std::vector<std::uint8_t>> payload =
            request.gsType == fcgs::kGsTypeManagement ? fdmiAnswer(request) : nameServerAnswer(request);
        if (!payload)
            return fcgs::encodeCtReject(request, fcgs::kRejectUnableToPerform, 0);
        return fcgs::encodeCtAccept(request, *payload);
    }

private:
    // GRHL names nothing and lists all HBAs in the order of hbas. The other requests start from
    // one WWN: a port's for GPAT, an HBA's for GHAT and GRPL. A name that is not held ends in a
    // reject.
    std::optional<std::vector<std::uint8_t>> fdmiAnswer(const fcgs::CtRequestView& request) const
    {
        if (request.command == fdmi::kGrhl) {
            std::vector<WWN> ids;
            for (const auto& [id, hba] : hbas)
                ids.push_back(wwnOf(id));
            return fdmi::encodeGrhl(ids);
        }
        const std::optional<WWN> named = fdmi::parseWwnRequest(request.payload);
        if (!named)
            return std::nullopt;
        if (request.command == fdmi::kGpat) {
            const auto it = portAttributes.find(wwnToU64(*named));
            return it == portAttributes.end() ? std::nullopt : std::optional(fdmi::encodeGpat(it->second));
        }
        for (const auto& [id, hba] : hbas) {
            if (id != wwnToU64(*named))
                continue;
            if (request.command == fdmi::kGhat)
                return fdmi::encodeGhat(hba, ghatLayout);
            if (request.command == fdmi::kGrpl)
                return fdmi::encodeGrpl(hba.ports);
        }
        return std::nullopt;
    }

    std::optional<std::vector<std::uint8_t>> nameServerAnswer(const fcgs::CtRequestView& request) const
    {
        if (request.command == ns::kGidFt) {
            std::vector<std::uint32_t> ids;
            for (const NsPort& port : nameServer)
                ids.push_back(port.id);
            // An empty fabric rejects GID_FT instead of sending a list of no ids.
            return ids.empty() ? std::nullopt : std::optional(ns::encodeGidFt(ids));
        }
        // Goes by node name, not port id. Several ports can share the node; the first with a
        // registered node symbolic name answers.
        if (request.command == ns::kGsnnNn) {
            const std::optional<WWN> node = ns::parseNodeNameRequest(request.payload);
            for (const NsPort& port : nameServer) {
                if (node && port.node == wwnToU64(*node) && !port.nodeSymbolic.isNull())
                    return ns::encodeSymbolicName(port.nodeSymbolic);
            }
            return std::nullopt;
        }
        const std::optional<std::uint32_t> id = ns::parsePortIdRequest(request.payload);
        const auto port = std::find_if(nameServer.begin(), nameServer.end(),
                                       [&](const NsPort& p) { return id && p.id == *id; });
        if (port == nameServer.end())
            return std::nullopt;
        switch (request.command) {
        case ns::kGpnId:
            return ns::encodeName(wwnOf(port->port));
        case ns::kGnnId:
            return ns::encodeName(wwnOf(port->node));
        case ns::kGffId:
            // The two flags are opposites, so a port here is a target or an initiator, never both.
            return ns::encodeGffId({!port->initiator, port->initiator});
        case ns::kGcsId:
            return port->classes == 0 ? std::nullopt : std::optional(ns::encodeGcsId(port->classes));
        case ns::kGspnId:
            return port->symbolic.isNull() ? std::nullopt : std::optional(ns::encodeSymbolicName(port->symbolic));
        default:
            return std::nullopt;
        }
    }

    // Guards the four counters below; mutable so that the const readers can take it.
    mutable std::mutex m_mutex;
    std::map<std::uint16_t, int> m_counts;
    std::vector<std::chrono::milliseconds> m_timeouts;
    int m_outstanding = 0;
    int m_mostOutstanding = 0;
};

// Holds no driver name and no device id, which remoteLists expects to find absent and as
// 0xFFFFFFFF. The order matters to partialHbaAttributesUsedAsFarAsTheyGo, which cuts the frame
// inside the model description: manufacturer, serial and model stand before it, firmware behind.
fdmi::AttributeBlock hbaABlock()
{
    fdmi::AttributeBlock block;
    block.addWwn(fdmi::kHbaNodeName, wwnOf(kHbaA));
    block.addText(fdmi::kHbaManufacturer, "Kavo Corporation");
    block.addText(fdmi::kHbaSerialNumber, "FC61234567");
    block.addText(fdmi::kHbaModel, "KV-32002-M2");
    block.addText(fdmi::kHbaModelDescription, "Kavo KV-32002-M2 2-Port 32Gb Fibre Channel Adapter");
    block.addText(fdmi::kHbaHardwareVersion, "0000000b");
    block.addText(fdmi::kHbaDriverVersion, "14.0.0.4");
    block.addText(fdmi::kHbaOptionRomVersion, "12.8.351.0");
    block.addText(fdmi::kHbaFirmwareVersion, "12.8.351.47");
    // HN: here is where A2's host name comes from, apphost02, because A2 registers none of its
    // own.
    block.addText(fdmi::kHbaNodeSymbolicName, "Kavo KV-32002-M2 FV12.8.351.47 DV14.0.0.4 HN:apphost02 OS:Linux");
    block.addU32(fdmi::kHbaNumberOfPorts, 2);
    return block;
}

// The usual fabric: this host's HBA (two local ports), two remote HBAs, a target and two
// initiators that FDMI does not hold.
std::shared_ptr<ScriptedFabric> usualFabric()
{
    auto fabric = std::make_shared<ScriptedFabric>();
    // This host's own HBA is in the fabric's list like the others, with both local ports;
    // discovery has to leave them out by their WWNs.
    fabric->hbas.push_back({kLocalNode, {wwnOf(kLocalNode), {wwnOf(kLocal1), wwnOf(kLocal2)}, {}}});
    fabric->hbas.push_back({kHbaA, {wwnOf(kHbaA), {wwnOf(kA1), wwnOf(kA2)}, hbaABlock()}});
    fdmi::AttributeBlock hbaB;
    hbaB.addText(fdmi::kHbaModel, "NV-2742");
    fabric->hbas.push_back({kHbaB, {wwnOf(kHbaB), {wwnOf(kB1), wwnOf(kB2)}, hbaB}});

    fdmi::AttributeBlock a1;
    // Values are the library's codes put into FDMI's by the helper functions, so the tests check
    // the way back: 0x10 | 0x20 | 0x40 has to return as 0x70 in remoteLists.
    a1.addU32(fdmi::kPortSupportedSpeed, fdmi::fdmiSpeedMask(0x10 | 0x20 | 0x40));
    a1.addU32(fdmi::kPortCurrentSpeed, fdmi::fdmiCurrentSpeed(0x40));
    a1.addU32(fdmi::kPortMaxFrameSize, 2048);
    a1.addText(fdmi::kPortOsDeviceName, "host7");
    a1.addText(fdmi::kPortHostName, "apphost02.example.com");
    a1.addWwn(fdmi::kPortNodeName, wwnOf(kHbaA));
    a1.addText(fdmi::kPortSymbolicName, "Kavo PPN-10:00:00:90:fa:00:00:01");
    a1.addU32(fdmi::kPortType, fdmi::fdmiPortType(5));
    a1.addU32(fdmi::kPortSupportedClasses, fdmi::fdmiClasses(4));
    a1.addU32(fdmi::kPortState, fdmi::fdmiPortState(2));
    a1.addU32(fdmi::kPortDiscoveredPorts, 12);
    // With its id from GPAT, A1 needs no GPN_ID: of the nine ids the name server lists only eight
    // are asked about.
    a1.addU32(fdmi::kPortIdentifier, 0x010400);
    fabric->portAttributes[kA1] = a1;
    fdmi::AttributeBlock a2;  // a port that registered little: no host name, no id, no fabric
    a2.addU32(fdmi::kPortState, fdmi::fdmiPortState(6));
    fabric->portAttributes[kA2] = a2;
    fdmi::AttributeBlock b1;
    b1.addText(fdmi::kPortHostName, "webhost05");
    // Differs from kFabric. The port's list shows this name, while the discovered record keeps the
    // fabric of the local port that found it.
    b1.addWwn(fdmi::kPortFabricName, wwnOf(0x100000051e0a9999));
    fabric->portAttributes[kB1] = b1;
    fabric->portAttributes[kB2] = b1;

    // Nine ports in the order GID_FT gives them. The ids rise except for the last, 0x010700, which
    // follows 0x010A00, so a result in port id order differs from one in list order. The target is
    // among them and has to be sorted out by GFF_ID.
    fabric->nameServer = {
        {0x010200, kLocal1, kLocalNode, true, {}, {}},
        {0x010300, kLocal2, kLocalNode, true, {}, {}},
        {0x010400, kA1, kHbaA, true, {}, {}},
        {0x010500, kA2, kHbaA, true, {}, {}},
        {0x010600, kTarget, kTarget, false, "DGC VRAID", {}},
        {0x010800, kB1, kHbaB, true, {}, {}},
        {0x010900, kB2, kHbaB, true, {}, {}},
        {0x010A00, kOnlyNs, kOnlyNsNode, true, "NV-2692 FW:v9.06.02 DVR:v10.02.07.400-k", "NV-2692 HN:dbhost09 OS:Linux",
         0x08},  // class 3
        {0x010700, kOnlyNsLow, 0x20000024ff666666, true, {}, {}},
    };
    return fabric;
}

// Two local ports of one HBA on the fabric; a third without one.
struct LocalHost
{
    SysfsTree tree;
    LocalHost()
    {
        // Hosts 3 and 4 get the ids 0x010200 and 0x010300, the same that usualFabric gives kLocal1
        // and kLocal2: host 4 has 0x010200 + 1 * 0x100. Local index 0 is host 3.
        int host = 3;
        for (const std::uint64_t port : {kLocal1, kLocal2}) {
            HostSpec spec;
            spec.host = host;
            spec.fcHost = onlineFabricPort(hex(port), hex(kLocalNode), hex(kFabric),
                                           QStringLiteral("0x%1").arg(0x010200 + (host - 3) * 0x100, 6, 16, QLatin1Char('0')));
            tree.addHost(spec);
            ++host;
        }
    }
    void addPortWithoutFabric(std::uint64_t port)
    {
        HostSpec spec;
        spec.host = 8;
        // Fabric name 0x0 is what makes it a port without a fabric; it is online and has a port id
        // like the others.
        spec.fcHost = onlineFabricPort(hex(port), hex(kLocalNode), QStringLiteral("0x0"), QStringLiteral("0x010a00"));
        tree.addHost(spec);
    }
};

std::shared_ptr<LinuxBackend> backendOn(const SysfsTree& tree, std::shared_ptr<CtTransport> fabric)
{
    LinuxBackendConfig config;
    config.sysfsRoot = tree.root();
    config.deviceDir = tree.deviceDir();
    config.hostName = QStringLiteral("dbhost01");
    config.fabric = std::move(fabric);
    return std::make_shared<LinuxBackend>(std::move(config));
}

// A pass through one local adapter, as discovery makes it: its record, then each discovered one.
std::vector<AdapterRecord> discoverThrough(LinuxBackend& backend, std::uint32_t localIndex)
{
    // The local call comes first: it starts or joins a pass and writes the number of discovered
    // adapters into query. The discovered calls then take the same query, in a copy with their own
    // index.
    AdapterQuery query{};
    query.nLocalIndex = localIndex;
    AdapterRecord local{};
    if (backend.localAdapterInfo(query, local) != KAVO_OK)
        return {};
    std::vector<AdapterRecord> records;
    for (std::uint32_t i = 0; i < query.nDiscoveredCount; ++i) {
        AdapterQuery copy = query;
        copy.nDiscoveredIndex = i;
        AdapterRecord record{};
        // A record that cannot be read is skipped, so a failure shows as a shorter list in the
        // comparison.
        if (backend.discoveredAdapterInfo(copy, record) == KAVO_OK)
            records.push_back(record);
    }
    return records;
}

QList<quint64> wwnsOf(const std::vector<AdapterRecord>& records)
{
    QList<quint64> wwns;
    for (const AdapterRecord& record : records)
        wwns << wwnToU64(record.adapterWwn);
    return wwns;
}

// strnlen bounds the read to the field, in case a name fills it without a terminator.
QByteArray hostNameOf(const AdapterRecord& record)
{
    return QByteArray(record.szHostName, static_cast<qsizetype>(strnlen(record.szHostName, sizeof record.szHostName)));
}

enum class ListKind { Server, Hba, Port };

// Reads one of a remote adapter's three lists, giving the same WWN as adapter and as port where a
// call wants both. size goes in as the room and comes out as the length, and the buffer is cut to
// it before decoding. When status is given it receives the call's result, the reason why there is
// no list.
std::optional<std::vector<ListEntry>> listOf(LinuxBackend& backend, ListKind kind, std::uint64_t wwn,
                                             KAVO_STATUS* status = nullptr)
{
    std::vector<std::uint8_t> buffer(8192);
    auto size = static_cast<std::uint32_t>(buffer.size());
    const WWN w = wwnOf(wwn);
    KAVO_STATUS result = KAVO_OK;
    switch (kind) {
    case ListKind::Server:
        result = backend.serverAttributes(w, buffer.data(), size);
        break;
    case ListKind::Hba:
        result = backend.hbaAttributes(w, w, buffer.data(), size);
        break;
    case ListKind::Port:
        result = backend.portAttributes(w, w, buffer.data(), size);
        break;
    }
    if (status)
        *status = result;
    if (result != KAVO_OK)
        return std::nullopt;
    buffer.resize(size);
    return decodeList(buffer);
}

// List values are little-endian whatever the host's byte order, so the bytes are built by shifts:
// 0x010400 becomes 00 04 01 00.
QByteArray le32(std::uint32_t value)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>(value >> (8 * i));
    return out;
}

QByteArray wwnBytes(std::uint64_t value)
{
    const WWN wwn = wwnOf(value);
    return QByteArray(reinterpret_cast<const char*>(wwn.wwn), 8);
}

// Marks a tag that has to be missing from the list. An empty array would not do, because an entry
// can be there with an empty value.
const QByteArray kAbsent = QByteArrayLiteral("<absent>");

// Scripted faults, by name, for the table of fault cases.
using FaultScript = std::function<std::optional<Scripted>(const Request&, int)>;

Scripted outcome(CtExchange::Outcome what)
{
    return {what, {}, std::nullopt};
}

// encodeCtReject takes the parsed request it answers, so the request is encoded again from the
// script's copy, with type and subtype chosen by the server's address. frame is a named variable
// because the parsed view may point into it.
Scripted reject(const Request& request, std::uint8_t reason)
{
    const std::vector<std::uint8_t> frame = fcgs::encodeCtRequest(
        request.address == fcgs::kManagementServerId ? fcgs::kGsTypeManagement : fcgs::kGsTypeDirectory,
        request.address == fcgs::kManagementServerId ? fcgs::kGsSubtypeFdmi : fcgs::kGsSubtypeNameServer,
        request.command, 0, request.payload);
    return {CtExchange::Outcome::Answered, fcgs::encodeCtReject(*fcgs::parseCtRequest(frame), reason, 0), std::nullopt};
}

// The fabric's own answer, changed by `edit`.
Scripted edited(const ScriptedFabric& fabric, const Request& request,
                const std::function<void(std::vector<std::uint8_t>&)>& edit)
{
    // Same rebuilding as in reject, then the answer the fabric would have given is passed to edit.
    // No length is claimed, so a frame that edit shortens arrives shorter.
    const std::uint8_t type =
        request.address == fcgs::kManagementServerId ? fcgs::kGsTypeManagement : fcgs::kGsTypeDirectory;
    const std::uint8_t subtype =
        request.address == fcgs::kManagementServerId ? fcgs::kGsSubtypeFdmi : fcgs::kGsSubtypeNameServer;
    const std::vector<std::uint8_t> frame = fcgs::encodeCtRequest(type, subtype, request.command, 0, request.payload);
    std::vector<std::uint8_t> answer = fabric.answer(*fcgs::parseCtRequest(frame));
    edit(answer);
    return {CtExchange::Outcome::Answered, answer, std::nullopt};
}

void setResidual(std::vector<std::uint8_t>& frame, std::uint16_t words)
{
    // Bytes 10 and 11 of the CT preamble tell, high byte first, how many 4-byte words the server
    // held back. 2 stands for one WWN or two port ids.
    frame[10] = static_cast<std::uint8_t>(words >> 8);
    frame[11] = static_cast<std::uint8_t>(words);
}

bool isWwnRequestFor(const Request& request, std::uint16_t command, std::uint64_t wwn)
{
    return request.command == command && request.payload.size() >= 8
           && std::memcmp(request.payload.data(), wwnOf(wwn).wwn, 8) == 0;
}

bool isIdRequestFor(const Request& request, std::uint16_t command, std::uint32_t id)
{
    // The id is the low three bytes of the first word; the byte before them is not compared. 00 01
    // 07 00 is port 0x010700.
    return request.command == command && request.payload.size() >= 4
           && (std::uint32_t{request.payload[1]} << 16 | std::uint32_t{request.payload[2]} << 8 | request.payload[3]) == id;
}

// This host's two ports and apphost02's HBA registered with FDMI; two unmanaged hosts whose
// initiators only the name server lists: backup07 (kOnlyNs) and archive08 (kOnlyNsLow, a lower id).
kavo::Topology twoUnmanagedInitiators()
{
    // bit_cast copies the eight bytes from one WWN type to the other unchanged, and does not
    // compile unless both have the same size.
    const auto adapter = [](std::uint64_t port, std::uint64_t node, std::uint32_t fcId) {
        kavo::AdapterSpec spec;
        spec.portWwn = std::bit_cast<kavo::WwnBytes>(wwnOf(port));
        spec.nodeWwn = std::bit_cast<kavo::WwnBytes>(wwnOf(node));
        spec.fabricWwn = std::bit_cast<kavo::WwnBytes>(wwnOf(kFabric));
        spec.fcId = fcId;
        spec.model = QStringLiteral("KV-32002-M2");
        return spec;
    };
    kavo::Topology topology;
    topology.localHost = QStringLiteral("dbhost01");
    topology.hosts.push_back({QStringLiteral("dbhost01"), true, {}, {},
                              {adapter(kLocal1, kLocalNode, 0x010200), adapter(kLocal2, kLocalNode, 0x010300)}});
    topology.hosts.push_back({QStringLiteral("apphost02"), true, {}, {},
                              {adapter(kA1, kHbaA, 0x010400), adapter(kA2, kHbaA, 0x010500)}});
    topology.hosts.push_back({QStringLiteral("backup07"), false, {}, {}, {adapter(kOnlyNs, kOnlyNsNode, 0x010A00)}});
    // Added after backup07 but with the lower id, 0x010700 against 0x010A00, so the tests see
    // whether the result is sorted by id.
    topology.hosts.push_back(
        {QStringLiteral("archive08"), false, {}, {}, {adapter(kOnlyNsLow, 0x20000024ff666666, 0x010700)}});
    return topology;
}

}  // namespace

// Tests that go through LinuxBackend need a sysfs tree for the local ports and a fabric behind
// CtTransport, scripted or emulated; others call queryFabric or remoteHostName directly, where the
// budget, the number of requests in flight or the input has to be set.
class TestLinuxRemote : public QObject
{
    Q_OBJECT

private slots:
    void discoversRegisteredPortsThenNameServerInitiators();
    void remoteLists_data();
    void remoteLists();
    void remoteAdapterCallsAnswerNotSupported();
    void faults_data();
    void faults();
    void partialHbaAttributesUsedAsFarAsTheyGo();
    void bothGhatLayouts_data();
    void bothGhatLayouts();
    void requestsInParallelGiveTheSerialAnswer();
    void listsLongerThanTheRoomAreAskedForWhole_data();
    void listsLongerThanTheRoomAreAskedForWhole();
    void everyRequestHasABoundedTimeout();
    void aSlowFabricStopsAtTheBudget();
    void onePassAsksEachFabricOnce();
    void portsOnOneFabricAtOnceShareOneQuery();
    void portWithoutFabricDiscoversNothing();
    void localOnlyCallAsksTheFabricNothing();
    void indexesPastTheEnd();
    void hostNames_data();
    void hostNames();
    void nulInASymbolicNameEndsIt();
    void emulatedFabric();
    void portsOfOneFabricSeeTheirZones_data();
    void portsOfOneFabricSeeTheirZones();
};

void TestLinuxRemote::discoversRegisteredPortsThenNameServerInitiators()
{
    LocalHost host;
    auto fabric = usualFabric();
    auto backend = backendOn(host.tree, fabric);
    const std::vector<AdapterRecord> records = discoverThrough(*backend, 0);
    // FDMI's HBAs in GRHL order, their ports in registered order, this host's own left out; then
    // the initiators only the name server knows, by port id; the target is no adapter.
    QCOMPARE(wwnsOf(records), (QList<quint64>{kA1, kA2, kB1, kB2, kOnlyNsLow, kOnlyNs}));
    QCOMPARE(hostNameOf(records[0]), QByteArray("apphost02.example.com"));  // FDMI's host name
    QCOMPARE(hostNameOf(records[1]), QByteArray("apphost02"));              // HN: of the node's symbolic name
    QCOMPARE(hostNameOf(records[4]), QByteArray("20.00.00.24.FF.66.66.66"));  // nothing but the node WWN
    QCOMPARE(hostNameOf(records[5]), QByteArray("dbhost09"));
    for (const AdapterRecord& record : records)
        QCOMPARE(wwnToU64(record.fabricWwn), kFabric);  // the local port's fabric, whatever GPAT says

    char model[16] = {};
    QCOMPARE(backend->adapterType(records[0].typeCode, model), KAVO_OK);
    QCOMPARE(QByteArray(model), QByteArray("KV-32002-M2"));
    // Type codes stand for models, so two ports of one HBA share a code, and 0 means that no model
    // is known, as in the last check.
    QCOMPARE(records[1].typeCode, records[0].typeCode);
    QCOMPARE(backend->adapterType(records[5].typeCode, model), KAVO_OK);
    QCOMPARE(QByteArray(model), QByteArray("NV-2692"));  // from the name server's symbolic name
    QCOMPARE(records[4].typeCode, 0u);                  // no model anywhere
}

void TestLinuxRemote::remoteLists_data()
{
    QTest::addColumn<quint64>("wwn");
    QTest::addColumn<int>("list");
    QTest::addColumn<int>("tag");
    QTest::addColumn<QByteArray>("value");
    const auto hba = int(ListKind::Hba), port = int(ListKind::Port), server = int(ListKind::Server);
    QTest::newRow("server name") << quint64(kA1) << server << int(KAVO_SERVER_NAME) << text("apphost02.example.com");
    QTest::newRow("no firmware location") << quint64(kA1) << server << int(KAVO_SERVER_FIRMWARE_LOCATION) << kAbsent;
    QTest::newRow("HBA host name") << quint64(kA1) << hba << int(KAVO_HBA_HOST_NAME) << text("apphost02.example.com");
    QTest::newRow("manufacturer") << quint64(kA1) << hba << int(KAVO_HBA_ATTR_202) << text("Kavo Corporation");
    QTest::newRow("serial") << quint64(kA2) << hba << int(KAVO_HBA_SERIAL_NUMBER) << text("FC61234567");
    QTest::newRow("model") << quint64(kA1) << hba << int(KAVO_HBA_MODEL) << text("KV-32002-M2");
    QTest::newRow("node WWN") << quint64(kA1) << hba << int(KAVO_HBA_NODE_WWN) << wwnBytes(kHbaA);
    QTest::newRow("firmware") << quint64(kA1) << hba << int(KAVO_HBA_FIRMWARE_VERSION) << text("12.8.351.47");
    QTest::newRow("ports") << quint64(kA1) << hba << int(KAVO_HBA_NUMBER_OF_PORTS) << le32(2);
    // A number the fabric does not give is in the HBA list as all ones, while a text such as the
    // driver name is left out altogether.
    QTest::newRow("ports not registered") << quint64(kB1) << hba << int(KAVO_HBA_NUMBER_OF_PORTS) << le32(0xFFFFFFFF);
    QTest::newRow("no driver name in FDMI") << quint64(kA1) << hba << int(KAVO_HBA_DRIVER_NAME) << kAbsent;
    QTest::newRow("no device id in FDMI") << quint64(kA1) << hba << int(KAVO_HBA_DEVICE_ID) << le32(0xFFFFFFFF);
    QTest::newRow("driver version") << quint64(kA1) << hba << int(KAVO_HBA_DRIVER_VERSION) << text("14.0.0.4");
    QTest::newRow("port's node") << quint64(kA1) << port << int(KAVO_PORT_NODE_WWN) << wwnBytes(kHbaA);
    QTest::newRow("port's node from the HBA") << quint64(kA2) << port << int(KAVO_PORT_NODE_WWN) << wwnBytes(kHbaA);
    QTest::newRow("port WWN") << quint64(kA2) << port << int(KAVO_PORT_PORT_WWN) << wwnBytes(kA2);
    // The id fills eight bytes, the number in the first four and zeros behind it.
    QTest::newRow("FC ID from GPAT") << quint64(kA1) << port << int(KAVO_PORT_FC_ID) << le32(0x010400) + le32(0);
    // A2's GPAT holds only a state, so its id comes from the name server's list once GPN_ID has
    // matched the id to the port name.
    QTest::newRow("FC ID from the name server") << quint64(kA2) << port << int(KAVO_PORT_FC_ID) << le32(0x010500) + le32(0);
    QTest::newRow("port type") << quint64(kA1) << port << int(KAVO_PORT_TYPE) << le32(5);
    QTest::newRow("port state") << quint64(kA2) << port << int(KAVO_PORT_STATE) << le32(6);
    // B1 registered no state. Being listed by the name server means that it is logged in, which is
    // reported as operational; a registered state, such as A2's 6 above, goes first.
    QTest::newRow("port state from the name server") << quint64(kB1) << port << int(KAVO_PORT_STATE)
                                                     << le32(KAVO_PORT_STATE_OPERATIONAL);
    QTest::newRow("classes") << quint64(kA1) << port << int(KAVO_PORT_SUPPORTED_COS) << le32(4);
    QTest::newRow("speeds") << quint64(kA1) << port << int(KAVO_PORT_SUPPORTED_SPEED) << le32(0x70);
    QTest::newRow("speed") << quint64(kA1) << port << int(KAVO_PORT_SPEED) << le32(0x40);
    QTest::newRow("frame size") << quint64(kA1) << port << int(KAVO_PORT_MAX_FRAME_SIZE) << le32(2048);
    QTest::newRow("frame size not registered") << quint64(kA2) << port << int(KAVO_PORT_MAX_FRAME_SIZE) << le32(0xFFFFFFFF);
    QTest::newRow("OS device") << quint64(kA1) << port << int(KAVO_PORT_OS_DEVICE_NAME) << text("host7");
    QTest::newRow("discovered ports") << quint64(kA1) << port << int(KAVO_PORT_DISCOVERED_PORTS) << le32(12);
    QTest::newRow("discovered ports unknown") << quint64(kA2) << port << int(KAVO_PORT_DISCOVERED_PORTS) << le32(0xFFFFFFFF);
    QTest::newRow("fabric from GPAT") << quint64(kB1) << port << int(KAVO_PORT_FABRIC_NAME) << wwnBytes(0x100000051e0a9999);
    QTest::newRow("fabric of the local port") << quint64(kA2) << port << int(KAVO_PORT_FABRIC_NAME) << wwnBytes(kFabric);
    // What the name server says of an initiator FDMI does not hold.
    QTest::newRow("ns: host") << quint64(kOnlyNs) << hba << int(KAVO_HBA_HOST_NAME) << text("dbhost09");
    QTest::newRow("ns: model") << quint64(kOnlyNs) << hba << int(KAVO_HBA_MODEL) << text("NV-2692");
    QTest::newRow("ns: node") << quint64(kOnlyNs) << hba << int(KAVO_HBA_NODE_WWN) << wwnBytes(kOnlyNsNode);
    QTest::newRow("ns: node symbolic") << quint64(kOnlyNs) << hba << int(KAVO_HBA_NODE_SYMBOLIC_NAME)
                                       << text("NV-2692 HN:dbhost09 OS:Linux");
    QTest::newRow("ns: no serial") << quint64(kOnlyNs) << hba << int(KAVO_HBA_SERIAL_NUMBER) << kAbsent;
    QTest::newRow("ns: ports") << quint64(kOnlyNs) << hba << int(KAVO_HBA_NUMBER_OF_PORTS) << le32(0xFFFFFFFF);
    QTest::newRow("ns: symbolic") << quint64(kOnlyNs) << port << int(KAVO_PORT_SYMBOLIC_NAME)
                                  << text("NV-2692 FW:v9.06.02 DVR:v10.02.07.400-k");
    QTest::newRow("ns: FC ID") << quint64(kOnlyNs) << port << int(KAVO_PORT_FC_ID) << le32(0x010A00) + le32(0);
    QTest::newRow("ns: fabric") << quint64(kOnlyNs) << port << int(KAVO_PORT_FABRIC_NAME) << wwnBytes(kFabric);
    QTest::newRow("ns: no speed") << quint64(kOnlyNs) << port << int(KAVO_PORT_SPEED) << kAbsent;
    // Listed by the name server: logged in.
    QTest::newRow("ns: online") << quint64(kOnlyNs) << port << int(KAVO_PORT_STATE) << le32(KAVO_PORT_STATE_OPERATIONAL);
    QTest::newRow("ns: online, nothing else") << quint64(kOnlyNsLow) << port << int(KAVO_PORT_STATE)
                                              << le32(KAVO_PORT_STATE_OPERATIONAL);
    // The word GCS_ID returns has class 3 as 0x08, the library's mask as 4: the class sits one bit
    // lower there.
    QTest::newRow("ns: classes from GCS_ID") << quint64(kOnlyNs) << port << int(KAVO_PORT_SUPPORTED_COS) << le32(4);
    QTest::newRow("ns: no classes registered") << quint64(kOnlyNsLow) << port << int(KAVO_PORT_SUPPORTED_COS) << kAbsent;
}

void TestLinuxRemote::remoteLists()
{
    QFETCH(quint64, wwn);
    QFETCH(int, list);
    QFETCH(int, tag);
    QFETCH(QByteArray, value);
    LocalHost host;
    auto backend = backendOn(host.tree, usualFabric());
    // The lists exist only for adapters that a pass has found, so the pass runs first though its
    // records are not used.
    discoverThrough(*backend, 0);
    const auto entries = listOf(*backend, static_cast<ListKind>(list), wwn);
    QVERIFY(entries);
    const ListEntry* entry = findEntry(*entries, static_cast<std::uint16_t>(tag));
    if (value == kAbsent) {
        QVERIFY2(entry == nullptr, "what the fabric does not say is left out");
        return;
    }
    QVERIFY(entry != nullptr);
    QCOMPARE(entry->value, value);
}

void TestLinuxRemote::remoteAdapterCallsAnswerNotSupported()
{
    LocalHost host;
    auto fabric = usualFabric();
    auto backend = backendOn(host.tree, fabric);
    KAVO_STATUS status = KAVO_OK;
    QVERIFY(!listOf(*backend, ListKind::Port, kA1, &status));
    QCOMPARE(status, KAVO_ERR_ILLEGAL_WWN);  // not known before a pass found it
    discoverThrough(*backend, 0);
    const int asked = fabric->total();

    // One adapter known from FDMI and one from the name server alone, since both kinds take the
    // same calls and have to refuse them alike.
    for (const std::uint64_t wwn : {kA1, kOnlyNs}) {
        const WWN w = wwnOf(wwn);
        for (const ListKind kind : {ListKind::Server, ListKind::Hba, ListKind::Port})
            QVERIFY(listOf(*backend, kind, wwn));
        std::vector<std::uint8_t> buffer(4096);
        auto size = static_cast<std::uint32_t>(buffer.size());
        QCOMPARE(backend->portStatistics(w, w, buffer.data(), size), KAVO_ERR_NOT_SUPPORTED);
        KavoFcpTargetMapping mapping{};
        mapping.NumberOfEntries = 1;
        QCOMPARE(backend->fcpTargetMapping(w, w, mapping), KAVO_ERR_NOT_SUPPORTED);
        std::uint8_t response[96] = {}, sense[32] = {};
        QCOMPARE(backend->scsiInquiry(w, w, wwnOf(kTarget), 0, response, sense), KAVO_ERR_NOT_SUPPORTED);
        QCOMPARE(backend->scsiReadCapacity(w, w, wwnOf(kTarget), 0, response, sense), KAVO_ERR_NOT_SUPPORTED);
        QCOMPARE(backend->scsiReportLuns(w, w, wwnOf(kTarget), response, sense), KAVO_ERR_NOT_SUPPORTED);
        QCOMPARE(backend->resetHba(w, w), KAVO_ERR_NOT_SUPPORTED);
        QCOMPARE(backend->verifyFirmware(w, "/nonexistent"), KAVO_ERR_NOT_SUPPORTED);
        QCOMPARE(backend->sendFile(w, "/nonexistent", "/nonexistent"), KAVO_ERR_NOT_SUPPORTED);
        QCOMPARE(backend->downloadFirmware(w, w, "/nonexistent"), KAVO_ERR_NOT_SUPPORTED);
        // Adapter and port have to be the same remote port; A2 is a real one, but not under this
        // adapter name.
        QCOMPARE(backend->hbaAttributes(w, wwnOf(kA2), buffer.data(), size), KAVO_ERR_ILLEGAL_WWN);
    }
    // The target, the local ports' own fabric entries and unknown WWNs are no remote adapters.
    for (const std::uint64_t wwn : {kTarget, std::uint64_t{0x1234}}) {
        QVERIFY(!listOf(*backend, ListKind::Hba, wwn, &status));
        QCOMPARE(status, KAVO_ERR_ILLEGAL_WWN);
    }
    QCOMPARE(fabric->total(), asked);  // attribute reads answer from what the pass found
}

void TestLinuxRemote::faults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QList<quint64>>("expected");
    QTest::addColumn<QString>("counts");  // requests per command after the pass
    const QList<quint64> all{kA1, kA2, kB1, kB2, kOnlyNsLow, kOnlyNs};
    const QList<quint64> byNameServer{kA1, kA2, kOnlyNsLow, kB1, kB2, kOnlyNs};  // all by port id
    // The numbers of a full pass. GHAT 3: every HBA, this host's too. GPAT 4: only the remote
    // ports A1, A2, B1, B2. GPN_ID 8: nine listed ids less A1's, known from GPAT. GFF_ID 3: the
    // ports FDMI does not hold, the target and two initiators. GNN_ID and GCS_ID 2: the two that
    // GFF_ID showed to be initiators.
    QTest::newRow("no fault") << "" << all << "GRHL=1 GHAT=3 GRPL=0 GPAT=4 GID_FT=1 GPN_ID=8 GFF_ID=3 GNN_ID=2 GCS_ID=2";
    // Without FDMI the name server has to name and sort out all ports itself: nine ids less this
    // host's two leave seven GFF_ID questions. The result is then in port id order throughout.
    QTest::newRow("FDMI rejects") << "fdmi reject" << byNameServer << "GRHL=1 GHAT=0 GPAT=0 GFF_ID=7";
    QTest::newRow("FDMI silent") << "fdmi timeout" << byNameServer << "GRHL=1 GHAT=0 GPAT=0";
    QTest::newRow("FDMI frame rejected") << "fdmi frame rejected" << byNameServer << "GRHL=1 GHAT=0";
    QTest::newRow("name server rejects") << "ns reject" << QList<quint64>{kA1, kA2, kB1, kB2} << "GID_FT=1 GPN_ID=0";
    // One unanswered request per server is enough to stop asking it; the pass ends with nothing
    // found.
    QTest::newRow("fabric silent") << "all timeout" << QList<quint64>{} << "GRHL=1 GID_FT=1 GHAT=0 GPN_ID=0";
    QTest::newRow("no route to the fabric") << "all not offered" << QList<quint64>{} << "GRHL=1 GID_FT=1";
    // Busy, as an outcome or as a reject reason, is tried again once. A second busy gives FDMI up
    // for this pass, as the row after next shows.
    QTest::newRow("GRHL busy once") << "grhl busy once" << all << "GRHL=2 GHAT=3";
    QTest::newRow("GRHL busy reject once") << "grhl busy reject once" << all << "GRHL=2 GHAT=3";
    QTest::newRow("GRHL busy twice") << "grhl busy always" << byNameServer << "GRHL=2 GHAT=0";
    QTest::newRow("GHAT rejected: GRPL") << "ghat reject A" << all << "GHAT=3 GRPL=1";
    // With both requests refused A's ports are not known from FDMI, so they come from the name
    // server, after B's and ahead of the loose initiators because their ids are lower.
    QTest::newRow("GHAT and GRPL rejected")
        << "ghat grpl reject A" << QList<quint64>{kB1, kB2, kA1, kA2, kOnlyNsLow, kOnlyNs} << "GHAT=3 GRPL=1";
    // The third silent GPAT ends FDMI, so the fourth port is not asked; two silent ones, in the
    // next row, do not. The ports stay in the result because GHAT had already named them.
    QTest::newRow("GPAT silent: FDMI abandoned") << "gpat timeout" << all << "GPAT=3";
    QTest::newRow("GPAT silent twice") << "gpat timeout twice" << all << "GPAT=4";
    QTest::newRow("GPN_ID rejected for one") << "gpn reject" << QList<quint64>{kA1, kA2, kB1, kB2, kOnlyNs}
                                             << "GPN_ID=8 GFF_ID=2";
    // A port whose type is not known is not taken for an initiator, so it is dropped and GNN_ID is
    // asked for the other one only.
    QTest::newRow("GFF_ID rejected for one") << "gff reject" << QList<quint64>{kA1, kA2, kB1, kB2, kOnlyNs}
                                             << "GFF_ID=3 GNN_ID=1";
    // B is the HBA held back. Its ports are found by the name server and fall into id order,
    // 0x010800 and 0x010900 between 0x010700 and 0x010A00. They raise GFF_ID from three to five.
    QTest::newRow("GRHL partial") << "grhl partial" << QList<quint64>{kA1, kA2, kOnlyNsLow, kB1, kB2, kOnlyNs}
                                  << "GHAT=2 GFF_ID=5";
    // The two ids cut off are 0x010A00 and 0x010700, both initiators that FDMI does not hold.
    // Seven ids remain, and A1's is known, so GPN_ID is asked six times.
    QTest::newRow("GID_FT partial") << "gidft partial" << QList<quint64>{kA1, kA2, kB1, kB2} << "GPN_ID=6";
    QTest::newRow("GRHL longer than the room") << "grhl oversize" << byNameServer << "GRHL=1 GHAT=0";
    QTest::newRow("GRHL of another service") << "grhl other service" << byNameServer << "GRHL=1 GHAT=0";
    QTest::newRow("GRHL shorter than a preamble") << "grhl short" << byNameServer << "GRHL=1 GHAT=0";
    QTest::newRow("GRHL inconsistent") << "grhl count" << byNameServer << "GRHL=1 GHAT=0";
    // One malformed, rejected or failed answer about an item skips that item only.
    QTest::newRow("GHAT malformed for this host's HBA") << "ghat malformed local" << all << "GHAT=3 GRPL=1 GPAT=4";
    // Without its GPAT answer A1 has no id from FDMI, so GPN_ID is asked for all nine ids; A1
    // itself is known from GHAT.
    QTest::newRow("GPAT malformed for one") << "gpat malformed A1" << all << "GPAT=4 GPN_ID=9";
    QTest::newRow("GPN_ID malformed for this host's ports") << "gpn malformed local" << all << "GPN_ID=8 GFF_ID=3";
    QTest::newRow("GPN_ID malformed for one") << "gpn malformed" << QList<quint64>{kA1, kA2, kB1, kB2, kOnlyNs}
                                              << "GPN_ID=8 GFF_ID=2";
    QTest::newRow("GHAT failed by the driver for one") << "ghat failed A" << all << "GHAT=3 GRPL=1";
    QTest::newRow("GFF_ID failed by the driver for one") << "gff failed" << QList<quint64>{kA1, kA2, kB1, kB2, kOnlyNs}
                                                          << "GFF_ID=3 GNN_ID=1";
    // Both lists arrive but nothing about their items does. GRPL is tried after each failed GHAT,
    // all nine ids are asked for a name, and with no port named there is no GFF_ID to send.
    QTest::newRow("every item malformed") << "items malformed" << QList<quint64>{}
                                          << "GRHL=1 GHAT=3 GRPL=3 GID_FT=1 GPN_ID=9 GFF_ID=0";
}

void TestLinuxRemote::faults()
{
    QFETCH(QString, fault);
    QFETCH(QList<quint64>, expected);
    QFETCH(QString, counts);
    LocalHost host;
    auto fabric = usualFabric();
    using O = CtExchange::Outcome;
    const ScriptedFabric& f = *fabric;
    // Each condition starts from the row's fault name, so a script acts on its own kind of request
    // and the fabric answers the rest. The lambda can run in several threads of a query; it reads
    // the row's values and keeps no state of its own, leaving the counting to nth.
    fabric->fault = [&](const Request& r, int nth) -> std::optional<Scripted> {
        const bool fdmiRequest = r.address == fcgs::kManagementServerId;
        if (fault == QLatin1String("fdmi reject") && fdmiRequest)
            return reject(r, fcgs::kRejectNotSupported);
        if (fault == QLatin1String("fdmi timeout") && fdmiRequest)
            return outcome(O::Timeout);
        if (fault == QLatin1String("fdmi frame rejected") && fdmiRequest)
            return outcome(O::Rejected);
        if (fault == QLatin1String("ns reject") && !fdmiRequest)
            return reject(r, fcgs::kRejectUnableToPerform);
        if (fault == QLatin1String("all timeout"))
            return outcome(O::Timeout);
        if (fault == QLatin1String("all not offered"))
            return outcome(O::NotOffered);
        if (r.command == fdmi::kGrhl && fdmiRequest) {
            if (fault == QLatin1String("grhl busy once") && nth == 1)
                return outcome(O::Busy);
            if (fault == QLatin1String("grhl busy reject once") && nth == 1)
                return reject(r, fcgs::kRejectLogicalBusy);
            if (fault == QLatin1String("grhl busy always"))
                return outcome(O::Busy);
            if (fault == QLatin1String("grhl partial")) {
                // Room for two of the three HBAs: the server says one more word pair is held back.
                return edited(f, r, [](std::vector<std::uint8_t>& frame) {
                    // Eight bytes are one HBA name, B's, the last in the list; the residual counts
                    // the same eight as two words.
                    frame.resize(frame.size() - 8);
                    setResidual(frame, 2);
                });
            }
            if (fault == QLatin1String("grhl oversize")) {
                Scripted s = edited(f, r, [](std::vector<std::uint8_t>&) {});
                // Claims four bytes more than the buffer holds; the frame itself is whole. Such a
                // length must not be used to read the buffer, so the answer is thrown away.
                s.claimedLength = r.room + 4;
                return s;
            }
            // Byte 4 of the preamble is the service type, here the directory's on a management
            // answer.
            if (fault == QLatin1String("grhl other service"))
                return edited(f, r, [](std::vector<std::uint8_t>& frame) { frame[4] = fcgs::kGsTypeDirectory; });
            if (fault == QLatin1String("grhl short"))
                return edited(f, r, [](std::vector<std::uint8_t>& frame) { frame.resize(8); });
            // Bytes 16 to 19, right after the 16-byte preamble, hold the number of HBAs high byte
            // first, so byte 19 is its low end.
            if (fault == QLatin1String("grhl count"))  // says 200 HBAs, holds 3, nothing held back
                return edited(f, r, [](std::vector<std::uint8_t>& frame) { frame[19] = 200; });
        }
        if (fault == QLatin1String("ghat reject A") && isWwnRequestFor(r, fdmi::kGhat, kHbaA))
            return reject(r, fcgs::kRejectUnableToPerform);
        if (fault == QLatin1String("ghat grpl reject A")
            && (isWwnRequestFor(r, fdmi::kGhat, kHbaA) || isWwnRequestFor(r, fdmi::kGrpl, kHbaA)))
            return reject(r, fcgs::kRejectUnableToPerform);
        if (fault == QLatin1String("gpat timeout") && r.command == fdmi::kGpat)
            return outcome(O::Timeout);
        if (fault == QLatin1String("gpat timeout twice") && r.command == fdmi::kGpat && nth <= 2)
            return outcome(O::Timeout);
        if (fault == QLatin1String("gpn reject") && isIdRequestFor(r, ns::kGpnId, 0x010700))
            return reject(r, fcgs::kRejectUnableToPerform);
        if (fault == QLatin1String("gff reject") && isIdRequestFor(r, ns::kGffId, 0x010700))
            return reject(r, fcgs::kRejectUnableToPerform);
        // 7 bytes: no CT_IU, the short answer a driver may hand up.
        const Scripted malformed{O::Answered, {0x01, 0x00, 0x00, 0x00, 0xFC, 0x02, 0x00}, std::nullopt};
        if (fault == QLatin1String("ghat malformed local") && isWwnRequestFor(r, fdmi::kGhat, kLocalNode))
            return malformed;
        if (fault == QLatin1String("gpat malformed A1") && isWwnRequestFor(r, fdmi::kGpat, kA1))
            return malformed;
        if (fault == QLatin1String("gpn malformed local")
            && (isIdRequestFor(r, ns::kGpnId, 0x010200) || isIdRequestFor(r, ns::kGpnId, 0x010300)))
            return malformed;
        if (fault == QLatin1String("gpn malformed") && isIdRequestFor(r, ns::kGpnId, 0x010700))
            return malformed;
        if (fault == QLatin1String("ghat failed A") && isWwnRequestFor(r, fdmi::kGhat, kHbaA))
            return outcome(O::Failed);
        if (fault == QLatin1String("gff failed") && isIdRequestFor(r, ns::kGffId, 0x010700))
            return outcome(O::Failed);
        if (fault == QLatin1String("items malformed") && r.command != fdmi::kGrhl && r.command != ns::kGidFt)
            return malformed;
        if (fault == QLatin1String("gidft partial") && r.command == ns::kGidFt) {
            // The last two ids held back: no "last" flag, a residual of two words.
            return edited(f, r, [](std::vector<std::uint8_t>& frame) {
                frame.resize(frame.size() - 8);
                // Entries are four bytes, a flag byte and the id; the top bit of the flag byte
                // marks the last entry.
                frame[frame.size() - 4] &= 0x7F;
                setResidual(frame, 2);
            });
        }
        return std::nullopt;
    };
    auto backend = backendOn(host.tree, fabric);
    QCOMPARE(wwnsOf(discoverThrough(*backend, 0)), expected);
    const std::map<QString, std::uint16_t> commands{
        {"GRHL", fdmi::kGrhl}, {"GHAT", fdmi::kGhat}, {"GRPL", fdmi::kGrpl}, {"GPAT", fdmi::kGpat},
        {"GID_FT", ns::kGidFt}, {"GPN_ID", ns::kGpnId}, {"GFF_ID", ns::kGffId}, {"GNN_ID", ns::kGnnId},
        {"GCS_ID", ns::kGcsId}};
    // Only the commands a row names are compared. The QVERIFY2 below catches a misspelled command,
    // which would otherwise throw at commands.at.
    for (const QString& item : counts.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList pair = item.split(QLatin1Char('='));
        QVERIFY2(commands.contains(pair[0]), qPrintable(item));
        QCOMPARE(fabric->count(commands.at(pair[0])), pair[1].toInt());
    }
}

void TestLinuxRemote::partialHbaAttributesUsedAsFarAsTheyGo()
{
    LocalHost host;
    auto fabric = usualFabric();
    const ScriptedFabric& f = *fabric;
    fabric->fault = [&](const Request& r, int) -> std::optional<Scripted> {
        if (!isWwnRequestFor(r, fdmi::kGhat, kHbaA))
            return std::nullopt;
        // Cut inside the description: manufacturer, serial and model arrived whole.
        return edited(f, r, [](std::vector<std::uint8_t>& frame) {
            const QByteArray all(reinterpret_cast<const char*>(frame.data()), static_cast<qsizetype>(frame.size()));
            // "2-Port" occurs first in the model description, behind the whole model text, so the
            // cut falls within that attribute's value.
            frame.resize(static_cast<std::size_t>(all.indexOf("2-Port")));
            setResidual(frame, 40);
        });
    };
    auto backend = backendOn(host.tree, fabric);
    QCOMPARE(wwnsOf(discoverThrough(*backend, 0)).mid(0, 2), (QList<quint64>{kA1, kA2}));
    const auto hba = listOf(*backend, ListKind::Hba, kA2);
    QVERIFY(hba);
    QVERIFY(findEntry(*hba, KAVO_HBA_MODEL));
    QCOMPARE(findEntry(*hba, KAVO_HBA_MODEL)->value, text("KV-32002-M2"));
    // The attribute that was cut is dropped as a whole, not shown shortened, and the firmware
    // version stood behind the cut.
    QVERIFY(!findEntry(*hba, KAVO_HBA_DESCRIPTION));
    QVERIFY(!findEntry(*hba, KAVO_HBA_FIRMWARE_VERSION));
    // The port list stands before the attributes in a GHAT answer, so it arrived and GRPL was not
    // needed.
    QCOMPARE(fabric->count(fdmi::kGrpl), 0);
}

void TestLinuxRemote::bothGhatLayouts_data()
{
    QTest::addColumn<int>("layout");
    QTest::newRow("identifier, ports, attributes") << int(fdmi::GhatLayout::WithIdentifier);
    QTest::newRow("ports, attributes") << int(fdmi::GhatLayout::WithoutIdentifier);
}

void TestLinuxRemote::bothGhatLayouts()
{
    QFETCH(int, layout);
    LocalHost host;
    auto fabric = usualFabric();
    // The layouts differ in whether the HBA identifier stands ahead of the port list. A reader
    // that took one for the other would be eight bytes off; the GRPL count of 0 below shows that
    // no answer had to be replaced that way.
    fabric->ghatLayout = static_cast<fdmi::GhatLayout>(layout);
    auto backend = backendOn(host.tree, fabric);
    QCOMPARE(wwnsOf(discoverThrough(*backend, 0)), (QList<quint64>{kA1, kA2, kB1, kB2, kOnlyNsLow, kOnlyNs}));
    QCOMPARE(fabric->count(fdmi::kGrpl), 0);  // every GHAT was read
    const auto hba = listOf(*backend, ListKind::Hba, kA2);
    QVERIFY(hba);
    QCOMPARE(findEntry(*hba, KAVO_HBA_MODEL)->value, text("KV-32002-M2"));
    QCOMPARE(findEntry(*hba, KAVO_HBA_SERIAL_NUMBER)->value, text("FC61234567"));
    QCOMPARE(findEntry(*hba, KAVO_HBA_FIRMWARE_VERSION)->value, text("12.8.351.47"));
}

// Many HBAs and initiators, each request answered late: several requests wait at once, never
// more than the bound, and the directory is the one a request at a time gives.
void TestLinuxRemote::requestsInParallelGiveTheSerialAnswer()
{
    const auto bigFabric = [] {
        auto fabric = std::make_shared<ScriptedFabric>();
        // Without a wait the requests could finish too fast to overlap, and mostOutstanding would
        // prove nothing.
        fabric->latency = std::chrono::milliseconds(2);
        for (std::uint32_t i = 1; i <= 40; ++i) {
            const std::uint64_t hba = 0x20000090fa100000 + i, port = 0x10000090fa100000 + i;
            fdmi::AttributeBlock block;
            block.addText(fdmi::kHbaModel, QByteArray("KV-") + QByteArray::number(1000 + i));
            fabric->hbas.push_back({hba, {wwnOf(hba), {wwnOf(port)}, block}});
            fdmi::AttributeBlock attributes;
            attributes.addText(fdmi::kPortHostName, QByteArray("app") + QByteArray::number(i));
            // Half of the 40 registered ports give their id. Of the 80 ids listed, GPN_ID then has
            // 60 to name.
            if (i % 2 == 0)
                attributes.addU32(fdmi::kPortIdentifier, 0x020000 + i);  // the odd ones GPN_ID names
            fabric->portAttributes[port] = attributes;
            fabric->nameServer.push_back({0x020000 + i, port, hba, true, {}, {}});
            const std::uint64_t loose = 0x21000024ff200000 + i;
            // Ids fall as i rises, from 0x030028 for i = 1 to 0x030001 for i = 40, so among these
            // ports the list order is the reverse of the id order.
            fabric->nameServer.push_back({0x030000 + 41 - i, loose, loose + 0x100, true,
                                          QByteArray("NV-2692 HN:db") + QByteArray::number(i), {}, 0x08});
        }
        return fabric;
    };
    const LocalPortId via{QStringLiteral("host3"), 3, wwnOf(kLocal1)};
    // Flattens a directory into one text line per adapter, with both binary lists in hex, so the
    // comparison covers names, model and list bytes, and a mismatch is printed legibly.
    const auto adaptersOf = [&](std::size_t outstanding, ScriptedFabric& fabric) {
        const FabricDirectory directory = queryFabric(fabric, via, {wwnOf(kLocal1)}, kFabricQuerySetBudget, outstanding);
        QStringList out;
        for (const RemoteAdapter& adapter : remoteAdapters(directory, wwnOf(kFabric))) {
            const auto hexOf = [](const std::vector<std::uint8_t>& bytes) {
                return QString::fromLatin1(
                    QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())).toHex());
            };
            out << QStringList{hex(wwnToU64(adapter.portWwn)), adapter.hostName,
                               adapter.model.value_or(QStringLiteral("-")), hexOf(adapter.hbaList),
                               hexOf(adapter.portList)}
                       .join(QLatin1Char(' '));
        }
        return out;
    };
    // Each run has its own fabric, because the counters add up over a fabric's life.
    auto serialFabric = bigFabric();
    const QStringList serial = adaptersOf(1, *serialFabric);
    QCOMPARE(serialFabric->mostOutstanding(), 1);
    auto parallelFabric = bigFabric();
    const QStringList parallel = adaptersOf(kFabricRequestSlots, *parallelFabric);
    QCOMPARE(serial.size(), 80);
    QCOMPARE(parallel, serial);
    QCOMPARE(parallelFabric->total(), serialFabric->total());
    QCOMPARE(parallelFabric->count(ns::kGpnId), 60);  // not for the 20 ids FDMI gave
    QVERIFY2(parallelFabric->mostOutstanding() > 1, "requests went one at a time");
    QVERIFY(parallelFabric->mostOutstanding() <= int(kFabricRequestSlots));
}

// 9,000 HBAs do not fit GRHL's first 64 KiB, nor 18,000 ids GID_FT's: the server says how much
// it left out and the list is asked for again with room for it; a driver that refuses the larger
// room leaves the first list's part in use.
void TestLinuxRemote::listsLongerThanTheRoomAreAskedForWhole_data()
{
    QTest::addColumn<bool>("largerRoomRefused");
    QTest::addColumn<int>("hbas");
    QTest::addColumn<int>("fcpIds");
    QTest::newRow("asked again, whole") << false << 9000 << 18000;
    // The first room is 64 KiB. Less the 16-byte preamble and the 4-byte count, 65516 bytes hold
    // 8189 names of eight bytes; GID_FT has no count, so 65520 bytes hold 16380 ids of four.
    QTest::newRow("larger room refused") << true << 8189 << 16380;
}

void TestLinuxRemote::listsLongerThanTheRoomAreAskedForWhole()
{
    QFETCH(bool, largerRoomRefused);
    QFETCH(int, hbas);
    QFETCH(int, fcpIds);
    ScriptedFabric fabric;
    for (std::uint32_t i = 1; i <= 9000; ++i) {
        const std::uint64_t hba = 0x20000090fa000000 + i, port = 0x10000090fa000000 + i;
        fabric.hbas.push_back({hba, {wwnOf(hba), {wwnOf(port)}, {}}});
        fabric.nameServer.push_back({0x010000 + i, port, hba, true, {}, {}});
        // One initiator and one target per HBA make 18,000 ids, twice the HBAs.
        fabric.nameServer.push_back({0x200000 + i, 0x50000090fa000000ull + i, 0x50000090fa000000ull + i, false, {}, {}});
    }
    fabric.fault = [&](const Request& request, int nth) -> std::optional<Scripted> {
        const bool list = request.command == fdmi::kGrhl || request.command == ns::kGidFt;
        // Requests come in pairs, the first with the usual room, the second with more, so the even
        // ones are the larger. This also holds for askFcpPortIds at the end, whose two requests
        // are GID_FT's third and fourth.
        if (largerRoomRefused && list && nth % 2 == 0)
            return Scripted{CtExchange::Outcome::Failed, {}, std::nullopt};
        return std::nullopt;
    };
    const LocalPortId via{QStringLiteral("host3"), 3, wwnOf(kLocal1)};
    const FabricDirectory directory =
        queryFabric(fabric, via, {wwnOf(kLocal1)}, kFabricQuerySetBudget, kFabricRequestSlots);
    // Counted before the last line, which asks GID_FT again.
    QCOMPARE(fabric.count(fdmi::kGrhl), 2);
    QCOMPARE(fabric.count(ns::kGidFt), 2);
    QCOMPARE(int(directory.hbas.size()), hbas);
    QVERIFY(directory.fcpPortIds);
    QCOMPARE(int(directory.fcpPortIds->size()), fcpIds);
    QCOMPARE(int(askFcpPortIds(fabric, via)->size()), fcpIds);  // a second local port's own list
}

void TestLinuxRemote::everyRequestHasABoundedTimeout()
{
    LocalHost host;
    auto fabric = usualFabric();
    auto backend = backendOn(host.tree, fabric);
    QCOMPARE(discoverThrough(*backend, 0).size(), std::size_t{6});
    QVERIFY(!fabric->timeouts().empty());
    // The bound holds for each request by itself; the time of a whole set is bounded by the budget
    // in the next test.
    for (const std::chrono::milliseconds timeout : fabric->timeouts()) {
        QVERIFY(timeout.count() > 0);
        QVERIFY(timeout <= std::chrono::seconds(10));
    }
}

void TestLinuxRemote::aSlowFabricStopsAtTheBudget()
{
    // Every answer comes, but late: the set stops asking once its time is up and keeps what came.
    // One request at a time, so that what fits in the time is known.
    auto fabric = usualFabric();
    fabric->latency = std::chrono::milliseconds(30);
    const LocalPortId via{QStringLiteral("host3"), 3, wwnOf(kLocal1)};
    QElapsedTimer timer;
    timer.start();
    // In series the requests start at 0, 30, 60 and 90 ms, the GRHL and three GHATs; the next
    // would start at 120, past the 100 ms budget. A loaded machine is slower and fits fewer, so
    // the limits below are upper ones.
    const FabricDirectory directory =
        queryFabric(*fabric, via, {wwnOf(kLocal1), wwnOf(kLocal2)}, std::chrono::milliseconds(100), 1);
    QVERIFY(timer.elapsed() < 3000);
    QVERIFY2(fabric->total() <= 6, qPrintable(QString::number(fabric->total())));  // of 27
    // The directory's own count has to agree with what reached the fabric.
    QCOMPARE(directory.stats.requests, std::uint32_t(fabric->total()));
    QCOMPARE(fabric->count(ns::kGidFt), 0);  // the name server's turn never came
    // GPAT comes after the GHATs, so ports may be known but have no attributes.
    QVERIFY(std::none_of(directory.ports.begin(), directory.ports.end(),
                         [](const RegisteredPort& port) { return port.attributes.has_value(); }));
}

void TestLinuxRemote::onePassAsksEachFabricOnce()
{
    LocalHost host;
    auto fabric = usualFabric();
    auto backend = backendOn(host.tree, fabric);
    QCOMPARE(wwnsOf(discoverThrough(*backend, 0)).size(), 6);
    const int namesAsked = fabric->count(ns::kGpnId);
    QCOMPARE(wwnsOf(discoverThrough(*backend, 1)).size(), 6);  // the other port, same fabric, same pass
    QCOMPARE(fabric->count(fdmi::kGrhl), 1);
    // The name server answers each port by its zones: the other port's GID_FT lists the same
    // ports, so the first port's answers stand for it too.
    QCOMPARE(fabric->count(ns::kGidFt), 2);
    QCOMPARE(fabric->count(ns::kGpnId), namesAsked);

    // The next pass asks again, and sees what changed.
    fabric->nameServer.pop_back();
    // Port 1 has already been read in this pass, so reading it again begins a new one: GRHL rises
    // to 2, and with kOnlyNsLow taken off the list five adapters are left. Port 0 then joins that
    // pass and the count stays.
    QCOMPARE(wwnsOf(discoverThrough(*backend, 1)).size(), 5);
    QCOMPARE(fabric->count(fdmi::kGrhl), 2);
    QCOMPARE(wwnsOf(discoverThrough(*backend, 0)).size(), 5);
    QCOMPARE(fabric->count(fdmi::kGrhl), 2);
    // A remote adapter that left the fabric is unknown from then on.
    KAVO_STATUS status = KAVO_OK;
    QVERIFY(!listOf(*backend, ListKind::Port, kOnlyNsLow, &status));
    QCOMPARE(status, KAVO_ERR_ILLEGAL_WWN);
}

void TestLinuxRemote::portsOnOneFabricAtOnceShareOneQuery()
{
    LocalHost host;
    auto fabric = usualFabric();
    // The wait keeps the first thread's query running while the second arrives, so the second has
    // to wait for that result and not send a GRHL of its own.
    fabric->latency = std::chrono::milliseconds(5);
    auto backend = backendOn(host.tree, fabric);
    // Sized before the threads start, and each thread writes its own element, so no lock is
    // needed; join comes before the read.
    std::vector<std::size_t> found(2);
    std::vector<std::thread> threads;
    for (std::uint32_t i = 0; i < 2; ++i)
        threads.emplace_back([&, i] { found[i] = discoverThrough(*backend, i).size(); });
    for (std::thread& thread : threads)
        thread.join();
    QCOMPARE(found, (std::vector<std::size_t>{6, 6}));
    QCOMPARE(fabric->count(fdmi::kGrhl), 1);
}

void TestLinuxRemote::portWithoutFabricDiscoversNothing()
{
    LocalHost host;
    constexpr std::uint64_t kLoose = 0x21000024ff3dd4e9;
    host.addPortWithoutFabric(kLoose);
    auto fabric = usualFabric();
    auto backend = backendOn(host.tree, fabric);
    AdapterQuery query{};
    query.nLocalIndex = 2;  // host8
    AdapterRecord record{};
    QCOMPARE(backend->localAdapterInfo(query, record), KAVO_OK);
    // Confirms that index 2 is host 8, the third after hosts 3 and 4, before the zeros below are
    // believed.
    QCOMPARE(wwnToU64(record.adapterWwn), kLoose);
    QCOMPARE(query.nDiscoveredCount, 0u);
    QCOMPARE(fabric->total(), 0);
    // query still has index 0, which is already past the end of an empty list.
    QCOMPARE(backend->discoveredAdapterInfo(query, record), KAVO_ERR_ILLEGAL_INDEX);
}

// A local call that wants this host's adapter alone sends no request, reports nothing to discover,
// and leaves no earlier answer to be read as this pass's.
void TestLinuxRemote::localOnlyCallAsksTheFabricNothing()
{
    LocalHost host;
    auto fabric = usualFabric();
    auto backend = backendOn(host.tree, fabric);
    QVERIFY(!discoverThrough(*backend, 0).empty());
    const int asked = fabric->total();
    QVERIFY(asked > 0);
    AdapterQuery query{};
    // The marker goes into the index field, which the local call reads as input.
    query.nDiscoveredIndex = KAVO_LOCAL_ONLY;
    AdapterRecord record{};
    QCOMPARE(backend->localAdapterInfo(query, record), KAVO_OK);
    QCOMPARE(wwnToU64(record.adapterWwn), kLocal1);
    QCOMPARE(wwnToU64(record.fabricWwn), kFabric);
    QCOMPARE(query.nDiscoveredCount, 0u);
    QCOMPARE(fabric->total(), asked);
    // Index 0 was valid after the earlier pass, which found adapters; the local-only call has to
    // have dropped that result for this query to fail.
    query.nDiscoveredIndex = 0;
    QCOMPARE(backend->discoveredAdapterInfo(query, record), KAVO_ERR_ILLEGAL_INDEX);
}

void TestLinuxRemote::indexesPastTheEnd()
{
    LocalHost host;
    auto backend = backendOn(host.tree, usualFabric());
    AdapterQuery query{};
    AdapterRecord record{};
    QCOMPARE(backend->discoveredAdapterInfo(query, record), KAVO_ERR_ILLEGAL_INDEX);  // before its local call
    QCOMPARE(backend->localAdapterInfo(query, record), KAVO_OK);
    // One past the last valid index.
    query.nDiscoveredIndex = query.nDiscoveredCount;
    // A pattern in the record shows that a failed call writes nothing: the four bytes of typeCode
    // still read 0x5A5A5A5A.
    std::memset(&record, 0x5A, sizeof record);
    QCOMPARE(backend->discoveredAdapterInfo(query, record), KAVO_ERR_ILLEGAL_INDEX);
    QCOMPARE(record.typeCode, 0x5A5A5A5Au);
    query.nDiscoveredIndex = 0;
    query.nLocalIndex = 7;
    QCOMPARE(backend->discoveredAdapterInfo(query, record), KAVO_ERR_ILLEGAL_INDEX);
}

void TestLinuxRemote::hostNames_data()
{
    // The sources in order are FDMI's name, the first HN: field found among the symbolic names,
    // the node WWN and the port WWN. An empty text gives way to the next source, and so does
    // FDMI's (null).
    QTest::addColumn<QByteArray>("fdmiName");  // null: not registered
    QTest::addColumn<QByteArrayList>("symbolic");
    QTest::addColumn<bool>("withNode");
    QTest::addColumn<QString>("expected");
    const QByteArray none;
    QTest::newRow("FDMI's") << QByteArray("app01") << QByteArrayList{"x HN:other"} << true << "app01";
    QTest::newRow("FDMI's empty") << QByteArray("") << QByteArrayList{"LPe HN:app02 OS:Linux"} << true << "app02";
    QTest::newRow("FDMI's (null)") << QByteArray("(null)") << QByteArrayList{"HN:app03"} << true << "app03";
    QTest::newRow("node's field") << none << QByteArrayList{"no field", "Kavo HN:app04"} << true << "app04";
    // A blank follows HN: directly, so the field is empty; the next word, OS:Linux, is not taken
    // for the name.
    QTest::newRow("empty field") << none << QByteArrayList{"Kavo HN: OS:Linux"} << true << "20.00.00.90.FA.AB.CD.EF";
    QTest::newRow("node WWN") << none << QByteArrayList{} << true << "20.00.00.90.FA.AB.CD.EF";
    QTest::newRow("port WWN") << none << QByteArrayList{} << false << "10.00.00.90.FA.AB.CD.EF";
    QTest::newRow("cut to 47 bytes") << QByteArray(60, 'h') << QByteArrayList{} << true << QString(47, QLatin1Char('h'));
    // 46 ASCII bytes, then a 2-byte character that would end at byte 48: it goes whole.
    QTest::newRow("cut on a character") << QByteArray(46, 'h') + "\xc3\xa9" << QByteArrayList{} << true
                                        << QString(46, QLatin1Char('h'));
    // 45 + 2 + 1 = 48 bytes, one too many. Dropping x leaves 47 that end on a whole character, so
    // the two-byte one stays. In the row above, 46 + 2 = 48 has to lose both bytes of it and keeps
    // 46.
    QTest::newRow("47 bytes ending in a character") << QByteArray(45, 'h') + "\xc3\xa9x" << QByteArrayList{} << true
                                                    << QString(45, QLatin1Char('h')) + QChar(0xE9);
}

void TestLinuxRemote::hostNames()
{
    QFETCH(QByteArray, fdmiName);
    QFETCH(QByteArrayList, symbolic);
    QFETCH(bool, withNode);
    QFETCH(QString, expected);
    // Null becomes no value, but an empty text stays one, which is how the row with FDMI's empty
    // name reaches the function as registered.
    const std::optional<QByteArray> fdmi = fdmiName.isNull() ? std::nullopt : std::optional(fdmiName);
    const std::vector<QByteArray> names(symbolic.begin(), symbolic.end());
    const std::optional<WWN> node = withNode ? std::optional(wwnOf(0x20000090faabcdef)) : std::nullopt;
    QCOMPARE(remoteHostName(fdmi, names, node, wwnOf(0x10000090faabcdef)), expected);
}

void TestLinuxRemote::nulInASymbolicNameEndsIt()
{
    LocalHost host;
    auto fabric = usualFabric();
    // The length 27 counts the byte in the middle: 14 before the NUL, the NUL, 12 behind it.
    // Without it the array would end at web and test nothing. The port is kOnlyNsLow, the fabric's
    // last.
    fabric->nameServer.back().symbolic = QByteArray("NV-2692 HN:web\0host04 FW:v9", 27);
    auto backend = backendOn(host.tree, fabric);
    const std::vector<AdapterRecord> records = discoverThrough(*backend, 0);
    QCOMPARE(wwnToU64(records[4].adapterWwn), kOnlyNsLow);
    QCOMPARE(hostNameOf(records[4]), QByteArray("web"));
    const auto port = listOf(*backend, ListKind::Port, kOnlyNsLow);
    QVERIFY(port);
    QCOMPARE(findEntry(*port, KAVO_PORT_SYMBOLIC_NAME)->value, text("NV-2692 HN:web"));
}

void TestLinuxRemote::emulatedFabric()
{
    using kavo::Topology;
    Topology topology;
    topology.localHost = QStringLiteral("dbhost01");
    const auto adapter = [](std::uint64_t port, std::uint64_t node, const QString& model) {
        kavo::AdapterSpec spec;
        spec.portWwn = std::bit_cast<kavo::WwnBytes>(wwnOf(port));
        spec.nodeWwn = std::bit_cast<kavo::WwnBytes>(wwnOf(node));
        spec.fabricWwn = std::bit_cast<kavo::WwnBytes>(wwnOf(kFabric));
        spec.model = model;
        spec.numberOfPorts = 2;
        return spec;
    };
    topology.hosts.push_back({QStringLiteral("dbhost01"), true, {}, {},
                              {adapter(kLocal1, kLocalNode, QStringLiteral("NV-2562")),
                               adapter(kLocal2, kLocalNode, QStringLiteral("NV-2562"))}});
    topology.hosts.push_back({QStringLiteral("apphost02"), true, {}, {},
                              {adapter(kA1, kHbaA, QStringLiteral("KV-32002-M2")),
                               adapter(kA2, kHbaA, QStringLiteral("KV-32002-M2"))}});
    kavo::AdapterSpec unmanaged = adapter(kOnlyNs, kOnlyNsNode, QStringLiteral("NV-2692"));
    // No HN: field, so the host name falls back to the node WWN below, while the word before FW:
    // still gives the model.
    unmanaged.nodeSymbolicName = QStringLiteral("NV-2692 FW:v9.06.02 DVR:v10.02.07.400-k");
    topology.hosts.push_back({QStringLiteral("backup07"), false, {}, {}, {unmanaged}});
    kavo::TargetSpec target;
    target.portWwn = std::bit_cast<kavo::WwnBytes>(wwnOf(kTarget));
    topology.targets.push_back(target);
    // Maps the target to the first local port, so the fabric has a target that the result must not
    // show as an adapter.
    topology.hosts[0].adapters[0].mappings.push_back({target.portWwn, 0, 0, {}, {0}});

    auto emulator = std::make_shared<FabricEmulator>(topology);
    LocalHost host;
    auto backend = backendOn(host.tree, emulator);
    const std::vector<AdapterRecord> records = discoverThrough(*backend, 0);
    QCOMPARE(wwnsOf(records), (QList<quint64>{kA1, kA2, kOnlyNs}));
    QCOMPARE(hostNameOf(records[0]), QByteArray("apphost02"));
    QCOMPARE(hostNameOf(records[1]), QByteArray("apphost02"));
    // The unmanaged host registered nothing in FDMI: the name server's names are all there is.
    QCOMPARE(hostNameOf(records[2]), QByteArray("20.00.00.24.FF.77.77.77"));
    char model[16] = {};
    QCOMPARE(backend->adapterType(records[2].typeCode, model), KAVO_OK);
    QCOMPARE(QByteArray(model), QByteArray("NV-2692"));
    const auto hba = listOf(*backend, ListKind::Hba, kA2);
    QVERIFY(hba);
    QCOMPARE(findEntry(*hba, KAVO_HBA_MODEL)->value, text("KV-32002-M2"));
    QCOMPARE(findEntry(*hba, KAVO_HBA_NUMBER_OF_PORTS)->value, le32(2));
    // The second port joins the same pass, so the emulator has still seen one GRHL.
    QCOMPARE(discoverThrough(*backend, 1).size(), std::size_t{3});
    QCOMPARE(emulator->requestsReceived(fcgs::kManagementServerId, fdmi::kGrhl), std::uint64_t{1});
}

void TestLinuxRemote::portsOfOneFabricSeeTheirZones_data()
{
    QTest::addColumn<std::vector<kavo::ZoneSpec>>("zones");
    QTest::addColumn<QList<quint64>>("seenThroughFirst");
    QTest::addColumn<QList<quint64>>("seenThroughSecond");
    QTest::addColumn<int>("querySets");  // the second port's own name-server set when it is shown other ports
    const auto zone = [](const char* name, std::initializer_list<std::uint64_t> members) {
        kavo::ZoneSpec spec{QString::fromLatin1(name), {}};
        for (const std::uint64_t member : members)
            spec.members.push_back(std::bit_cast<kavo::WwnBytes>(wwnOf(member)));
        return spec;
    };
    // FDMI answers fabric-wide: apphost02's registered ports show through both local ports.
    QTest::newRow("no zones") << std::vector<kavo::ZoneSpec>{} << QList<quint64>{kA1, kA2, kOnlyNsLow, kOnlyNs}
                              << QList<quint64>{kA1, kA2, kOnlyNsLow, kOnlyNs} << 1;
    // Each local port shares a zone with one initiator only, so the name server shows them
    // different ids and the second needs its own set of questions.
    QTest::newRow("each port its own zone")
        << std::vector<kavo::ZoneSpec>{zone("db-backup", {kLocal1, kOnlyNs}), zone("db-archive", {kLocal2, kOnlyNsLow})}
        << QList<quint64>{kA1, kA2, kOnlyNs} << QList<quint64>{kA1, kA2, kOnlyNsLow} << 2;
    // The second port is in no zone while zones exist, so the name server shows it no initiator;
    // A1 and A2 remain, since FDMI does not go by zones.
    QTest::newRow("second port in no zone")
        << std::vector<kavo::ZoneSpec>{zone("db-all", {kLocal1, kOnlyNs, kOnlyNsLow})}
        << QList<quint64>{kA1, kA2, kOnlyNsLow, kOnlyNs} << QList<quint64>{kA1, kA2} << 2;
}

void TestLinuxRemote::portsOfOneFabricSeeTheirZones()
{
    QFETCH(std::vector<kavo::ZoneSpec>, zones);
    QFETCH(QList<quint64>, seenThroughFirst);
    QFETCH(QList<quint64>, seenThroughSecond);
    QFETCH(int, querySets);
    kavo::Topology topology = twoUnmanagedInitiators();
    // Zones have to be in the topology before the emulator is made from it.
    topology.zones = zones;
    auto emulator = std::make_shared<FabricEmulator>(topology);
    LocalHost host;
    auto backend = backendOn(host.tree, emulator);

    QCOMPARE(wwnsOf(discoverThrough(*backend, 0)), seenThroughFirst);
    QCOMPARE(wwnsOf(discoverThrough(*backend, 1)), seenThroughSecond);
    // Each port asks the name server what it sees, and its own set of it where that differs; FDMI,
    // fabric-wide, is asked once.
    QCOMPARE(emulator->requestsReceived(fcgs::kManagementServerId, fdmi::kGrhl), std::uint64_t{1});
    // One GID_FT per port, and one more when the second port's view differs and its own query set
    // lists the ids again: 2 + 0 without zones, 2 + 1 with them.
    QCOMPARE(emulator->requestsReceived(fcgs::kDirectoryServerId, ns::kGidFt), std::uint64_t{2} + (querySets - 1));
    // Each initiator's lists answer, whichever port found it.
    for (const quint64 port : seenThroughFirst + seenThroughSecond)
        QVERIFY(listOf(*backend, ListKind::Port, port));
}

QTEST_GUILESS_MAIN(TestLinuxRemote)
#include "tst_linux_remote.moc"
