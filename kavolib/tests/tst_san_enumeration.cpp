// The simulated SAN's enumeration: local adapters, discovery through them, records, handles,
// adapter types and latency.
#include "santestutil.h"
#include "sim/simulatedsan.h"

#include <QTest>

#include <cstring>

using namespace santest;
using namespace santest::fixture;
using kavo::SimulatedSan;
using kavo::WwnBytes;

using WwnList = std::vector<kavo::WwnBytes>;
Q_DECLARE_METATYPE(kavo::WwnBytes)
Q_DECLARE_METATYPE(WwnList)

namespace {

WwnBytes recordWwn(const WWN& w)
{
    WwnBytes bytes;
    std::memcpy(bytes.data(), w.wwn, 8);
    return bytes;
}

AdapterQuery query(std::uint32_t local, std::uint32_t discovered = 0)
{
    return AdapterQuery{0, local, 3, discovered, 0};
}

// Two fabrics with local adapters on both and on none, hosts before and after the local one:
// "r0" X1 (F2), X2 (F1); local "here" L1 (F1), L2 (F2), L3 (no fabric), L4 (F1);
// unmanaged "r1" Y1 (F1), Y2 (no fabric), Y3 (F2); "r2" Z1 (F2), Z2 (F1).
const WwnBytes X1 = wwnBytes(0x11), X2 = wwnBytes(0x12);
const WwnBytes L1 = wwnBytes(0x21), L2 = wwnBytes(0x22), L3 = wwnBytes(0x23), L4 = wwnBytes(0x24);
const WwnBytes Y1 = wwnBytes(0x31), Y2 = wwnBytes(0x32), Y3 = wwnBytes(0x33);
const WwnBytes Z1 = wwnBytes(0x41), Z2 = wwnBytes(0x42);

kavo::Topology twoFabrics()
{
    kavo::Topology t = topology();
    kavo::HostSpec r0{QStringLiteral("r0"), true, {}, {}, {adapter(X1, F2), adapter(X2, F1)}};
    kavo::HostSpec here{QStringLiteral("here"), true, {}, {},
                        {adapter(L1, F1), adapter(L2, F2), adapter(L3, std::nullopt), adapter(L4, F1)}};
    kavo::HostSpec r1{QStringLiteral("r1"), false, {}, {}, {adapter(Y1, F1), adapter(Y2, std::nullopt), adapter(Y3, F2)}};
    kavo::HostSpec r2{QStringLiteral("r2"), true, {}, {}, {adapter(Z1, F2), adapter(Z2, F1)}};
    t.hosts = {r0, here, r1, r2};
    return t;
}

}  // namespace

class TestSanEnumeration : public QObject
{
    Q_OBJECT

private slots:
    void countsTheLocalHostsAdapters();
    void localRecordDescribesTheAdapter_data();
    void localRecordDescribesTheAdapter();
    void badLocalIndexIsRefused();
    void discoversOtherAdaptersOnTheSameFabricInFileOrder_data();
    void discoversOtherAdaptersOnTheSameFabricInFileOrder();
    void everyLocalAdapterDiscoversItsFabricInFileOrder_data();
    void everyLocalAdapterDiscoversItsFabricInFileOrder();
    void unmanagedRemoteAdapterIsNotDescribed();
    void badDiscoveredIndexIsRefused_data();
    void badDiscoveredIndexIsRefused();
    void handlesAreFreshAndCloseOnce();
    void adapterTypeWritesTheModelText();
    void unknownAdapterTypeWritesNothing();
    void longHostNameIsCutOnACharacterBoundary();
    void noLocalHostMeansNoAdapters();
    void latencyDependsOnTheAdapterAskedAbout_data();
    void latencyDependsOnTheAdapterAskedAbout();
};

void TestSanEnumeration::countsTheLocalHostsAdapters()
{
    SimulatedSan san(topology());
    QCOMPARE(san.numberOfLocalAdapters(), 3u);
}

void TestSanEnumeration::localRecordDescribesTheAdapter_data()
{
    QTest::addColumn<std::uint32_t>("index");
    QTest::addColumn<WwnBytes>("port");
    QTest::addColumn<bool>("hasFabric");
    QTest::addColumn<std::uint32_t>("typeCode");
    QTest::addColumn<std::uint32_t>("discoveredCount");
    QTest::newRow("A1 on F1") << 0u << A1 << true << 1u << 3u;
    QTest::newRow("A2 on F1") << 1u << A2 << true << 2u << 3u;
    QTest::newRow("A3 without fabric") << 2u << A3 << false << 1u << 0u;
}

