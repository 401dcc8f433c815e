// The simulated SAN's fabric notification counters and path states, from a topology file: what
// the file gives, what it refuses, and the two changes of state a path allows.
#include "santestutil.h"
#include "sim/simulatedsan.h"
#include "sim/topologyloader.h"

#include <QtTest>

using namespace santest;

namespace {

const char* const kSan = R"({
  "localHost": "h1",
  "adapterTypes": { "0x2160": "KV-2160" },
  "hosts": [{ "name": "h1", "adapters": [{
      "portWwn": "10:00:00:00:c9:00:00:a1", "nodeWwn": "20:00:00:00:c9:00:00:a1", "typeCode": "0x2160",
      "fpin": { "cn": 7, "cnCreditStall": { "start": 2, "rate": 0.5 }, "cnSignalAlarm": "18446744073709551615",
                "liInvalidCrc": "unsupported" },
      "mappings": [
        { "target": "50:00:00:00:c9:00:00:01", "luns": [0], "pathState": "marginal",
          "fpin": { "li": 4, "liInvalidCrc": 4 } },
        { "target": "50:00:00:00:c9:00:00:02", "luns": [0] },
        { "target": "50:00:00:00:c9:00:00:03", "luns": [0], "pathState": "blocked" }
      ] }, {
      "portWwn": "10:00:00:00:c9:00:00:a2", "nodeWwn": "20:00:00:00:c9:00:00:a2", "typeCode": "0x2160" }] }],
  "targets": [
    { "portWwn": "50:00:00:00:c9:00:00:01", "nodeWwn": "58:00:00:00:c9:00:00:01", "luns": [{ "lun": 0, "blocks": 8 }] },
    { "portWwn": "50:00:00:00:c9:00:00:02", "nodeWwn": "58:00:00:00:c9:00:00:02", "luns": [{ "lun": 0, "blocks": 8 }] },
    { "portWwn": "50:00:00:00:c9:00:00:03", "nodeWwn": "58:00:00:00:c9:00:00:03", "luns": [{ "lun": 0, "blocks": 8 }] }
  ] })";

const WWN kA1 = wwn(wwnBytes(0xA1)), kA2 = wwn(wwnBytes(0xA2));
const WWN kMarginal = wwn(wwnBytes(0x01, 0x50)), kOnline = wwn(wwnBytes(0x02, 0x50)), kBlocked = wwn(wwnBytes(0x03, 0x50));

kavo::Topology load(const QByteArray& json)
{
    kavo::LoadResult result = kavo::loadTopology(json, QStringLiteral("san"), QStringLiteral("h1"));
    if (!result.topology)
        qFatal("%s", qPrintable(result.error));
    return std::move(*result.topology);
}

// The call is made first: it sets the size the list is read with.
template <typename Call>
std::vector<ListEntry> entries(Call call)
{
    std::vector<std::uint8_t> buffer(KAVO_FPIN_LIST_SIZE, 0);
    auto size = static_cast<std::uint32_t>(buffer.size());
    if (call(buffer.data(), size) != KAVO_OK)
        return {};
    return parseList(buffer.data(), size).value_or(std::vector<ListEntry>{});
}

}  // namespace

class TestSanPaths : public QObject
{
    Q_OBJECT

private slots:
    void adapterCounters();
    void remotePortCounters();
    void pathStates();
    void stateChanges_data();
    void stateChanges();
    void refusedFiles_data();
    void refusedFiles();
};

void TestSanPaths::adapterCounters()
{
    auto clock = std::make_shared<kavo::ManualSimClock>();
    kavo::SimulatedSan san(load(kSan), clock);
    clock->advance(10000);
    auto adapterList = [&](void* buffer, std::uint32_t& size) { return san.fpinStatistics(kA1, kA1, buffer, size); };
    const auto list = entries(adapterList);
    QCOMPARE(list.size(), std::size_t{3});  // the unsupported one is not kept
    QCOMPARE(valueLe(findEntry(list, KAVO_FPIN_CN)->value), std::uint64_t{7});
    QCOMPARE(valueLe(findEntry(list, KAVO_FPIN_CN_CREDIT_STALL)->value), std::uint64_t{2 + 5});
    QCOMPARE(valueLe(findEntry(list, KAVO_CN_SIGNAL_ALARM)->value), ~std::uint64_t{0});
    QVERIFY(!findEntry(list, KAVO_FPIN_LI_INVALID_CRC));

    // A reset clears the port statistics, not the notifications.
    QCOMPARE(san.resetHba(kA1, kA1), KAVO_OK);
    const auto after = entries(adapterList);
    QCOMPARE(valueLe(findEntry(after, KAVO_FPIN_CN)->value), std::uint64_t{7});

    // A port whose file gives none keeps none: an empty list, not zeros.
    std::vector<std::uint8_t> buffer(KAVO_FPIN_LIST_SIZE, 0xEE);
    auto size = static_cast<std::uint32_t>(buffer.size());
    QCOMPARE(san.fpinStatistics(kA2, kA2, buffer.data(), size), KAVO_OK);
    QCOMPARE(size, std::uint32_t{4});
    QCOMPARE(readLe(buffer.data(), 4), std::uint64_t{0});
    size = 3;
    QCOMPARE(san.fpinStatistics(kA1, kA1, buffer.data(), size), KAVO_ERR_MORE_DATA);
}

