// The fabric notification and path state metrics after a real pass: the real management library
// serving a test SAN with counters and a Marginal path, the tree the window uses.
#include "expositiontext.h"
#include "exporter/fpinmetrics.h"
#include "exporter/sanrefresher.h"
#include "model/elementtreemodel.h"
#include "platform/clock.h"
#include "sanfixture.h"

#include <QTest>

using namespace san;

namespace {

const QString kFabric = QStringLiteral("10:00:00:05:1e:aa:00:01");
const QString kSlow = QStringLiteral("50:0a:09:81:00:00:00:01"), kFine = QStringLiteral("50:0a:09:81:00:00:00:02");

QJsonObject Target(const QString& wwn)
{
    return {{QStringLiteral("portWwn"), wwn},
            {QStringLiteral("nodeWwn"), QString(wwn).replace(0, 5, QStringLiteral("58:0a"))},
            {QStringLiteral("luns"), QJsonArray{QJsonObject{{QStringLiteral("lun"), 0}, {QStringLiteral("blocks"), 64}}}}};
}

QJsonObject Mapping(const QString& target, QJsonObject extra = {})
{
    extra.insert(QStringLiteral("target"), target);
    extra.insert(QStringLiteral("luns"), QJsonArray{0});
    return extra;
}

// alpha (local): port 1 sees the slow target through a Marginal path with congestion, the fine
// one Online; port 2 keeps no counters. beta (another host) has a Marginal path of its own.
QJsonObject TestSan()
{
    const QJsonObject adapterFpin{{QStringLiteral("cn"), 40},
                                  {QStringLiteral("cnCreditStall"), 38},
                                  {QStringLiteral("cnSignalAlarm"), QStringLiteral("18446744073709551615")},
                                  {QStringLiteral("liInvalidCrc"), QStringLiteral("unsupported")}};
    const QJsonObject slowPath{{QStringLiteral("pathState"), QStringLiteral("marginal")},
                               {QStringLiteral("fpin"), QJsonObject{{QStringLiteral("cn"), 40}, {QStringLiteral("cnCreditStall"), 38}}}};
    QJsonObject topology = Topology(
        QStringLiteral("alpha"),
        {Host(QStringLiteral("alpha"),
              {Adapter(Wwn(0x10, 1), kFabric,
                       {{QStringLiteral("fpin"), adapterFpin},
                        {QStringLiteral("mappings"), QJsonArray{Mapping(kSlow, slowPath), Mapping(kFine)}}}),
               Adapter(Wwn(0x10, 2), kFabric, {{QStringLiteral("mappings"), QJsonArray{Mapping(kFine)}}})}),
         Host(QStringLiteral("beta"),
              {Adapter(Wwn(0x10, 3), kFabric,
                       {{QStringLiteral("mappings"),
                         QJsonArray{Mapping(kSlow, {{QStringLiteral("pathState"), QStringLiteral("marginal")}})}}})})});
    topology.insert(QStringLiteral("targets"), QJsonArray{Target(kSlow), Target(kFine)});
    return topology;
}

QString Port(int n)
{
    return QStringLiteral("10:00:00:00:c9:00:00:0%1").arg(n);
}

QByteArray Key(const QString& text)
{
    return text.toUtf8();
}

}  // namespace

class TestFpinMetrics : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { platform::setClockSource(&m_clock); }
    void cleanupTestCase() { platform::setClockSource(nullptr); }
    void countersAndPathStates();

private:
    platform::ManualClock m_clock;
};

void TestFpinMetrics::countersAndPathStates()
{
    SanFixture fixture(TestSan());
    QCOMPARE(fixture.initStatus(), KAVO_OK);
    CElementTreeModel tree;
    CSanRefresher refresher(&tree);
    QVERIFY(refresher.Start());
    QVERIFY(refresher.Refresh());
    const QByteArray text = *refresher.San();
    const auto samples = ExpositionSamples(text);
    const QString one = Port(1), two = Port(2), three = Port(3);
    const QString port1 = QStringLiteral("port_wwn=\"%1\"").arg(one);

    QCOMPARE(samples.value(Key("velmora_port_fpin_total{" + port1 + ",type=\"congestion\"}")), "40");
    QCOMPARE(samples.value(Key("velmora_port_fpin_events_total{" + port1 + ",type=\"congestion\",event=\"credit_stall\"}")),
             "38");
    QCOMPARE(samples.value(Key("velmora_port_congestion_signals_total{" + port1 + ",signal=\"alarm\"}")),
             "18446744073709551615");
    // Not kept: no sample, never a 0.
    QVERIFY(!text.contains("event=\"invalid_crc\""));
    QVERIFY(!text.contains("velmora_port_fpin_total{port_wwn=\"" + Key(two)));
    QVERIFY(!text.contains("signal=\"warning\""));

    // The remote port's counters, labelled with the adapter port that counts them.
    QCOMPARE(samples.value(Key("velmora_remote_port_fpin_total{" + port1 + ",remote_port_wwn=\"" + kSlow +
                               "\",type=\"congestion\"}")),
             "40");
    QVERIFY(!text.contains("remote_port_wwn=\"" + Key(kFine)));  // that path keeps none

    // One state per path of this host; "which paths are Marginal" is velmora_path_state == 6.
    QCOMPARE(samples.value(Key("velmora_path_state{" + port1 + ",target_port_wwn=\"" + kSlow + "\"}")), "6");
    QCOMPARE(samples.value(Key("velmora_path_state{" + port1 + ",target_port_wwn=\"" + kFine + "\"}")), "2");
    QCOMPARE(samples.value(Key("velmora_path_state{port_wwn=\"" + two + "\",target_port_wwn=\"" + kFine + "\"}")), "2");
    QVERIFY(!text.contains("velmora_path_state{port_wwn=\"" + Key(three)));  // another host's path
    QCOMPARE(text.count("# TYPE velmora_path_state gauge"), 1);
    QCOMPARE(text.count("# TYPE velmora_port_fpin_total counter"), 1);
}

QTEST_GUILESS_MAIN(TestFpinMetrics)
#include "tst_fpinmetrics.moc"
