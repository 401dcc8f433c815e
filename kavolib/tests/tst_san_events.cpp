// The simulated SAN's FC events: the topology's events section as the loader reads and refuses
// it, the events as Kavo_ReadEvents would give them when the SAN's clock passes their time, and
// the port state they leave behind.
#include "santestutil.h"
#include "sim/simulatedsan.h"
#include "sim/topologyloader.h"

#include <QElapsedTimer>
#include <QTest>

#include <cstring>
#include <thread>

using namespace kavo;

namespace {

// LAB1 (local) with two adapters, FAR with one.
QByteArray sanWith(const QByteArray& events)
{
    return R"({"localHost": "LAB1", "adapterTypes": {"1": "KV-2160"},
  "hosts": [{"name": "LAB1", "adapters": [
      {"portWwn": "10:00:00:00:c9:00:00:a1", "nodeWwn": "20:00:00:00:c9:00:00:a1", "typeCode": 1},
      {"portWwn": "10:00:00:00:c9:00:00:a2", "nodeWwn": "20:00:00:00:c9:00:00:a2", "typeCode": 1}]},
    {"name": "FAR", "adapters": [
      {"portWwn": "10:00:00:00:c9:00:00:b1", "nodeWwn": "20:00:00:00:c9:00:00:b1", "typeCode": 1}]}],
  "events": )" + events + "}";
}

Topology load(const QByteArray& events)
{
    LoadResult result = loadTopology(sanWith(events), QStringLiteral("t.json"), QStringLiteral("LAB1"));
    if (!result.topology)
        qFatal("%s", qPrintable(result.error));
    return std::move(*result.topology);
}

std::vector<KavoFcEvent> readNow(SimulatedSan& san, std::uint32_t timeoutMs = 0)
{
    std::vector<KavoFcEvent> events(64);
    std::uint32_t count = 0;
    if (san.readEvents(events, count, timeoutMs) != KAVO_OK)
        return {};
    events.resize(count);
    return events;
}

std::uint32_t portState(SimulatedSan& san, const WwnBytes& port)
{
    std::vector<std::uint8_t> buffer(1000);
    std::uint32_t size = static_cast<std::uint32_t>(buffer.size());
    const WWN w = santest::wwn(port);
    if (san.portAttributes(w, w, buffer.data(), size) != KAVO_OK)
        return 0;
    const auto entries = santest::parseList(buffer.data(), size);
    const santest::ListEntry* state = entries ? santest::findEntry(*entries, KAVO_PORT_STATE) : nullptr;
    return state ? static_cast<std::uint32_t>(santest::valueLe(state->value)) : 0;
}

const WwnBytes kA1 = santest::wwnBytes(0xa1), kA2 = santest::wwnBytes(0xa2);

}  // namespace

class TestSanEvents : public QObject
{
    Q_OBJECT

private slots:
    void eventsComeWhenTheirTimeHas();
    void aFlapIsItsLinkDownsAndUps();
    void theLinkEventsSetThePortState_data();
    void theLinkEventsSetThePortState();
    void anFpinCarriesItsDescriptor_data();
    void anFpinCarriesItsDescriptor();
    void aWaitingReadEndsWithTheEvent();
    void theLibrarysExitEndsAWaitingRead();
    void badEventsAreRefused_data();
    void badEventsAreRefused();
};

void TestSanEvents::eventsComeWhenTheirTimeHas()
{
    auto clock = std::make_shared<ManualSimClock>();
    SimulatedSan san(load(R"([
        {"afterMs": 500, "adapter": "10:00:00:00:c9:00:00:a2", "event": "rscn", "data": 66048},
        {"afterMs": 100, "adapter": "10:00:00:00:c9:00:00:a1", "event": "link_down"},
        {"afterMs": 500, "host": 9, "event": "lip"}])"),
                     clock);
    QVERIFY(readNow(san).empty());
    clock->advance(100);
    std::vector<KavoFcEvent> events = readNow(san);
    QCOMPARE(events.size(), std::size_t{1});
    QCOMPARE(events[0].eventCode, std::uint32_t{KAVO_FC_EVENT_LINK_DOWN});
    QCOMPARE(events[0].hostNumber, 0u);
    QVERIFY(std::memcmp(events[0].portWwn.wwn, kA1.data(), 8) == 0);
    QVERIFY(readNow(san).empty());  // taken once
    clock->advance(400);
    events = readNow(san);
    QCOMPARE(events.size(), std::size_t{2});
    QCOMPARE(events[0].eventCode, std::uint32_t{KAVO_FC_EVENT_RSCN});  // same time: in file order
    QCOMPARE(events[0].hostNumber, 1u);
    QCOMPARE(events[0].eventData, 66048u);
    QCOMPARE(events[1].hostNumber, 9u);
    const std::uint8_t zeros[8] = {};
    QVERIFY(std::memcmp(events[1].portWwn.wwn, zeros, 8) == 0);
    QCOMPARE(events[1].seconds - events[0].seconds, 0u);
    KavoEventSourceState state{};
    QCOMPARE(san.eventSourceState(state), KAVO_OK);
    QCOMPARE(state.received, 3u);
    QCOMPARE(state.live, 1u);
}

