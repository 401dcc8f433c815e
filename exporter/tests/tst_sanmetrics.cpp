// The SAN's metrics after a real pass: the real management library serving a test SAN, the tree
// the window uses.
#include "expositiontext.h"
#include "exporter/sanmetrics.h"
#include "exporter/sanrefresher.h"
#include "model/elementtreemodel.h"
#include "platform/clock.h"
#include "sanfixture.h"

#include <QTest>

using namespace san;

namespace {

// Both WWNs go into the topology and are expected again as label values, so they are spelled as
// the metrics write them: lower-case hex with colons.
const QString kFabricA = QStringLiteral("10:00:00:05:1e:aa:00:01");
const QString kTarget = QStringLiteral("50:0a:09:81:00:00:00:01");

// The counters of alpha's first adapter. txFrames is 2^63 + 1, given as text because a JSON number
// held as a double would round it to 2^63. The 3 of txKbCount must come out as 3072 bytes, and the
// counter marked unsupported must give no sample.
QJsonObject Statistics()
{
    return {{QStringLiteral("txFrames"), QStringLiteral("9223372036854775809")},
            {QStringLiteral("linkFailures"), 7},
            {QStringLiteral("txKbCount"), 3},
            {QStringLiteral("invalidCrcs"), QStringLiteral("unsupported")}};
}

// alpha is the local host, whatever this machine is called; beta registers one adapter on the fabric.
QJsonObject TestSan(const QJsonArray& faults = {})
{
    // The first adapter reaches the target through LUNs 0 and 5. Both numbers appear again in the
    // target's own list below, which gives their sizes.
    const QJsonArray mappings{QJsonObject{{QStringLiteral("target"), kTarget}, {QStringLiteral("luns"), QJsonArray{0, 5}}}};
    // The second adapter has no fabric and port state 6, so the tests have one port that is up and
    // one that is down. Beta's adapter has a serial number with a quote, a backslash and a line
    // feed, to carry escaping through the whole path.
    QJsonObject topology = Topology(
        QStringLiteral("alpha"),
        {Host(QStringLiteral("alpha"),
              {Adapter(Wwn(0x10, 1), kFabricA,
                       {{QStringLiteral("statistics"), Statistics()},
                        {QStringLiteral("mappings"), mappings},
                        {QStringLiteral("firmwareVersion"), QStringLiteral("2.10")},
                        {QStringLiteral("serialNumber"), QStringLiteral("KV100")},
                        {QStringLiteral("fcId"), 0x010200},
                        {QStringLiteral("speed"), 16},
                        {QStringLiteral("portSymbolicName"), QStringLiteral("port \"one\"")}}),
               Adapter(Wwn(0x10, 2), QJsonValue::Null, {{QStringLiteral("portState"), 6}})}),
         Host(QStringLiteral("beta"),
              {Adapter(Wwn(0x10, 3), kFabricA,
                       {{QStringLiteral("serialNumber"), QStringLiteral("a\"b\\c\nd")},
                        {QStringLiteral("firmwareVersion"), QStringLiteral("2.11")}})})});
    // Takes a LUN's number and size in blocks. The tests expect 512 bytes a block: 2048 blocks are
    // 1048576 bytes.
    const auto lun = [](int number, qint64 blocks) {
        return QJsonObject{{QStringLiteral("lun"), number}, {QStringLiteral("blocks"), QString::number(blocks)}};
    };
    topology.insert(QStringLiteral("targets"),
                    QJsonArray{QJsonObject{{QStringLiteral("portWwn"), kTarget},
                                           {QStringLiteral("nodeWwn"), QStringLiteral("50:0a:09:80:00:00:00:01")},
                                           {QStringLiteral("vendor"), QStringLiteral("NORVIK")},
                                           {QStringLiteral("product"), QStringLiteral("NV-4400")},
                                           {QStringLiteral("luns"), QJsonArray{lun(0, 2048), lun(5, 4096)}}}});
    // Empty unless a test asks for a failure. An entry names the operation, the port's WWN and the
    // status to answer with.
    topology.insert(QStringLiteral("faults"), faults);
    return topology;
}

// The port WWN of adapter n as the labels spell it, matching Wwn(0x10, n) in the topology. The
// text leaves room for one digit, so n must stay between 0 and 9.
QString Port(int n)
{
    return QStringLiteral("10:00:00:00:c9:00:00:0%1").arg(n);
}

// Samples are looked up by name and label set in UTF-8, exactly as written, so the order of the
// labels counts too.
QByteArray Key(const QString& text)
{
    return text.toUtf8();
}

}  // namespace

