// The fabric emulator's tests: a small SAN of three fabrics and a client that asks the emulator
// through the FC-GS codec, as the Linux backend asks a real fabric.
#pragma once

#include "fabric/fabricemulator.h"

#include "fabric/fcgs/ctiu.h"
#include "fabric/fcgs/fdmi.h"
#include "fabric/fcgs/nameserver.h"

#include <bit>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

namespace fabrictest {

using namespace kavo;
using namespace kavo::fabric;
namespace ns = kavo::fcgs::ns;
namespace fdmi = kavo::fcgs::fdmi;
using Outcome = CtExchange::Outcome;
using namespace std::chrono_literals;

constexpr WwnBytes name(std::uint8_t kind, std::uint8_t last)
{
    return {kind, 0x00, 0x00, 0x00, 0xc9, 0x00, 0x00, last};
}

// Three fabrics. FA: dbhost01's L1, apphost02's two-port HBA (M1, M2), unmanaged bkphost03's U1
// and target T1, mapped by L1 and M1. FB: L2, M3 and T2. FC: unmanaged lonely04's Z1 alone.
// N1 has no fabric; T3 is mapped by nobody.
constexpr WwnBytes FA = name(0x10, 0xA0), FB = name(0x10, 0xB0), FC = name(0x10, 0xC0);
constexpr WwnBytes L1 = name(0x21, 0x11), L2 = name(0x21, 0x12);
constexpr WwnBytes M1 = name(0x21, 0x21), M2 = name(0x21, 0x22), M3 = name(0x21, 0x23);
constexpr WwnBytes U1 = name(0x21, 0x31), Z1 = name(0x21, 0x51), N1 = name(0x21, 0x41);
constexpr WwnBytes nodeL1 = name(0x20, 0x11), nodeL2 = name(0x20, 0x12), nodeM = name(0x20, 0x20);
constexpr WwnBytes nodeM3 = name(0x20, 0x23), nodeU1 = name(0x20, 0x31);
constexpr WwnBytes T1 = name(0x50, 0x01), T2 = name(0x50, 0x02), T3 = name(0x50, 0x03);
constexpr WwnBytes nodeT1 = name(0x58, 0x01), nodeT2 = name(0x58, 0x02);
constexpr WwnBytes Unknown = name(0x21, 0x99);

inline AdapterSpec adapter(const WwnBytes& port, const WwnBytes& node, std::optional<WwnBytes> fabric,
                           std::uint32_t fcId)
{
    AdapterSpec a;
    a.portWwn = port;
    a.nodeWwn = node;
    a.fabricWwn = fabric;
    a.typeCode = 1;
    a.fcId = fcId;
    return a;
}

inline MappingSpec mapping(const WwnBytes& target)
{
    return {target, 0, 1, QStringLiteral("/dev/sdc"), {0}};
}

inline AdapterSpec fullyDescribedL1()
{
    AdapterSpec a = adapter(L1, nodeL1, FA, 0x010100);
    a.attr202 = QStringLiteral("Kavo Systems");
    a.serialNumber = QStringLiteral("KV42A11873");
    a.model = QStringLiteral("KV-2160");
    a.description = QStringLiteral("Kavo KV-2160 2Gb PCI-X Fibre Channel Adapter");
    a.nodeSymbolicName = QStringLiteral("KV-2160 FV2.10A7 DV8.3.1.2");
    a.hardwareVersion = QStringLiteral("2002606d");
    a.optionRomVersion = QStringLiteral("1.71a0");
    a.firmwareVersion = QStringLiteral("2.10A7");
    a.driverVersion = QStringLiteral("8.3.1.2");
    a.numberOfPorts = 1;
    a.portSymbolicName = QStringLiteral("dbhost01 host3 port 0");
    a.osDeviceName = QStringLiteral("host3");
    a.supportedCos = 4;     // class 3
    a.supportedSpeed = 3;   // 1 and 2 Gbit/s
    a.speed = 2;
    a.maxFrameSize = 2112;
    a.discoveredPorts = 7;
    a.fc4Types[2] = 0x01;       // FCP
    a.otherFc4Types[2] = 0x01;
    a.otherFc4Types[7] = 0x01;  // FC-CT
    a.mappings = {mapping(T1)};
    return a;
}

inline Topology smallSan()
{
    Topology t;
    t.localHost = QStringLiteral("dbhost01");
    HostSpec db{QStringLiteral("dbhost01"), true, {}, {}, {}};
    AdapterSpec l2 = adapter(L2, nodeL2, FB, 0x020100);
    l2.mappings = {mapping(T2)};
    db.adapters = {fullyDescribedL1(), l2};

    HostSpec apps{QStringLiteral("apphost02"), true, {}, {}, {}};
    AdapterSpec m1 = adapter(M1, nodeM, FA, 0x010200);
    m1.model = QStringLiteral("KV-2162D");
    m1.attr202 = QStringLiteral("Kavo Systems");
    m1.numberOfPorts = 2;
    m1.portSymbolicName = QStringLiteral("apphost02 port 1");
    m1.portType = 5;
    m1.supportedCos = 6;           // classes 2 and 3
    m1.supportedSpeed = 0x2010;    // 8 and 128 Gbit/s: the transport's 128G bit is not FDMI's
    m1.speed = 5;                  // not established
    m1.portState = 6;              // link down
    m1.mappings = {mapping(T1)};
    AdapterSpec m2 = adapter(M2, nodeM, FA, 0);  // no fcId: the fabric gives one
    m2.nodeSymbolicName = QStringLiteral("apphost02 HBA");
    AdapterSpec m3 = adapter(M3, nodeM3, FB, 0xFFFFFC);  // not an N_Port id: replaced
    apps.adapters = {m1, m2, m3};

    HostSpec backup{QStringLiteral("bkphost03"), false, {}, {}, {}};
    backup.adapters = {adapter(U1, nodeU1, FA, 0x010400)};  // T1's id too: neither keeps it
    HostSpec lonely{QStringLiteral("lonely04"), false, {}, {}, {}};
    lonely.adapters = {adapter(Z1, name(0x20, 0x51), FC, 0)};
    HostSpec detached{QStringLiteral("nofabric05"), true, {}, {}, {}};
    detached.adapters = {adapter(N1, name(0x20, 0x41), std::nullopt, 0x010900)};
    t.hosts = {db, apps, backup, lonely, detached};

    t.targets = {TargetSpec{T1, nodeT1, 0x010400, {}, {}, {}, {}}, TargetSpec{T2, nodeT2, 0x020400, {}, {}, {}, {}},
                 TargetSpec{T3, name(0x58, 0x03), 0x010300, {}, {}, {}, {}}};
    return t;
}

inline WWN wwn(const WwnBytes& bytes)
{
    return std::bit_cast<WWN>(bytes);
}

inline WwnBytes bytesOf(const WWN& w)
{
    return std::bit_cast<WwnBytes>(w);
}

inline std::optional<WwnBytes> bytesOf(const std::optional<WWN>& w)
{
    return w ? std::optional(bytesOf(*w)) : std::nullopt;
}

inline LocalPortId localPort(const WwnBytes& portWwn)
{
    return {QStringLiteral("host3"), 3, wwn(portWwn)};
}

// One exchange as the client sees it: the outcome and the frame that came back.
struct Answer
{
    CtExchange::Outcome outcome = Outcome::Failed;
    std::vector<std::uint8_t> frame;
    std::uint8_t gsType = 0;
    std::uint8_t gsSubtype = 0;