void TestSanEnumeration::localRecordDescribesTheAdapter()
{
    QFETCH(std::uint32_t, index);
    QFETCH(WwnBytes, port);
    QFETCH(bool, hasFabric);
    QFETCH(std::uint32_t, typeCode);
    QFETCH(std::uint32_t, discoveredCount);

    SimulatedSan san(topology());
    AdapterQuery q = query(index);
    AdapterRecord record;
    std::memset(&record, 0xAA, sizeof record);
    QCOMPARE(san.localAdapterInfo(q, record), KAVO_OK);
    QCOMPARE(recordWwn(record.adapterWwn), port);
    WwnBytes node = port;
    node[0] = 0x20;
    QVERIFY(std::memcmp(record.reserved08, node.data(), 8) == 0);
    QCOMPARE(recordWwn(record.fabricWwn), hasFabric ? F1 : WwnBytes{});
    QCOMPARE(record.typeCode, typeCode);
    QCOMPARE(QByteArray(record.szHostName), QByteArray("here"));
    QCOMPARE(record.szHostName[sizeof record.szHostName - 1], '\0');  // the rest of the field is cleared
    QVERIFY(q.hAdapter != 0);
    QCOMPARE(q.nDiscoveredCount, discoveredCount);
}

void TestSanEnumeration::badLocalIndexIsRefused()
{
    SimulatedSan san(topology());
    AdapterQuery q = query(3);
    AdapterRecord record{};
    QCOMPARE(san.localAdapterInfo(q, record), KAVO_ERR_ILLEGAL_INDEX);
    QCOMPARE(q.hAdapter, 0u);
}

void TestSanEnumeration::discoversOtherAdaptersOnTheSameFabricInFileOrder_data()
{
    QTest::addColumn<std::uint32_t>("local");
    QTest::addColumn<std::uint32_t>("discovered");
    QTest::addColumn<WwnBytes>("port");
    QTest::addColumn<QByteArray>("host");
    // A1 sees A2 (local too), B1; C1 is unmanaged; B2 (F2) and the fabric-less ones never appear.
    QTest::newRow("A1 sees A2") << 0u << 0u << A2 << QByteArray("here");
    QTest::newRow("A1 sees B1") << 0u << 1u << B1 << QByteArray("remote-1");
    QTest::newRow("A2 sees A1, not itself") << 1u << 0u << A1 << QByteArray("here");
    QTest::newRow("A2 sees B1") << 1u << 1u << B1 << QByteArray("remote-1");
}

void TestSanEnumeration::discoversOtherAdaptersOnTheSameFabricInFileOrder()
{
    QFETCH(std::uint32_t, local);
    QFETCH(std::uint32_t, discovered);
    QFETCH(WwnBytes, port);
    QFETCH(QByteArray, host);

    SimulatedSan san(topology());
    AdapterRecord record{};
    QCOMPARE(san.discoveredAdapterInfo(query(local, discovered), record), KAVO_OK);
    QCOMPARE(recordWwn(record.adapterWwn), port);
    QCOMPARE(recordWwn(record.fabricWwn), F1);
    QCOMPARE(QByteArray(record.szHostName), host);
}

void TestSanEnumeration::everyLocalAdapterDiscoversItsFabricInFileOrder_data()
{
    QTest::addColumn<std::uint32_t>("local");
    QTest::addColumn<WwnList>("expected");
    QTest::newRow("L1 on F1") << 0u << WwnList{X2, L4, Y1, Z2};
    QTest::newRow("L2 on F2") << 1u << WwnList{X1, Y3, Z1};
    QTest::newRow("L3 without fabric") << 2u << WwnList{};
    QTest::newRow("L4 on F1, after L1") << 3u << WwnList{X2, L1, Y1, Z2};
}

void TestSanEnumeration::everyLocalAdapterDiscoversItsFabricInFileOrder()
{
    QFETCH(std::uint32_t, local);
    QFETCH(WwnList, expected);
    const auto count = static_cast<std::uint32_t>(expected.size());
    SimulatedSan san(twoFabrics());
    AdapterQuery q = query(local);
    AdapterRecord record{};
    QCOMPARE(san.localAdapterInfo(q, record), KAVO_OK);
    QCOMPARE(q.nDiscoveredCount, count);
    for (std::uint32_t i = 0; i < count; ++i) {
        record = AdapterRecord{};
        const KAVO_STATUS status = san.discoveredAdapterInfo(query(local, i), record);
        const bool unmanaged = expected[i] == Y1 || expected[i] == Y3;
        QCOMPARE(status, unmanaged ? KAVO_ERR_NOT_MANAGED_PORT : KAVO_OK);
        if (!unmanaged)
            QCOMPARE(recordWwn(record.adapterWwn), expected[i]);
    }
    QCOMPARE(san.discoveredAdapterInfo(query(local, count), record), KAVO_ERR_ILLEGAL_INDEX);
}

void TestSanEnumeration::unmanagedRemoteAdapterIsNotDescribed()
{
    SimulatedSan san(topology());
    AdapterRecord record;
    std::memset(&record, 0x5A, sizeof record);
    QCOMPARE(san.discoveredAdapterInfo(query(0, 2), record), KAVO_ERR_NOT_MANAGED_PORT);
    for (std::size_t i = 0; i < sizeof record; ++i)
        QCOMPARE(reinterpret_cast<const std::uint8_t*>(&record)[i], std::uint8_t{0x5A});
}