// The tests come in two kinds. Three run a whole pass: SanFixture serves the JSON topology,
// CSanRefresher fills the tree from it, and the text from San() is checked. The other two build
// the tree by hand and call WriteSanMetrics directly, which lets them set element states that are
// awkward to get from a pass. Either way ExpositionSamples turns the text into a lookup by series,
// and searches in the raw text cover what must be absent or occur a given number of times.
class TestSanMetrics : public QObject
{
    Q_OBJECT

private slots:
    // The pause at the end of a pass passes at once; the library keeps real time.
    void initTestCase() { platform::setClockSource(&m_clock); }
    // Takes back the pointer to m_clock before the test object that owns the clock is destroyed.
    void cleanupTestCase() { platform::setClockSource(nullptr); }

    void localPortsRemoteAdaptersAndLuns();
    void withoutTheFabricOnlyThisHostIsExported();
    void anUnreadSetIsARefreshFailure();
    void metricsReadTheElementsValues();
    void maximumSpeedIsTheHighestSupported_data();
    void maximumSpeedIsTheHighestSupported();

private:
    // A member because its address is handed out in initTestCase and stays in use across the tests
    // until cleanupTestCase.
    platform::ManualClock m_clock;
};

void TestSanMetrics::localPortsRemoteAdaptersAndLuns()
{
    SanFixture fixture(TestSan());
    QCOMPARE(fixture.initStatus(), KAVO_OK);
    CElementTreeModel tree;
    // The refresher works on the tree through this pointer, so the tree is declared first and is
    // destroyed after it.
    CSanRefresher refresher(&tree, FabricScope::WithFabric);
    QVERIFY(refresher.Start());
    // Refresh() also returns true for a pass in which a read failed, as
    // anUnreadSetIsARefreshFailure shows, so LastFailed() has to be asked separately.
    QVERIFY(refresher.Refresh());
    QVERIFY(!refresher.LastFailed());
    QCOMPARE(refresher.Summary().localAdapters, 2);
    const QByteArray text = *refresher.San();
    const auto samples = ExpositionSamples(text);
    const QString one = Port(1), two = Port(2), three = Port(3);

    // Counters exact, in base units; one the adapter does not keep is left out.
    QCOMPARE(samples.value(Key("velmora_port_tx_frames_total{port_wwn=\"" + one + "\"}")), "9223372036854775809");
    QCOMPARE(samples.value(Key("velmora_port_link_failures_total{port_wwn=\"" + one + "\"}")), "7");
    // The adapter counts in units of 1024 bytes: 3 * 1024 = 3072.
    QCOMPARE(samples.value(Key("velmora_port_tx_bytes_total{port_wwn=\"" + one + "\"}")), "3072");
    // Left out, where a 0 would claim that there were no errors. The second adapter, whose
    // topology entry names no such limit, does give 0.
    QVERIFY(!samples.contains(Key("velmora_port_invalid_crc_total{port_wwn=\"" + one + "\"}")));
    QCOMPARE(samples.value(Key("velmora_port_invalid_crc_total{port_wwn=\"" + two + "\"}")), "0");
    // State and speed as numbers.
    QCOMPARE(samples.value(Key("velmora_port_up{port_wwn=\"" + one + "\"}")), "1");
    QCOMPARE(samples.value(Key("velmora_port_up{port_wwn=\"" + two + "\"}")), "0");
    QCOMPARE(samples.value(Key("velmora_port_state{port_wwn=\"" + two + "\"}")), "6");
    // The topology's speed of 16 is not a number of gigabits. The sample is 1000000000 bytes,
    // which is 8 Gbit/s, while 16 Gbit/s is 2000000000 in the table of maximum speeds below.
    QCOMPARE(samples.value(Key("velmora_port_speed_bytes_per_second{port_wwn=\"" + one + "\"}")), "1000000000");
    // Identity on info series, escaped.
    QVERIFY(text.contains("velmora_port_info{host=\"alpha\",port_wwn=\"" + Key(one) +
                          "\",node_wwn=\"20:00:00:00:c9:00:00:01\",fabric_wwn=\"" + Key(kFabricA) +
                          "\",port_id=\"0x010200\",port_type=\"Fabric\",symbolic_name=\"port \\\"one\\\"\""));
    // The expected text stops before the closing brace, so labels that follow firmware_version do
    // not matter here. Values the adapter does not give, such as the model, stay as empty labels.
    QVERIFY(text.contains("velmora_adapter_info{host=\"alpha\",port_wwn=\"" + Key(one) +
                          "\",node_wwn=\"20:00:00:00:c9:00:00:01\",model=\"\",serial_number=\"KV100\","
                          "hardware_version=\"\",firmware_version=\"2.10\""));
    // The other host's adapter: identity only, no counters.
    QVERIFY(text.contains("velmora_fabric_adapter_info{host=\"beta\",port_wwn=\"" + Key(three) +
                          "\",node_wwn=\"20:00:00:00:c9:00:00:03\",model=\"\",serial_number=\"a\\\"b\\\\c\\nd\","
                          "hardware_version=\"\",firmware_version=\"2.11\""));
    // Port counters have port_wwn as their one label, so this single search rules out such a
    // series for beta's port whatever its name.
    QVERIFY(!text.contains("{port_wwn=\"" + Key(three) + "\"}"));
    // The name of the fabric family does not contain this text, since "fabric_" stands between
    // "velmora_" and "adapter_info", so the lines checked above cannot match.
    QVERIFY(!text.contains("velmora_adapter_info{host=\"beta\""));
    // The capacity of the LUN the target was read through, and of the other LUN REPORT LUNS gave
    // (asked for by the refresh), each once though both local adapters could reach them.
    QCOMPARE(samples.value(Key("velmora_lun_capacity_bytes{target_port_wwn=\"" + kTarget + "\",fcp_lun=\"0000000000000000\"}")),
             "1048576");
    // 4096 blocks of 512 bytes are 2097152 bytes.
    QCOMPARE(samples.value(Key("velmora_lun_capacity_bytes{target_port_wwn=\"" + kTarget + "\",fcp_lun=\"0500000000000000\"}")),
             "2097152");
    // The opening brace keeps the HELP and TYPE lines, which also hold the name, out of the count.
    QCOMPARE(text.count("velmora_lun_capacity_bytes{"), 2);
    // Unlike the searches above, this one runs to the end of the line and so fixes the complete
    // label set and the value 1.
    QVERIFY(text.contains("velmora_target_info{target_port_wwn=\"" + Key(kTarget) +
                          "\",target_node_wwn=\"50:0a:09:80:00:00:00:01\",vendor=\"NORVIK\",product=\"NV-4400\",revision=\"\"} 1\n"));
    refresher.Finish();
}

