// The FC events not yet shown: per adapter only what its latest link event says, a port list
// read before a later link event dropped, each link that came up read once, the news counted.
#include "app/eventbacklog.h"

#include <QTest>

namespace {

// Only the last byte differs between ports, so wwn[7] alone tells the adapters of a test apart.
WWN Port(std::uint8_t last)
{
    return WWN{{0x10, 0x00, 0x00, 0x00, 0xc9, 0x00, 0x00, last}};
}

// A last byte of 0 leaves the port WWN all zero, which is how these tests express an event that
// names no adapter.
KavoFcEvent Event(std::uint32_t code, std::uint8_t last)
{
    KavoFcEvent event{};
    event.eventCode = code;
    if (last != 0)
        event.portWwn = Port(last);
    return event;
}

constexpr std::uint32_t kDown = KAVO_FC_EVENT_LINK_DOWN, kUp = KAVO_FC_EVENT_LINK_UP, kOffline = KAVO_FC_EVENT_PORT_OFFLINE,
                        kOnline = KAVO_FC_EVENT_PORT_ONLINE, kRscn = KAVO_FC_EVENT_RSCN, kLip = KAVO_FC_EVENT_LIP;

}  // namespace

class TestEventBacklog : public QObject
{
    Q_OBJECT

private slots:
    void theLatestLinkEventOfEachAdapterStays_data();
    void theLatestLinkEventOfEachAdapterStays();
    void aPortListReadBeforeALaterEventIsDropped();
    void theNewsCountsEveryEventAndKeepsTheRscn();
};

void TestEventBacklog::theLatestLinkEventOfEachAdapterStays_data()
{
    QTest::addColumn<std::vector<KavoFcEvent>>("events");
    QTest::addColumn<std::vector<std::uint32_t>>("latest");  // per adapter 1, 2 (0: no change)
    QTest::addColumn<int>("cameUp");                          // ports to read again
    QTest::newRow("down") << std::vector{Event(kDown, 1)} << std::vector<std::uint32_t>{kDown, 0} << 0;
    QTest::newRow("down then up") << std::vector{Event(kDown, 1), Event(kUp, 1)} << std::vector<std::uint32_t>{kUp, 0} << 1;
    // The port is down again by the end of the batch, so the earlier link up leaves nothing to
    // read.
    QTest::newRow("up then down") << std::vector{Event(kUp, 1), Event(kDown, 1)} << std::vector<std::uint32_t>{kDown, 0} << 0;
    QTest::newRow("two adapters") << std::vector{Event(kUp, 1), Event(kOffline, 2), Event(kOnline, 2)}
                                  << std::vector<std::uint32_t>{kUp, kOnline} << 2;
    // Three link-ups of one port in a single Add give one port to read, not three, and the last
    // event decides what the adapter's change says.
    QTest::newRow("a flap read once") << std::vector{Event(kUp, 1), Event(kDown, 1), Event(kUp, 1), Event(kDown, 1), Event(kUp, 1)}
                                      << std::vector<std::uint32_t>{kUp, 0} << 1;
    QTest::newRow("no link events") << std::vector{Event(kRscn, 1), Event(kLip, 2)} << std::vector<std::uint32_t>{0, 0} << 0;
    QTest::newRow("no adapter known") << std::vector{Event(kDown, 0), Event(kUp, 0)} << std::vector<std::uint32_t>{0, 0} << 0;
}

void TestEventBacklog::theLatestLinkEventOfEachAdapterStays()
{
    QFETCH(std::vector<KavoFcEvent>, events);
    QFETCH(std::vector<std::uint32_t>, latest);
    QFETCH(int, cameUp);
    CEventBacklog backlog;
    QCOMPARE(static_cast<int>(backlog.Add(events).size()), cameUp);
    // Slots start at 0, so an adapter for which no change is taken compares equal to the 0 in the
    // latest column.
    std::vector<std::uint32_t> found(2, 0);
    while (const auto change = backlog.TakeChange()) {
        QVERIFY(change->linkEvent);
        QVERIFY(!change->hasPortList);
        // Port 1 goes to slot 0 and port 2 to slot 1. A row with a higher last byte needs a longer
        // vector here and in its latest column.
        found[change->port.wwn[7] - 1] = change->linkEvent->eventCode;
    }
    QCOMPARE(found, latest);
}

void TestEventBacklog::aPortListReadBeforeALaterEventIsDropped()
{
    CEventBacklog backlog;
    backlog.Add(std::vector{Event(kUp, 1)});
    backlog.AddPortList(Port(1), {1, 2, 3});
    backlog.Add(std::vector{Event(kDown, 1)});  // it no longer says how the port stands
    const auto change = backlog.TakeChange();
    QVERIFY(change);
    QVERIFY(!change->hasPortList);
    QCOMPARE(change->linkEvent->eventCode, kDown);
    // The link down replaced the waiting link up instead of queueing behind it, so one TakeChange
    // call leaves nothing.
    QVERIFY(!backlog.TakeChange());

    // The same steps with no later event: the list stays with its link up and both come out in one
    // change.
    backlog.Add(std::vector{Event(kUp, 1)});
    backlog.AddPortList(Port(1), {4, 5});
    const auto read = backlog.TakeChange();
    QVERIFY(read && read->hasPortList);
    QCOMPARE(read->portList, (std::vector<std::uint8_t>{4, 5}));
}

void TestEventBacklog::theNewsCountsEveryEventAndKeepsTheRscn()
{
    CEventBacklog backlog;
    QVERIFY(!backlog.TakeNews());
    // The count covers events of all three kinds, including the one without an adapter. The latest
    // is simply the last in the batch, while the RSCN is kept apart and survives the two events
    // after it.
    backlog.Add(std::vector{Event(kRscn, 2), Event(kDown, 1), Event(kLip, 0)});
    const auto news = backlog.TakeNews();
    QVERIFY(news);
    QCOMPARE(news->count, 3u);
    QCOMPARE(news->latest.eventCode, kLip);
    QVERIFY(news->rscn);
    QCOMPARE(news->rscn->portWwn.wwn[7], std::uint8_t{2});
    QVERIFY(!backlog.TakeNews());  // told once
    QVERIFY(!backlog.Empty());     // the link down still waits
    // The link down of port 1 is the only change, since the RSCN and the LIP add to the news
    // alone.
    backlog.TakeChange();
    QVERIFY(backlog.Empty());
}

QTEST_GUILESS_MAIN(TestEventBacklog)
#include "tst_eventbacklog.moc"
