// Helpers shared by the simulated SAN's tests: a small programmatic SAN, WWNs, and decoding of
// what the library writes, done here by hand so that no writer checks itself.
#pragma once

#include "kavoapi.h"
#include "sim/topology.h"

#include <QByteArray>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace santest {

inline kavo::WwnBytes wwnBytes(std::uint8_t last, std::uint8_t kind = 0x10)
{
    return {kind, 0x00, 0x00, 0x00, 0xc9, 0x00, 0x00, last};
}

inline WWN wwn(const kavo::WwnBytes& bytes)
{
    WWN w;
    for (std::size_t i = 0; i < 8; ++i)
        w.wwn[i] = bytes[i];
    return w;
}

inline std::uint64_t readLe(const std::uint8_t* p, int bytes)
{
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

struct ListEntry
{
    std::uint16_t tag = 0;
    QByteArray value;
};

// The entries of a tagged list, or none when the count or a length disagrees with the size.
inline std::optional<std::vector<ListEntry>> parseList(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return std::nullopt;
    const std::uint64_t count = readLe(data, 4);
    std::vector<ListEntry> entries;
    std::size_t at = 4;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (at + 4 > size)
            return std::nullopt;
        const auto tag = static_cast<std::uint16_t>(readLe(data + at, 2));
        const auto length = static_cast<std::size_t>(readLe(data + at + 2, 2));
        if (at + 4 + length > size)
            return std::nullopt;
        entries.push_back({tag, QByteArray(reinterpret_cast<const char*>(data + at + 4), static_cast<qsizetype>(length))});
        at += 4 + length;
    }
    if (at != size)
        return std::nullopt;
    return entries;
}

inline const ListEntry* findEntry(const std::vector<ListEntry>& entries, std::uint16_t tag)
{
    for (const ListEntry& entry : entries) {
        if (entry.tag == tag)
            return &entry;
    }
    return nullptr;
}

inline std::uint64_t valueLe(const QByteArray& value)
{
    return readLe(reinterpret_cast<const std::uint8_t*>(value.constData()), static_cast<int>(value.size()));
}

inline QByteArray text(const char* s)
{
    return QByteArray(s, static_cast<qsizetype>(std::char_traits<char>::length(s) + 1));  // NUL included
}

class Stopwatch
{
public:
    std::int64_t elapsedMs() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start)
            .count();
    }

private:
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

// Local host "here" with A1 (fabric F1), A2 (F1), A3 (no fabric); managed "remote-1" with B1 (F1)
// and B2 (F2); unmanaged "remote-2" with C1 (F1); managed "remote-3" with D1 (no fabric).
// A1 maps T1 (LUNs 0, 1, 300) and T2 (LUNs 0 to 3); T3 exists but is mapped through nobody.
namespace fixture {

inline const kavo::WwnBytes A1 = wwnBytes(0xA1), A2 = wwnBytes(0xA2), A3 = wwnBytes(0xA3);
inline const kavo::WwnBytes B1 = wwnBytes(0xB1), B2 = wwnBytes(0xB2), C1 = wwnBytes(0xC1), D1 = wwnBytes(0xD1);
inline const kavo::WwnBytes F1 = wwnBytes(0x01, 0x20), F2 = wwnBytes(0x02, 0x20);
inline const kavo::WwnBytes T1 = wwnBytes(0x01, 0x50), T2 = wwnBytes(0x02, 0x50), T3 = wwnBytes(0x03, 0x50);
inline constexpr const char* kModel1 = "KV-2160";  // models of the demo SAN and the sample images
inline constexpr const char* kModel2 = "KV-1050";
inline constexpr std::uint64_t kBigLunBlocks = 0x100000005ull;  // 2 TiB and more at 512 bytes

inline kavo::AdapterSpec adapter(const kavo::WwnBytes& port, std::optional<kavo::WwnBytes> fabric,
                                 std::uint32_t typeCode = 1)
{
    kavo::AdapterSpec a;
    a.portWwn = port;
    a.nodeWwn = port;
    a.nodeWwn[0] = 0x20;
    a.fabricWwn = fabric;
    a.typeCode = typeCode;
    a.firmwareVersion = QStringLiteral("1.00a1");
    a.operationalFwName = QStringLiteral("1.00a1");
    return a;
}

inline kavo::Topology topology()
{
    kavo::Topology t;
    t.localHost = QStringLiteral("here");
    t.firmwareBytesPerSecond = 1000000;
    t.resetLinkDownMs = 3000;
    t.adapterTypes = {{1, QString::fromLatin1(kModel1)}, {2, QString::fromLatin1(kModel2)}};

    kavo::HostSpec here{QStringLiteral("here"), true, QStringLiteral("/fw/here"), QStringLiteral("/drv/here"), {}};
    here.adapters = {adapter(A1, F1), adapter(A2, F1, 2), adapter(A3, std::nullopt)};
    kavo::HostSpec remote1{QStringLiteral("remote-1"), true, QStringLiteral("/fw/r1"), QStringLiteral("/drv/r1"), {}};
    remote1.adapters = {adapter(B1, F1), adapter(B2, F2)};
    kavo::HostSpec remote2{QStringLiteral("remote-2"), false, {}, {}, {}};
    remote2.adapters = {adapter(C1, F1)};
    kavo::HostSpec remote3{QStringLiteral("remote-3"), true, {}, {}, {}};
    remote3.adapters = {adapter(D1, std::nullopt)};
    t.hosts = {here, remote1, remote2, remote3};

    kavo::TargetSpec t1{T1, wwnBytes(0x01, 0x58), 0x010400, QStringLiteral("KAVOSTOR"), QStringLiteral("KS2000 ARRAY"),
                        QStringLiteral("0420"), {}};
    t1.luns = {{0, 2097152, 512}, {1, kBigLunBlocks, 512}, {300, 1000, 4096}};
    kavo::TargetSpec t2{T2, wwnBytes(0x02, 0x58), 0x010500, QStringLiteral("JB"), QStringLiteral("JBOD"),
                        QStringLiteral("1"), {}};
    t2.luns = {{0, 10, 512}, {1, 11, 512}, {2, 12, 512}, {3, 13, 512}};
    kavo::TargetSpec t3{T3, wwnBytes(0x03, 0x58), 0x010600, QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z"),
                        {{0, 1, 512}}};
    t.targets = {t1, t2, t3};

    kavo::AdapterSpec& a1 = t.hosts[0].adapters[0];
    a1.mappings = {{T1, 0, 1, QStringLiteral("/dev/sdc"), {0, 1, 300}}, {T2, 0, 2, QStringLiteral("/dev/sdd"), {0, 1, 2, 3}}};
    a1.statistics[0] = {100, 10.0, false};
    a1.statistics[1] = {0, 0, true};
    a1.statistics[2] = {5, 0, false};
    return t;
}

}  // namespace fixture

}  // namespace santest