void TestSanPaths::remotePortCounters()
{
    kavo::SimulatedSan san(load(kSan), std::make_shared<kavo::ManualSimClock>());
    const auto list = entries(
        [&](void* buffer, std::uint32_t& size) { return san.remotePortFpinStatistics(kA1, kA1, kMarginal, buffer, size); });
    QCOMPARE(list.size(), std::size_t{2});
    QCOMPARE(valueLe(findEntry(list, KAVO_FPIN_LI)->value), std::uint64_t{4});
    std::vector<std::uint8_t> buffer(KAVO_FPIN_LIST_SIZE, 0);
    auto size = static_cast<std::uint32_t>(buffer.size());
    QCOMPARE(san.remotePortFpinStatistics(kA1, kA1, kOnline, buffer.data(), size), KAVO_OK);
    QCOMPARE(size, std::uint32_t{4});
    size = KAVO_FPIN_LIST_SIZE;
    QCOMPARE(san.remotePortFpinStatistics(kA2, kA2, kOnline, buffer.data(), size), KAVO_ERR_ILLEGAL_WWN);
}

void TestSanPaths::pathStates()
{
    kavo::SimulatedSan san(load(kSan), std::make_shared<kavo::ManualSimClock>());
    std::uint32_t state = 0;
    QCOMPARE(san.targetPathState(kA1, kA1, kMarginal, state), KAVO_OK);
    QCOMPARE(state, std::uint32_t{KAVO_PATH_STATE_MARGINAL});
    QCOMPARE(san.targetPathState(kA1, kA1, kOnline, state), KAVO_OK);
    QCOMPARE(state, std::uint32_t{KAVO_PATH_STATE_ONLINE});
    QCOMPARE(san.targetPathState(kA1, kA1, kBlocked, state), KAVO_OK);
    QCOMPARE(state, std::uint32_t{KAVO_PATH_STATE_BLOCKED});
    // The target is not reached through the second adapter, and two WWNs must name one port.
    QCOMPARE(san.targetPathState(kA2, kA2, kOnline, state), KAVO_ERR_ILLEGAL_WWN);
    QCOMPARE(san.targetPathState(kA1, kA2, kOnline, state), KAVO_ERR_ILLEGAL_WWN);
}

void TestSanPaths::stateChanges_data()
{
    QTest::addColumn<int>("path");  // 0 marginal, 1 online, 2 blocked
    QTest::addColumn<int>("wanted");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("after");
    QTest::newRow("online to marginal") << 1 << int(KAVO_PATH_STATE_MARGINAL) << int(KAVO_OK) << int(KAVO_PATH_STATE_MARGINAL);
    QTest::newRow("marginal to online") << 0 << int(KAVO_PATH_STATE_ONLINE) << int(KAVO_OK) << int(KAVO_PATH_STATE_ONLINE);
    QTest::newRow("marginal again") << 0 << int(KAVO_PATH_STATE_MARGINAL) << int(KAVO_ERR_NOT_SUPPORTED)
                                    << int(KAVO_PATH_STATE_MARGINAL);
    QTest::newRow("online again") << 1 << int(KAVO_PATH_STATE_ONLINE) << int(KAVO_ERR_NOT_SUPPORTED)
                                  << int(KAVO_PATH_STATE_ONLINE);
    QTest::newRow("blocked to online") << 2 << int(KAVO_PATH_STATE_ONLINE) << int(KAVO_ERR_NOT_SUPPORTED)
                                       << int(KAVO_PATH_STATE_BLOCKED);
    QTest::newRow("blocked to marginal") << 2 << int(KAVO_PATH_STATE_MARGINAL) << int(KAVO_ERR_NOT_SUPPORTED)
                                         << int(KAVO_PATH_STATE_BLOCKED);
}

void TestSanPaths::stateChanges()
{
    QFETCH(int, path);
    QFETCH(int, wanted);
    QFETCH(int, status);
    QFETCH(int, after);
    const WWN targets[] = {kMarginal, kOnline, kBlocked};
    kavo::SimulatedSan san(load(kSan), std::make_shared<kavo::ManualSimClock>());
    QCOMPARE(int(san.setTargetPathState(kA1, kA1, targets[path], std::uint32_t(wanted))), status);
    std::uint32_t state = 0;
    QCOMPARE(san.targetPathState(kA1, kA1, targets[path], state), KAVO_OK);
    QCOMPARE(int(state), after);
}

void TestSanPaths::refusedFiles_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown state") << R"("pathState": "marginal")" << R"("pathState": "sleepy")" << "expected a path state";
    QTest::newRow("state in capitals") << R"("pathState": "marginal")" << R"("pathState": "Marginal")" << "found \"Marginal\"";
    QTest::newRow("state as a number") << R"("pathState": "marginal")" << R"("pathState": 6)" << "expected a path state";
    QTest::newRow("a remote port has no signals") << R"("li": 4,)" << R"("cnSignalWarning": 4,)" << "cnSignalWarning";
    QTest::newRow("unknown counter") << R"("cn": 7,)" << R"("congestion": 7,)" << "congestion";
    QTest::newRow("negative counter") << R"("cn": 7,)" << R"("cn": -7,)" << "cn";
}

void TestSanPaths::refusedFiles()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, message);
    QString json = QString::fromUtf8(kSan);
    QVERIFY(json.contains(from));
    json.replace(json.indexOf(from), from.size(), to);
    const kavo::LoadResult result = kavo::loadTopology(json.toUtf8(), QStringLiteral("san"), QStringLiteral("h1"));
    QVERIFY(!result.topology);
    QVERIFY2(result.error.contains(message), qPrintable(result.error));
}

QTEST_GUILESS_MAIN(TestSanPaths)
#include "tst_san_paths.moc"