    fcgs::CtReply reply() const { return fcgs::parseCtReply(frame, gsType, gsSubtype); }
    std::span<const std::uint8_t> payload() const { return reply().payload; }
};

struct Request
{
    std::uint32_t address = fcgs::kDirectoryServerId;
    std::uint16_t command = 0;
    std::vector<std::uint8_t> payload;
    std::uint16_t maxWords = 0;
};

inline Request toNameServer(std::uint16_t command, std::vector<std::uint8_t> payload = {})
{
    return {fcgs::kDirectoryServerId, command, std::move(payload), 0};
}

inline Request toFdmi(std::uint16_t command, std::vector<std::uint8_t> payload = {})
{
    return {fcgs::kManagementServerId, command, std::move(payload), 0};
}

inline Answer ask(FabricEmulator& emulator, const WwnBytes& from, const Request& request,
           std::chrono::milliseconds timeout = 2000ms, std::size_t room = 256 * 1024)
{
    const bool directory = request.address == fcgs::kDirectoryServerId;
    Answer answer;
    answer.gsType = directory ? fcgs::kGsTypeDirectory : fcgs::kGsTypeManagement;
    answer.gsSubtype = directory ? fcgs::kGsSubtypeNameServer : fcgs::kGsSubtypeFdmi;
    const std::vector<std::uint8_t> frame =
        fcgs::encodeCtRequest(answer.gsType, answer.gsSubtype, request.command, request.maxWords, request.payload);
    answer.frame.resize(room);
    const CtExchange done = emulator.exchange(localPort(from), request.address, frame, answer.frame, timeout);
    answer.outcome = done.outcome;
    answer.frame.resize(done.responseLength);
    return answer;
}

inline std::vector<std::uint32_t> portIdsSeenFrom(FabricEmulator& emulator, const WwnBytes& from)
{
    const Answer answer = ask(emulator, from, toNameServer(ns::kGidFt, ns::gidFtRequest(ns::kFc4TypeFcp)));
    const std::optional<ns::PortIdList> list = ns::parseGidFt(answer.payload());
    return list && list->complete ? list->ids : std::vector<std::uint32_t>{};
}

inline std::optional<WwnBytes> portNameOf(FabricEmulator& emulator, const WwnBytes& from, std::uint32_t id)
{
    const Answer answer = ask(emulator, from, toNameServer(ns::kGpnId, ns::portIdRequest(id)));
    const std::optional<WWN> name = ns::parseName(answer.payload());
    return name ? std::optional(bytesOf(*name)) : std::nullopt;
}

// The port id the fabric gives the port, found as a client would: through GID_FT and GPN_ID.
inline std::uint32_t portIdOf(FabricEmulator& emulator, const WwnBytes& from, const WwnBytes& port)
{
    for (const std::uint32_t id : portIdsSeenFrom(emulator, from)) {
        if (portNameOf(emulator, from, id) == port)
            return id;
    }
    return 0;
}

inline std::vector<WwnBytes> names(const std::vector<WWN>& list)
{
    std::vector<WwnBytes> out;
    for (const WWN& w : list)
        out.push_back(bytesOf(w));
    return out;
}

inline std::vector<std::uint8_t> bytes(std::initializer_list<std::uint8_t> list)
{
    return list;
}

struct ExpectedPort
{
    std::uint32_t id = 0;
    WwnBytes port{};
    WwnBytes node{};
    bool initiator = false;
};

}  // namespace fabrictest