void TestSanEvents::aFlapIsItsLinkDownsAndUps()
{
    auto clock = std::make_shared<ManualSimClock>();
    SimulatedSan san(load(R"([{"afterMs": 1000, "adapter": "10:00:00:00:c9:00:00:a2", "event": "flap",
                                "periodMs": 200, "count": 3}])"),
                     clock);
    clock->advance(1000 + 2 * 200 + 100);  // the third period's link up is due
    const std::vector<KavoFcEvent> events = readNow(san);
    QCOMPARE(events.size(), std::size_t{6});
    for (std::size_t i = 0; i < events.size(); ++i)
        QCOMPARE(events[i].eventCode, i % 2 == 0 ? std::uint32_t{KAVO_FC_EVENT_LINK_DOWN} : std::uint32_t{KAVO_FC_EVENT_LINK_UP});
}

void TestSanEvents::theLinkEventsSetThePortState_data()
{
    QTest::addColumn<QByteArray>("event");
    QTest::addColumn<std::uint32_t>("state");
    QTest::newRow("link down") << QByteArray("link_down") << std::uint32_t{KAVO_PORT_STATE_LINK_DOWN};
    QTest::newRow("port offline") << QByteArray("port_offline") << std::uint32_t{KAVO_PORT_STATE_USER_OFFLINE};
    QTest::newRow("an RSCN leaves it") << QByteArray("rscn") << std::uint32_t{KAVO_PORT_STATE_OPERATIONAL};
}

void TestSanEvents::theLinkEventsSetThePortState()
{
    QFETCH(QByteArray, event);
    QFETCH(std::uint32_t, state);
    auto clock = std::make_shared<ManualSimClock>();
    SimulatedSan san(load(R"([{"afterMs": 100, "adapter": "10:00:00:00:c9:00:00:a1", "event": ")" + event + R"("},
                              {"afterMs": 300, "adapter": "10:00:00:00:c9:00:00:a1", "event": "link_up"}])"),
                     clock);
    QCOMPARE(portState(san, kA1), std::uint32_t{KAVO_PORT_STATE_OPERATIONAL});
    clock->advance(100);
    // Whether or not anyone reads the events: the port is as they say.
    QCOMPARE(portState(san, kA1), state);
    QCOMPARE(portState(san, kA2), std::uint32_t{KAVO_PORT_STATE_OPERATIONAL});
    clock->advance(200);
    QCOMPARE(portState(san, kA1), std::uint32_t{KAVO_PORT_STATE_OPERATIONAL});
}

void TestSanEvents::anFpinCarriesItsDescriptor_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<std::uint32_t>("tag");
    QTest::newRow("link integrity") << QByteArray("link_integrity") << 0x00020001u;
    QTest::newRow("delivery") << QByteArray("delivery") << 0x00020002u;
    QTest::newRow("peer congestion") << QByteArray("peer_congestion") << 0x00020003u;
    QTest::newRow("congestion") << QByteArray("congestion") << 0x00020004u;
}

void TestSanEvents::anFpinCarriesItsDescriptor()
{
    QFETCH(QByteArray, kind);
    QFETCH(std::uint32_t, tag);
    auto clock = std::make_shared<ManualSimClock>();
    SimulatedSan san(load(R"([{"afterMs": 0, "adapter": "10:00:00:00:c9:00:00:a2", "event": "fpin", "fpin": ")" + kind + R"("}])"),
                     clock);
    const std::vector<KavoFcEvent> events = readNow(san);
    QCOMPARE(events.size(), std::size_t{1});
    const KavoFcEvent& e = events[0];
    QCOMPARE(e.eventCode, std::uint32_t{KAVO_FC_EVENT_LINK_FPIN});
    // The ELS payload: FPIN (0x16), the descriptors' length, then the descriptor's tag and length,
    // big-endian, and the detecting port.
    QVERIFY(e.dataLength >= 16);
    QCOMPARE(e.data[0], std::uint8_t{0x16});
    const auto be32 = [&e](std::size_t at) {
        return std::uint32_t{e.data[at]} << 24 | std::uint32_t{e.data[at + 1]} << 16 | std::uint32_t{e.data[at + 2]} << 8 | e.data[at + 3];
    };
    QCOMPARE(be32(4), e.dataLength - 8);
    QCOMPARE(be32(8), tag);
    QCOMPARE(be32(12), e.dataLength - 16);
    QVERIFY(std::memcmp(e.data + 16, kA2.data(), 8) == 0);
}

