// The simulated SAN's attribute lists, decoded here by hand: layout, sizes, live counters and the
// port state around a reset.
#include "santestutil.h"
#include "sim/simulatedsan.h"

#include <QTest>

#include <cstring>
#include <functional>
#include <memory>

using namespace santest;
using namespace santest::fixture;
using kavo::SimulatedSan;
using kavo::WwnBytes;

Q_DECLARE_METATYPE(kavo::WwnBytes)

namespace {

enum class List { Server, Hba, Port, Statistics };

KAVO_STATUS getList(SimulatedSan& san, List list, const WwnBytes& adapter, const WwnBytes& port, void* buffer,
                    std::uint32_t& size)
{
    switch (list) {
    case List::Server:
        return san.serverAttributes(wwn(adapter), buffer, size);
    case List::Hba:
        return san.hbaAttributes(wwn(adapter), wwn(port), buffer, size);
    case List::Port:
        return san.portAttributes(wwn(adapter), wwn(port), buffer, size);
    case List::Statistics:
        return san.portStatistics(wwn(adapter), wwn(port), buffer, size);
    }
    return -1;
}

std::vector<ListEntry> fetchList(SimulatedSan& san, List list, const WwnBytes& adapter)
{
    std::vector<std::uint8_t> buffer(4096);
    auto size = static_cast<std::uint32_t>(buffer.size());
    if (getList(san, list, adapter, adapter, buffer.data(), size) != KAVO_OK)
        return {};
    return parseList(buffer.data(), size).value_or(std::vector<ListEntry>{});
}

QByteArray bytes(const WwnBytes& w)
{
    return QByteArray(reinterpret_cast<const char*>(w.data()), 8);
}

std::vector<std::uint16_t> tags(const std::vector<ListEntry>& entries)
{
    std::vector<std::uint16_t> result;
    for (const ListEntry& entry : entries)
        result.push_back(entry.tag);
    return result;
}

std::vector<std::uint16_t> tagRange(std::uint16_t first, std::uint16_t last)
{
    std::vector<std::uint16_t> result;
    for (std::uint16_t tag = first; tag <= last; ++tag)
        result.push_back(tag);
    return result;
}

kavo::Topology richTopology()
{
    kavo::Topology t = topology();
    kavo::AdapterSpec& a = t.hosts[0].adapters[0];
    a.serialNumber = QStringLiteral("SN123");
    a.model = QStringLiteral("KV-2000");
    a.attr20B = 0x11223344;
    a.numberOfPorts = 2;
    a.deviceId = 0xF0A5;
    a.ieeeAddress = {0, 0, 0xc9, 1, 2, 3, 0, 0};
    a.bootBios = true;
    a.driverVersion = QStringLiteral("8.2.0.1");
    a.portSymbolicName = QStringLiteral("port zero");
    a.fcId = 0x010200;
    a.portType = 5;
    a.portState = 2;
    a.fc4Types[2] = 0x01;
    a.otherFc4Types[31] = 0x80;
    a.speed = 2;
    a.osDeviceName = QStringLiteral("host3");
    return t;
}

}  // namespace

class TestSanLists : public QObject
{
    Q_OBJECT

private slots:
    void serverListHoldsTheHostsTexts();
    void hbaListHasEveryTagInOrder();
    void portListHasEveryTagInOrder();
    void discoveredPortsDefaultsToTheDiscoveredCount();
    void shortBufferGetsTheNeededSizeAndNothingElse_data();
    void shortBufferGetsTheNeededSizeAndNothingElse();
    void badAdapterIsRefused_data();
    void badAdapterIsRefused();
    void countersGrowWithTime();
    void resetRestartsCountersAndDropsTheLinkForAWhile();
};

void TestSanLists::serverListHoldsTheHostsTexts()
{
    SimulatedSan san(topology());
    const auto entries = fetchList(san, List::Server, B1);
    QCOMPARE(entries.size(), 3u);
    QCOMPARE(entries[0].tag, 0x101);
    QCOMPARE(entries[0].value, text("remote-1"));
    QCOMPARE(entries[1].tag, 0x102);
    QCOMPARE(entries[1].value, text("/fw/r1"));
    QCOMPARE(entries[2].tag, 0x103);
    QCOMPARE(entries[2].value, text("/drv/r1"));
}