// This host's ports, targets and LUNs as with the fabric, but the pass reads no other host's
// adapter: the tree has no item for it, and the metrics no family for the fabric's adapters.
void TestSanMetrics::withoutTheFabricOnlyThisHostIsExported()
{
    SanFixture fixture(TestSan());
    QCOMPARE(fixture.initStatus(), KAVO_OK);
    CElementTreeModel tree;
    // No scope is passed, so this also holds the constructor's default to leaving the fabric out.
    CSanRefresher refresher(&tree);
    QVERIFY(refresher.Start());
    QVERIFY(refresher.Refresh());
    QVERIFY(!refresher.LastFailed());
    QStringList groups;
    // Walks the items directly under the root. Beta would show up here as a second group if the
    // pass had read its adapter.
    for (HTREEITEM group = tree.FirstChildItem(tree.RootItem()); group; group = tree.NextSiblingItem(group))
        groups << tree.ItemText(group);
    QCOMPARE(groups, QStringList{QStringLiteral("alpha")});
    const QByteArray text = *refresher.San();
    const auto samples = ExpositionSamples(text);
    QVERIFY(!text.contains("velmora_fabric_adapter_info"));
    // Searched in the whole text, so beta's name may not appear in a label of any family either.
    QVERIFY(!text.contains("beta"));
    QCOMPARE(samples.value(Key("velmora_port_up{port_wwn=\"" + Port(1) + "\"}")), "1");
    QCOMPARE(samples.value(Key("velmora_lun_capacity_bytes{target_port_wwn=\"" + kTarget + "\",fcp_lun=\"0500000000000000\"}")),
             "2097152");
    QCOMPARE(text.count("velmora_adapter_info{"), 2);
    // The record must agree with the text: two local adapters, two ports.
    QCOMPARE(refresher.Record().lastPorts, 2u);
    refresher.Finish();
}