void TestSanEvents::aWaitingReadEndsWithTheEvent()
{
    SimulatedSan san(load(R"([{"afterMs": 200, "adapter": "10:00:00:00:c9:00:00:a1", "event": "link_down"}])"));
    QElapsedTimer waited;
    waited.start();
    const std::vector<KavoFcEvent> events = readNow(san, 60000);
    QCOMPARE(events.size(), std::size_t{1});
    QVERIFY2(waited.elapsed() >= 150 && waited.elapsed() < 30000, qPrintable(QString::number(waited.elapsed())));
}

void TestSanEvents::theLibrarysExitEndsAWaitingRead()
{
    SimulatedSan san(load("[]"));
    std::thread exit([&san] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        san.releaseWaiters();
    });
    std::vector<KavoFcEvent> events(4);
    std::uint32_t count = 0;
    QElapsedTimer waited;
    waited.start();
    QCOMPARE(san.readEvents(events, count, 60000), KAVO_STATUS{KAVO_ERR_LINK_UNAVAILABLE});
    exit.join();
    QVERIFY(waited.elapsed() < 30000);
}

void TestSanEvents::badEventsAreRefused_data()
{
    QTest::addColumn<QByteArray>("events");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown event") << QByteArray(R"([{"afterMs": 0, "host": 0, "event": "linkdown"}])")
                                   << QStringLiteral("events[0].event: unknown event \"linkdown\"");
    QTest::newRow("another host's adapter") << QByteArray(R"([{"afterMs": 0, "adapter": "10:00:00:00:c9:00:00:b1", "event": "lip"}])")
                                            << QStringLiteral("is an adapter of host FAR: only the local host's adapters post events");
    QTest::newRow("no such adapter") << QByteArray(R"([{"afterMs": 0, "adapter": "10:00:00:00:c9:00:00:c1", "event": "lip"}])")
                                     << QStringLiteral("unknown adapter 10:00:00:00:c9:00:00:c1");
    QTest::newRow("adapter and host") << QByteArray(R"([{"afterMs": 0, "host": 0, "adapter": "10:00:00:00:c9:00:00:a1", "event": "lip"}])")
                                      << QStringLiteral("needs either an adapter");
    QTest::newRow("neither") << QByteArray(R"([{"afterMs": 0, "event": "lip"}])") << QStringLiteral("needs either an adapter");
    QTest::newRow("an FPIN without its kind") << QByteArray(R"([{"afterMs": 0, "host": 0, "event": "fpin"}])")
                                              << QStringLiteral("events[0].fpin: missing");
    QTest::newRow("an unknown FPIN kind") << QByteArray(R"([{"afterMs": 0, "host": 0, "event": "fpin", "fpin": "noise"}])")
                                          << QStringLiteral("unknown FPIN kind \"noise\"");
    QTest::newRow("a kind on a link down") << QByteArray(R"([{"afterMs": 0, "host": 0, "event": "link_down", "fpin": "delivery"}])")
                                           << QStringLiteral("only fpin and fpin_ack events have an FPIN kind");
    QTest::newRow("a flap without a period") << QByteArray(R"([{"afterMs": 0, "host": 0, "event": "flap", "count": 2}])")
                                             << QStringLiteral("events[0].periodMs: missing");
    QTest::newRow("a period on an RSCN") << QByteArray(R"([{"afterMs": 0, "host": 0, "event": "rscn", "periodMs": 10}])")
                                         << QStringLiteral("only a flap has a period and a count");
    QTest::newRow("too many") << QByteArray(R"([{"afterMs": 0, "host": 0, "event": "flap", "periodMs": 2, "count": 10000},
                                               {"afterMs": 0, "host": 0, "event": "flap", "periodMs": 2, "count": 10000},
                                               {"afterMs": 0, "host": 0, "event": "flap", "periodMs": 2, "count": 10000},
                                               {"afterMs": 0, "host": 0, "event": "flap", "periodMs": 2, "count": 10000},
                                               {"afterMs": 0, "host": 0, "event": "flap", "periodMs": 2, "count": 10000},
                                               {"afterMs": 0, "host": 0, "event": "lip"}])")
                              << QStringLiteral("more than 100000 events");
    QTest::newRow("a host number beyond 16 bits") << QByteArray(R"([{"afterMs": 0, "host": 65536, "event": "lip"}])")
                                                  << QStringLiteral("events[0].host: out of range");
    QTest::newRow("after a week") << QByteArray(R"([{"afterMs": 604800001, "host": 0, "event": "lip"}])")
                                  << QStringLiteral("events[0].afterMs: out of range");
    QTest::newRow("a misspelt key") << QByteArray(R"([{"afterMS": 0, "host": 0, "event": "lip"}])") << QStringLiteral("afterMS");
}

void TestSanEvents::badEventsAreRefused()
{
    QFETCH(QByteArray, events);
    QFETCH(QString, message);
    const LoadResult result = loadTopology(sanWith(events), QStringLiteral("t.json"), QStringLiteral("LAB1"));
    QVERIFY(!result.topology);
    QVERIFY2(result.error.contains(message), qPrintable(result.error));
}

QTEST_GUILESS_MAIN(TestSanEvents)
#include "tst_san_events.moc"