void TestSanLists::hbaListHasEveryTagInOrder()
{
    SimulatedSan san(richTopology());
    const auto entries = fetchList(san, List::Hba, A1);
    QCOMPARE(tags(entries), tagRange(0x201, 0x215));
    QCOMPARE(findEntry(entries, 0x201)->value, text("here"));
    QCOMPARE(findEntry(entries, 0x203)->value, text("SN123"));
    QCOMPARE(findEntry(entries, 0x206)->value, bytes(A1).replace(0, 1, "\x20"));
    QCOMPARE(findEntry(entries, 0x20A)->value, text("1.00a1"));
    QCOMPARE(findEntry(entries, 0x20B)->value.size(), 4);
    QCOMPARE(valueLe(findEntry(entries, 0x20B)->value), 0x11223344u);
    QCOMPARE(valueLe(findEntry(entries, 0x20C)->value), 2u);
    QCOMPARE(valueLe(findEntry(entries, 0x20E)->value), 0xF0A5u);
    QCOMPARE(findEntry(entries, 0x20F)->value, QByteArray(4, '\0'));
    QCOMPARE(findEntry(entries, 0x213)->value, QByteArray("\x00\x00\xc9\x01\x02\x03\x00\x00", 8));
    QCOMPARE(findEntry(entries, 0x214)->value.size(), 4);
    QCOMPARE(valueLe(findEntry(entries, 0x214)->value), 1u);
    QCOMPARE(findEntry(entries, 0x215)->value, text("8.2.0.1"));
    QCOMPARE(findEntry(entries, 0x202)->value, text(""));  // an empty text is its NUL alone
}

void TestSanLists::portListHasEveryTagInOrder()
{
    SimulatedSan san(richTopology());
    const auto entries = fetchList(san, List::Port, A1);
    QCOMPARE(tags(entries), tagRange(0x301, 0x30F));
    QCOMPARE(findEntry(entries, 0x302)->value, bytes(A1));
    QCOMPARE(findEntry(entries, 0x303)->value, text("port zero"));
    QCOMPARE(findEntry(entries, 0x304)->value, QByteArray("\x00\x02\x01\x00\x00\x00\x00\x00", 8));
    QCOMPARE(valueLe(findEntry(entries, 0x305)->value), 5u);
    QCOMPARE(valueLe(findEntry(entries, 0x306)->value), 2u);
    QByteArray other(32, '\0');
    other[31] = '\x80';
    QCOMPARE(findEntry(entries, 0x308)->value, other);
    QByteArray fc4(32, '\0');
    fc4[2] = '\x01';
    QCOMPARE(findEntry(entries, 0x309)->value, fc4);
    QCOMPARE(findEntry(entries, 0x30D)->value, text("host3"));
    QCOMPARE(findEntry(entries, 0x30F)->value, bytes(F1));
}

void TestSanLists::discoveredPortsDefaultsToTheDiscoveredCount()
{
    kavo::Topology t = topology();
    t.hosts[0].adapters[1].discoveredPorts = 42;
    SimulatedSan san(t);
    QCOMPARE(valueLe(findEntry(fetchList(san, List::Port, A1), 0x30E)->value), 3u);  // A2, B1, C1
    QCOMPARE(valueLe(findEntry(fetchList(san, List::Port, A2), 0x30E)->value), 42u);
    QCOMPARE(valueLe(findEntry(fetchList(san, List::Port, B1), 0x30E)->value), 3u);  // remote too: A1, A2, C1
    QCOMPARE(valueLe(findEntry(fetchList(san, List::Port, B2), 0x30E)->value), 0u);  // alone on F2
    const auto withoutFabric = fetchList(san, List::Port, A3);
    QCOMPARE(valueLe(findEntry(withoutFabric, 0x30E)->value), 0u);
    QCOMPARE(findEntry(withoutFabric, 0x30F)->value, QByteArray(8, '\0'));
}

void TestSanLists::shortBufferGetsTheNeededSizeAndNothingElse_data()
{
    QTest::addColumn<int>("list");
    QTest::newRow("server") << int(List::Server);
    QTest::newRow("HBA") << int(List::Hba);
    QTest::newRow("port") << int(List::Port);
    QTest::newRow("statistics") << int(List::Statistics);
}

void TestSanLists::shortBufferGetsTheNeededSizeAndNothingElse()
{
    QFETCH(int, list);
    SimulatedSan san(richTopology());
    const auto which = static_cast<List>(list);

    std::uint32_t needed = 0;
    QCOMPARE(getList(san, which, A1, A1, nullptr, needed), KAVO_ERR_MORE_DATA);
    QVERIFY(needed > 4);

    std::vector<std::uint8_t> buffer(needed, 0xEE);
    std::uint32_t size = needed - 1;
    QCOMPARE(getList(san, which, A1, A1, buffer.data(), size), KAVO_ERR_MORE_DATA);
    QCOMPARE(size, needed);
    QVERIFY(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0xEE; }));

    size = needed;
    QCOMPARE(getList(san, which, A1, A1, buffer.data(), size), KAVO_OK);
    QCOMPARE(size, needed);
    QVERIFY(parseList(buffer.data(), size).has_value());
}