void TestSanMetrics::anUnreadSetIsARefreshFailure()
{
    // Reading the statistics fails for the second port alone. Its attributes, and everything about
    // the first port, can still be read.
    SanFixture fixture(TestSan({QJsonObject{{QStringLiteral("op"), QStringLiteral("GetPortStatistics")},
                                            {QStringLiteral("wwn"), Port(2)},
                                            {QStringLiteral("status"), 2}}}));
    CElementTreeModel tree;
    CSanRefresher refresher(&tree);
    QVERIFY(refresher.Start());
    // A failed read does not end the pass, so this is true while LastFailed() below reports the
    // failure.
    QVERIFY(refresher.Refresh());
    QVERIFY(refresher.LastFailed());
    QCOMPARE(refresher.Record().failures, 1u);
    // A pass with a failure counts as a refresh as well as a failure.
    QCOMPARE(refresher.Record().refreshes, 1u);
    const auto samples = ExpositionSamples(*refresher.San());
    // What could be read is still there.
    QCOMPARE(samples.value(Key("velmora_port_up{port_wwn=\"" + Port(2) + "\"}")), "0");
    // Counters that were not read are left out. A 0 would look to Prometheus like a counter reset.
    QVERIFY(!samples.contains(Key("velmora_port_lip_total{port_wwn=\"" + Port(2) + "\"}")));
    QCOMPARE(samples.value(Key("velmora_port_lip_total{port_wwn=\"" + Port(1) + "\"}")), "0");
    // The fault is still in place, so the second pass fails too and the count goes from 1 to 2:
    // failures is a running total, not the state of the last pass.
    QVERIFY(refresher.Refresh());
    QCOMPARE(refresher.Record().failures, 2u);
    refresher.Finish();
}

// The metrics come from the elements' values, whatever the texts the pages show: an adapter whose
// port attributes were not read goes by the WWN discovery found it by, and a target by its WWNs
// and FCP LUN, once however many local adapters reach it.
void TestSanMetrics::metricsReadTheElementsValues()
{
    CElementTreeModel tree;
    QVERIFY(tree.ResetTree(QStringLiteral("Discovered Elements")));
    const HTREEITEM host = tree.InsertHost(QStringLiteral("alpha"), true, 0);
    // The counter is a std::uint8_t because it goes into the braces of a WWN below, where a plain
    // int would be a narrowing conversion and not compile.
    for (std::uint8_t n = 1; n <= 2; ++n) {
        const HTREEITEM adapterItem = tree.InsertAdapter(host, QStringLiteral("KV-2160"), 0);
        auto* adapter = static_cast<CAdapterElement*>(tree.ItemElement(adapterItem));
        QVERIFY(adapter);
        // Set alone, with m_wwnPort left as it was, so the port_wwn label can come from nowhere
        // else. For n = 1 it reads 10:00:00:00:c9:00:00:01, the same as Port(1).
        adapter->m_wwnFoundBy = WWN{{0x10, 0, 0, 0, 0xC9, 0, 0, n}};
        auto* target = static_cast<CTargetElement*>(
            tree.ItemElement(tree.InsertTarget(adapterItem, QStringLiteral("Unavailable"), true, 0)));
        QVERIFY(target);
        // The texts meant for display hold no usable value, so labels built from them would fail
        // the comparisons below. The values that must be used follow.
        target->m_strPortWwn = target->m_strNodeWwn = target->m_strFcpLun = QStringLiteral("Unavailable");
        target->m_wwnPort = WWN{{0x50, 0x0A, 0x09, 0x81, 0, 0, 0, 1}};
        target->m_wwnNode = WWN{{0x50, 0x0A, 0x09, 0x80, 0, 0, 0, 1}};
        target->m_bFcpLunKnown = true;
        target->m_nFcpLun = 0x0500;
        target->m_bInquiryRead = true;
        // The trailing blanks must be gone from the label, which is expected as NORVIK.
        target->m_strVendorId = QStringLiteral("NORVIK  ");
        target->m_bCapacityRead = true;
        // 2048 blocks of 512 bytes give the 1048576 expected below.
        target->m_nBlocks = 2048;
        target->m_nBlockLength = 512;
    }
    QByteArray text;
    const SanMetricsSummary summary = WriteSanMetrics(text, tree, QStringLiteral("alpha"), CValueFormatter());
    QCOMPARE(summary.localAdapters, 2);
    const auto samples = ExpositionSamples(text);
    // The key has no label besides host and port_wwn: for an adapter whose attributes were not
    // read the others are left out, whereas the pass above writes an empty model for one that was
    // read.
    for (const QString& port : {Port(1), Port(2)})
        QCOMPARE(samples.value(Key("velmora_adapter_info{host=\"alpha\",port_wwn=\"" + port + "\"}")), "1");
    QCOMPARE(samples.value(Key("velmora_target_info{target_port_wwn=\"" + kTarget +
                               "\",target_node_wwn=\"50:0a:09:80:00:00:00:01\",vendor=\"NORVIK\",product=\"\",revision=\"\"}")),
             "1");
    QCOMPARE(samples.value(Key("velmora_lun_capacity_bytes{target_port_wwn=\"" + kTarget + "\",fcp_lun=\"0500000000000000\"}")),
             "1048576");
    // Both adapters hold an element for the same target and LUN. Written once for each, the series
    // would appear twice in one exposition, which the format does not allow.
    QCOMPARE(text.count("velmora_target_info{"), 1);
    QCOMPARE(text.count("velmora_lun_capacity_bytes{"), 1);
}

