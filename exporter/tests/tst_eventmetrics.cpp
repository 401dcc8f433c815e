// The FC events as metrics: counted per adapter and kind, with the time of the last, bounded in
// series; the source's own counters beside them.
#include "exporter/eventmetrics.h"
#include "expositiontext.h"

#include <QTest>

namespace {

KavoFcEvent Event(std::uint32_t code, std::uint64_t seconds, std::uint8_t last, std::uint32_t host = 0)
{
    KavoFcEvent event{};
    event.eventCode = code;
    event.seconds = seconds;
    event.hostNumber = host;
    if (last != 0)
        event.portWwn = WWN{{0x10, 0x00, 0x00, 0x00, 0xc9, 0x00, 0x00, last}};
    return event;
}

// An FPIN whose ELS payload names one descriptor of this tag.
KavoFcEvent Fpin(std::uint32_t tag, std::uint8_t last)
{
    KavoFcEvent event = Event(KAVO_FC_EVENT_LINK_FPIN, 100, last);
    const std::uint8_t payload[] = {0x16, 0, 0, 0, 0, 0, 0, 36, std::uint8_t(tag >> 24), std::uint8_t(tag >> 16),
                                    std::uint8_t(tag >> 8), std::uint8_t(tag), 0, 0, 0, 28};
    std::copy(std::begin(payload), std::end(payload), event.data);
    event.dataLength = 44;
    return event;
}

QByteArray Series(const char* name, const char* port, int host, const char* event)
{
    return QByteArray(name) + "{port_wwn=\"" + port + "\",host_number=\"" + QByteArray::number(host) + "\",event=\"" + event + "\"}";
}

}  // namespace

class TestEventMetrics : public QObject
{
    Q_OBJECT

private slots:
    void eventsAreCountedPerAdapterAndKind_data();
    void eventsAreCountedPerAdapterAndKind();
    void theSourcesCountersAreShown();
    void seriesBeyondTheLimitAreCountedAsDropped();
};

void TestEventMetrics::eventsAreCountedPerAdapterAndKind_data()
{
    QTest::addColumn<std::vector<KavoFcEvent>>("events");
    QTest::addColumn<QByteArray>("series");
    QTest::addColumn<QByteArray>("count");
    QTest::addColumn<QByteArray>("last");
    const char* a1 = "10:00:00:00:c9:00:00:01";
    QTest::newRow("a flapping link") << std::vector{Event(KAVO_FC_EVENT_LINK_DOWN, 100, 1), Event(KAVO_FC_EVENT_LINK_UP, 101, 1),
                                                    Event(KAVO_FC_EVENT_LINK_DOWN, 160, 1), Event(KAVO_FC_EVENT_LINK_DOWN, 130, 1)}
                                     << Series("", a1, 0, "link_down") << QByteArray("3") << QByteArray("160");
    QTest::newRow("the other kind of the same adapter") << std::vector{Event(KAVO_FC_EVENT_LINK_DOWN, 100, 1), Event(KAVO_FC_EVENT_LINK_UP, 101, 1)}
                                                        << Series("", a1, 0, "link_up") << QByteArray("1") << QByteArray("101");
    QTest::newRow("an adapter not known") << std::vector{Event(KAVO_FC_EVENT_RSCN, 7, 0, 9)} << Series("", "", 9, "rscn")
                                          << QByteArray("1") << QByteArray("7");
    QTest::newRow("an FPIN by its kind") << std::vector{Fpin(0x00020004, 1), Fpin(0x00020001, 1), Fpin(0x00020004, 1)}
                                         << Series("", a1, 0, "fpin_congestion") << QByteArray("2") << QByteArray("100");
    QTest::newRow("a code of a later kernel") << std::vector{Event(0x600, 5, 1)} << Series("", a1, 0, "event_0x0600")
                                              << QByteArray("1") << QByteArray("5");
}

void TestEventMetrics::eventsAreCountedPerAdapterAndKind()
{
    QFETCH(std::vector<KavoFcEvent>, events);
    QFETCH(QByteArray, series);
    QFETCH(QByteArray, count);
    QFETCH(QByteArray, last);
    CEventMetrics metrics;
    metrics.Count(events);
    QByteArray text;
    metrics.Write(text);
    const auto samples = ExpositionSamples(text);
    QCOMPARE(samples.value("velmora_fc_events_total" + series), count);
    QCOMPARE(samples.value("velmora_fc_event_last_timestamp_seconds" + series), last);
}

void TestEventMetrics::theSourcesCountersAreShown()
{
    CEventMetrics metrics;
    KavoEventSourceState state{};
    state.live = 1;
    state.malformed = 4;
    state.dropped = 12;
    metrics.SetSourceState(state);
    QByteArray text;
    metrics.Write(text);
    const auto samples = ExpositionSamples(text);
    QCOMPARE(samples.value("velmora_fc_events_dropped_total{reason=\"malformed\"}"), QByteArray("4"));
    QCOMPARE(samples.value("velmora_fc_events_dropped_total{reason=\"queue_full\"}"), QByteArray("12"));
    QCOMPARE(samples.value("velmora_fc_events_dropped_total{reason=\"series_limit\"}"), QByteArray("0"));
    QCOMPARE(samples.value("velmora_fc_event_source_up"), QByteArray("1"));
    QVERIFY(text.contains("# TYPE velmora_fc_events_total counter\n"));
    QVERIFY(text.contains("# TYPE velmora_fc_event_last_timestamp_seconds gauge\n"));
}

void TestEventMetrics::seriesBeyondTheLimitAreCountedAsDropped()
{
    CEventMetrics metrics;
    std::vector<KavoFcEvent> events;
    for (std::uint32_t code = 0; code < CEventMetrics::kMaxSeries + 10; ++code)
        events.push_back(Event(0x10000 + code, 1, 1));
    metrics.Count(events);
    metrics.Count(std::vector{Event(0x10000, 2, 1)});  // a series it has still counts
    QByteArray text;
    metrics.Write(text);
    const auto samples = ExpositionSamples(text);
    QCOMPARE(samples.value("velmora_fc_events_dropped_total{reason=\"series_limit\"}"), QByteArray("10"));
    QCOMPARE(samples.value(Series("velmora_fc_events_total", "10:00:00:00:c9:00:00:01", 0, "event_0x10000")), QByteArray("2"));
}

QTEST_GUILESS_MAIN(TestEventMetrics)
#include "tst_eventmetrics.moc"