void TestSanLists::badAdapterIsRefused_data()
{
    QTest::addColumn<int>("list");
    QTest::addColumn<WwnBytes>("adapter");
    QTest::addColumn<WwnBytes>("port");
    QTest::addColumn<int>("status");
    const WwnBytes unknown = wwnBytes(0x77);
    QTest::newRow("server: unknown") << int(List::Server) << unknown << unknown << int(KAVO_ERR_ILLEGAL_WWN);
    QTest::newRow("server: unmanaged") << int(List::Server) << C1 << C1 << int(KAVO_ERR_NOT_MANAGED_PORT);
    QTest::newRow("HBA: unknown") << int(List::Hba) << unknown << unknown << int(KAVO_ERR_ILLEGAL_WWN);
    QTest::newRow("HBA: two adapters") << int(List::Hba) << A1 << A2 << int(KAVO_ERR_ILLEGAL_WWN);
    QTest::newRow("HBA: unmanaged") << int(List::Hba) << C1 << C1 << int(KAVO_ERR_NOT_MANAGED_PORT);
    QTest::newRow("port: two adapters") << int(List::Port) << B1 << A1 << int(KAVO_ERR_ILLEGAL_WWN);
    QTest::newRow("port: unmanaged") << int(List::Port) << C1 << C1 << int(KAVO_ERR_NOT_MANAGED_PORT);
    QTest::newRow("statistics: unknown port") << int(List::Statistics) << A1 << unknown << int(KAVO_ERR_ILLEGAL_WWN);
    QTest::newRow("statistics: unmanaged") << int(List::Statistics) << C1 << C1 << int(KAVO_ERR_NOT_MANAGED_PORT);
}

void TestSanLists::badAdapterIsRefused()
{
    QFETCH(int, list);
    QFETCH(WwnBytes, adapter);
    QFETCH(WwnBytes, port);
    QFETCH(int, status);
    SimulatedSan san(topology());
    std::vector<std::uint8_t> buffer(4096, 0xEE);
    auto size = static_cast<std::uint32_t>(buffer.size());
    QCOMPARE(getList(san, static_cast<List>(list), adapter, port, buffer.data(), size), status);
    QCOMPARE(buffer[0], 0xEE);
}

void TestSanLists::countersGrowWithTime()
{
    auto clock = std::make_shared<kavo::ManualSimClock>();
    SimulatedSan san(topology(), clock);
    auto entries = fetchList(san, List::Statistics, A1);
    QCOMPARE(tags(entries), tagRange(0x401, 0x415));
    QCOMPARE(findEntry(entries, 0x401)->value.size(), 8);
    QCOMPARE(valueLe(findEntry(entries, 0x401)->value), 100u);
    QCOMPARE(valueLe(findEntry(entries, 0x402)->value), ~0ull);
    QCOMPARE(valueLe(findEntry(entries, 0x403)->value), 5u);

    clock->advance(1550);  // 10 per second: 15.5, floored
    entries = fetchList(san, List::Statistics, A1);
    QCOMPARE(valueLe(findEntry(entries, 0x401)->value), 115u);
    QCOMPARE(valueLe(findEntry(entries, 0x402)->value), ~0ull);
    QCOMPARE(valueLe(findEntry(entries, 0x403)->value), 5u);
    QCOMPARE(valueLe(findEntry(entries, 0x415)->value), 0u);
}

void TestSanLists::resetRestartsCountersAndDropsTheLinkForAWhile()
{
    auto clock = std::make_shared<kavo::ManualSimClock>();
    SimulatedSan san(topology(), clock);
    clock->advance(10000);
    QCOMPARE(san.resetHba(wwn(A1), wwn(A1)), KAVO_OK);

    auto portState = [&] { return valueLe(findEntry(fetchList(san, List::Port, A1), 0x306)->value); };
    auto counter = [&](std::uint16_t tag) { return valueLe(findEntry(fetchList(san, List::Statistics, A1), tag)->value); };
    QCOMPARE(portState(), 6u);
    QCOMPARE(counter(0x401), 0u);  // restarted from 0, not from its start of 100
    QCOMPARE(counter(0x403), 0u);
    QCOMPARE(counter(0x402), ~0ull);

    clock->advance(2999);
    QCOMPARE(portState(), 6u);
    QCOMPARE(counter(0x401), 29u);
    clock->advance(1);
    QCOMPARE(portState(), 2u);
    // Other adapters are untouched.
    QCOMPARE(valueLe(findEntry(fetchList(san, List::Port, A2), 0x306)->value), 2u);
}

QTEST_GUILESS_MAIN(TestSanLists)
#include "tst_san_lists.moc"