void TestSanEnumeration::badDiscoveredIndexIsRefused_data()
{
    QTest::addColumn<std::uint32_t>("local");
    QTest::addColumn<std::uint32_t>("discovered");
    QTest::newRow("past A1's three") << 0u << 3u;
    QTest::newRow("A3 discovers none") << 2u << 0u;
    QTest::newRow("no such local adapter") << 7u << 0u;
}

void TestSanEnumeration::badDiscoveredIndexIsRefused()
{
    QFETCH(std::uint32_t, local);
    QFETCH(std::uint32_t, discovered);
    SimulatedSan san(topology());
    AdapterRecord record{};
    QCOMPARE(san.discoveredAdapterInfo(query(local, discovered), record), KAVO_ERR_ILLEGAL_INDEX);
}

void TestSanEnumeration::handlesAreFreshAndCloseOnce()
{
    SimulatedSan san(topology());
    AdapterRecord record{};
    AdapterQuery first = query(0);
    AdapterQuery second = query(0);
    QCOMPARE(san.localAdapterInfo(first, record), KAVO_OK);
    QCOMPARE(san.localAdapterInfo(second, record), KAVO_OK);
    QVERIFY(first.hAdapter != second.hAdapter);
    QCOMPARE(san.closeAdapter(first.hAdapter), KAVO_OK);
    QCOMPARE(san.closeAdapter(first.hAdapter), KAVO_ERR_ARGUMENT);
    QCOMPARE(san.closeAdapter(0), KAVO_ERR_ARGUMENT);
    QCOMPARE(san.closeAdapter(second.hAdapter), KAVO_OK);
}

void TestSanEnumeration::adapterTypeWritesTheModelText()
{
    SimulatedSan san(topology());
    char model[16];
    std::memset(model, 'x', sizeof model);
    QCOMPARE(san.adapterType(2, model), KAVO_OK);
    QCOMPARE(QByteArray(model), QByteArray(kModel2));
    QCOMPARE(model[std::strlen(kModel2) + 1], 'x');  // nothing past the NUL
}

void TestSanEnumeration::unknownAdapterTypeWritesNothing()
{
    SimulatedSan san(topology());
    char model[16];
    std::memset(model, 'x', sizeof model);
    QCOMPARE(san.adapterType(99, model), KAVO_ERR_ARGUMENT);
    QCOMPARE(QByteArray(model, 16), QByteArray(16, 'x'));
}

void TestSanEnumeration::longHostNameIsCutOnACharacterBoundary()
{
    kavo::Topology t = topology();
    // 46 ASCII bytes, then a 2-byte character that would end at byte 48: it cannot fit in 47.
    const QString name = QString(46, QLatin1Char('h')) + QChar(0x00E9);
    t.hosts[0].name = name;
    t.localHost = name;
    SimulatedSan san(t);
    AdapterQuery q = query(0);
    AdapterRecord record{};
    QCOMPARE(san.localAdapterInfo(q, record), KAVO_OK);
    QCOMPARE(QByteArray(record.szHostName), QByteArray(46, 'h'));
}

void TestSanEnumeration::noLocalHostMeansNoAdapters()
{
    kavo::Topology t = topology();
    t.localHost = QStringLiteral("elsewhere");
    SimulatedSan san(t);
    QCOMPARE(san.numberOfLocalAdapters(), 0u);
    AdapterQuery q = query(0);
    AdapterRecord record{};
    QCOMPARE(san.localAdapterInfo(q, record), KAVO_ERR_ILLEGAL_INDEX);
}

void TestSanEnumeration::latencyDependsOnTheAdapterAskedAbout_data()
{
    QTest::addColumn<int>("localMs");
    QTest::addColumn<int>("remoteMs");
    QTest::addColumn<std::uint32_t>("discovered");
    QTest::addColumn<int>("expectedMs");
    QTest::newRow("remote B1 waits the remote latency") << 0 << 300 << 1u << 300;
    QTest::newRow("local A2 waits the local latency") << 300 << 0 << 0u << 300;
}

void TestSanEnumeration::latencyDependsOnTheAdapterAskedAbout()
{
    QFETCH(int, localMs);
    QFETCH(int, remoteMs);
    QFETCH(std::uint32_t, discovered);
    QFETCH(int, expectedMs);
    kavo::Topology t = topology();
    t.localLatencyMs = localMs;
    t.remoteLatencyMs = remoteMs;
    SimulatedSan san(t);
    AdapterRecord record{};
    Stopwatch watch;
    QCOMPARE(san.discoveredAdapterInfo(query(0, discovered), record), KAVO_OK);
    QVERIFY2(watch.elapsedMs() >= expectedMs - 20, qPrintable(QString::number(watch.elapsedMs())));
}

QTEST_GUILESS_MAIN(TestSanEnumeration)
#include "tst_san_enumeration.moc"