// The expected values are bytes per second at 125000000 for each Gbit/s, so 16 Gbit/s gives
// 2000000000 and 10 Gbit/s gives 1250000000.
void TestSanMetrics::maximumSpeedIsTheHighestSupported_data()
{
    QTest::addColumn<bool>("portRead");
    QTest::addColumn<uint>("supported");
    QTest::addColumn<QByteArray>("written");  // empty: no sample
    QTest::newRow("4, 8 and 16 Gbit/s") << true << uint(KAVO_SPEED_4G | KAVO_SPEED_8G | KAVO_SPEED_16G) << QByteArray("2000000000");
    // The 10 Gbit/s bit lies below the 4 Gbit/s one.
    QTest::newRow("4 and 10 Gbit/s") << true << uint(KAVO_SPEED_10G | KAVO_SPEED_4G) << QByteArray("1250000000");
    QTest::newRow("1 Gbit/s alone") << true << uint(KAVO_SPEED_1G) << QByteArray("125000000");
    QTest::newRow("64 Gbit/s") << true << uint(KAVO_SPEED_64G | KAVO_SPEED_32G) << QByteArray("8000000000");
    QTest::newRow("not reported") << true << uint(KAVO_SPEED_NOT_REPORTED) << QByteArray();
    QTest::newRow("not established") << true << uint(KAVO_SPEED_NOT_ESTABLISHED) << QByteArray();
    QTest::newRow("unknown bits only") << true << 0x8000u << QByteArray();
    // The speed bits are set, but the element says its port attributes were not read, so they must
    // not be used.
    QTest::newRow("port attributes unread") << false << uint(KAVO_SPEED_16G) << QByteArray();
}

void TestSanMetrics::maximumSpeedIsTheHighestSupported()
{
    QFETCH(bool, portRead);
    QFETCH(uint, supported);
    QFETCH(QByteArray, written);
    CElementTreeModel tree;
    QVERIFY(tree.ResetTree(QStringLiteral("Discovered Elements")));
    const HTREEITEM host = tree.InsertHost(QStringLiteral("alpha"), true, 0);
    auto* adapter = static_cast<CAdapterElement*>(tree.ItemElement(tree.InsertAdapter(host, QStringLiteral("KV-2160"), 0)));
    QVERIFY(adapter);
    // Both WWNs are set alike, so the label is the same whether or not the row counts the port as
    // read.
    adapter->m_wwnFoundBy = adapter->m_wwnPort = WWN{{0x10, 0, 0, 0, 0xC9, 0, 0, 1}};
    adapter->m_bPortValid = portRead;
    adapter->m_nSupportedSpeed = supported;
    // The current speed differs from the maximum in each row. Writing it by mistake would give
    // 500000000, which no row expects.
    adapter->m_nSpeed = KAVO_SPEED_4G;
    QByteArray text;
    WriteSanMetrics(text, tree, QStringLiteral("alpha"), CValueFormatter());
    const auto samples = ExpositionSamples(text);
    const QByteArray key = Key("velmora_port_max_speed_bytes_per_second{port_wwn=\"" + Port(1) + "\"}");
    // A missing series gives an empty value, which is how the rows with nothing written are
    // checked.
    QCOMPARE(samples.value(key), written);
    // The family is announced even when it has no sample.
    QVERIFY(text.contains("# TYPE velmora_port_max_speed_bytes_per_second gauge\n"));
}

QTEST_GUILESS_MAIN(TestSanMetrics)
#include "tst_sanmetrics.moc"
