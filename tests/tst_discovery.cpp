// Discovery passes end to end: the real management library serving a test SAN, the real tree.
#include "discovery/discoverycontroller.h"
#include "discovery/discoverythreads.h"
#include "discovery/passrunner.h"
#include "discovery/targetdiscovery.h"
#include "discovery/treebuilder.h"
#include "discovery/viewhold.h"
#include "discoveryharness.h"
#include "libraryprobe.h"
#include "model/hbatreectrl.h"
#include "platform/clock.h"
#include "sanfixture.h"
#include "testutil.h"

#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

using namespace san;

namespace {

// Spreads the number over the eight bytes with the most significant first, the order in which a
// WWN is written. For 0x500A098100000001, step 0 shifts by 56 bits and stores 50, step 1 shifts by
// 48 and stores 0A, and step 7 shifts by 0 and stores 01. The shift formula relies on the array
// being eight bytes long.
WWN WwnOf(quint64 value)
{
    WWN wwn{};
    for (std::size_t i = 0; i < sizeof wwn.wwn; ++i)
        wwn.wwn[i] = static_cast<std::uint8_t>(value >> (8 * (7 - i)));
    return wwn;
}

// Compares the raw bytes, so two WWNs match when their whole arrays do, whatever text form either
// is shown in. The result is a bool, because memcmp's 0 means equal.
bool SameWwn(const WWN& first, const WWN& second)
{
    return std::memcmp(first.wwn, second.wwn, sizeof first.wwn) == 0;
}

}  // namespace

// Every test that runs a pass builds its SanFixture first and its discovery object second. Locals
// are destroyed in reverse order, so the threads and the tree go while the simulated SAN is still
// there. Keep that order in new tests. Expected values come from two sides: what the tree and its
// elements hold after the pass, and what the probe counted in the library calls.
class TestDiscovery : public QObject
{
    Q_OBJECT

private slots:
    // Pauses inside discovery (retries, the end of a pass) pass instantly; the library keeps real time.
    void initTestCase() { platform::setClockSource(&m_clock); }
    // The clock source is a member of this object, so it is taken out of the platform layer before
    // the object is destroyed. Otherwise the global pointer would outlive the clock.
    void cleanupTestCase() { platform::setClockSource(nullptr); }
    // Qt Test runs this before each test function and again before each data row, so the call
    // counts and peak values read from the probe belong to one row alone.
    void init() { Probe().reset(); }

    // A function whose name ends in _data fills the table for the slot of the same name. Qt Test
    // runs it first and then calls the slot once per row. It finds the pair by name, so renaming
    // one means renaming the other.
    void hostGroupingPutsTheLocalHostFirst_data();
    void hostGroupingPutsTheLocalHostFirst();
    void mixedCaseHostsEndInGroupOrder();
    void adapterSeenThroughTwoLocalAdaptersAppearsOnce();
    void neverMoreThanFiveDiscoveredRequestsAtOnce();
    void retriesAndUnmanagedPorts();
    void zeroLocalAdaptersLeaveOnlyTheRoot();
    void localOnlyModeAsksNothingRemote();
    void fabricGroupingWithUnattachedAdapters();
    void targetsAndLuns();
    void theViewShowsOnlyWholeRecords();
    void failuresShowUnavailable();
    void requestsDuringAPassYieldOneMorePass();
    void capacityText_data();
    void capacityText();
    void lunItemText_data();
    void lunItemText();
    void mappingEntryFillsTextsAndValues_data();
    void mappingEntryFillsTextsAndValues();
    void reportedLunFillsTextsAndValues_data();
    void reportedLunFillsTextsAndValues();
    void closeDuringASlowPass_data();
    void closeDuringASlowPass();
    void onlyTheWindowPausesAtAPassEnd();
    void aSlowGuiThreadHoldsNoRecordBack();
    void aStopDropsTheRecordsInFlight();

private:
    // One clock serves all tests and is not set back between them. A test that measures time has
    // to take a reading before and after and compare the difference, not the absolute value.
    platform::ManualClock m_clock;
};

void TestDiscovery::hostGroupingPutsTheLocalHostFirst_data()
{
    // The SAN says which host is local; this machine's own name plays no part.
    QTest::addColumn<QString>("localHost");
    // The host texts expected under the root, top to bottom: the local host, then the others in an
    // order that ignores letter case. Plain byte order would put "Zulu" before "bravo", since
    // capitals have the lower codes.
    QTest::addColumn<QStringList>("order");
    // Text order alone would put Zulu at the end, so it can be first only because it is local.
    QTest::newRow("local host last in text order") << "Zulu" << QStringList{"Zulu", "Alpha", "bravo"};
    // Here Alpha would come first by text, and bravo has to pass it. Zulu, no longer local, drops
    // to its place at the end.
    QTest::newRow("local host in the middle") << "bravo" << QStringList{"bravo", "Alpha", "Zulu"};
}

void TestDiscovery::hostGroupingPutsTheLocalHostFirst()
{
    QFETCH(QString, localHost);
    QFETCH(QStringList, order);
    // The hosts are listed as Zulu, bravo, Alpha, which matches neither expected order, so a tree
    // that merely kept the order of arrival would fail both rows.
    SanFixture sanFixture(Topology(localHost,
                                   {Host(QStringLiteral("Zulu"), {Adapter(Wwn(0x10, 1), kFabricA)}),
                                    Host(QStringLiteral("bravo"), {Adapter(Wwn(0x10, 2), kFabricA)}),
                                    Host(QStringLiteral("Alpha"), {Adapter(Wwn(0x10, 3), kFabricA),
                                                                   Adapter(Wwn(0x10, 4), kFabricA)})}));
    Discovery discovery;
    QVERIFY(discovery.RunPass());
    const HTREEITEM root = discovery.m_tree.RootItem();
    QCOMPARE(discovery.ChildTexts(root), order);
    // The icon tells the same thing as the position: image 202 for the local host and 203 for the
    // others. Both have to follow the topology's local host from row to row.
    for (const QString& host : order)
        QCOMPARE(discovery.m_tree.ItemImageId(discovery.Child(root, host)), host == localHost ? 202 : 203);
    const HTREEITEM alpha = discovery.Child(root, QStringLiteral("Alpha"));
    // The adapters under one host are in WWN order, 3 before 4, and a second adapter of the same
    // host joins the existing group item and does not open another.
    QCOMPARE(discovery.ChildTexts(alpha), (QStringList{AdapterText(Wwn(0x10, 3)), AdapterText(Wwn(0x10, 4))}));
    auto* adapter = discovery.ElementOf<CAdapterElement>(discovery.m_tree.FirstChildItem(alpha));
    // Alpha is remote in both rows, so these three flags show that the attribute, port and
    // statistics reads also work for an adapter reached across the fabric.
    QVERIFY(adapter->m_bHbaValid && adapter->m_bPortValid && adapter->m_bStatsValid);
    QVERIFY(adapter->m_bGroupByHost);
    QCOMPARE(adapter->m_strHostName, QStringLiteral("Alpha"));
    auto* host = discovery.ElementOf<CHostElement>(alpha);
    QCOMPARE(host->m_strName, QStringLiteral("Alpha"));
    const CRootElement* counts = discovery.Root();
    QCOMPARE(counts->m_nHosts, 3);
    QCOMPARE(counts->m_nAdapters, 4);
    // The fabric count stays at 0 when grouping by host, although the adapters are all attached to
    // a fabric. The counter follows the groups in the tree, not the SAN.
    QCOMPARE(counts->m_nFabrics, 0);
}

// Hosts arrive in scrambled order with names whose letter case disagrees with their byte order,
// so new items land where text order puts them and the groups must be re-sorted now and then.
void TestDiscovery::mixedCaseHostsEndInGroupOrder()
{
    // Byte order would put all names starting with a capital ahead of the lowercase ones, for
    // example "Zulu" before "alpha" or "bravo". A group placed by the wrong comparison therefore
    // ends up visibly out of place.
    const QStringList names{"mike", "Zulu", "ALPHA", "delta", "bravo", "Echo", "charlie", "zeta", "Kilo",
                            "hotel", "GOLF", "india", "Lima", "juliet", "foxtrot", "Oscar", "november", "papa"};
    QJsonArray hosts;
    // The index plus one makes the WWNs distinct, 1 to 18, so no adapter is taken for one already
    // seen and each host gets its own group.
    for (int i = 0; i < names.size(); ++i)
        hosts.append(Host(names.at(i), {Adapter(Wwn(0x10, i + 1), kFabricA)}));
    SanFixture sanFixture(Topology(QStringLiteral("Zulu"), hosts));
    Discovery discovery;
    QVERIFY(discovery.RunPass());

    // The expected order comes from the same comparison function the program provides, so this
    // test checks that the finished tree agrees with it. Whether the comparison itself is right is
    // covered by the literal lists of the previous test.
    QStringList expected = names;
    std::ranges::stable_sort(expected, [](const QString& a, const QString& b) {
        return CompareGroupItems(a, b, QStringLiteral("ZULU")) < 0;
    });
    // The comparison was given "ZULU" while the host is called "Zulu". That it still comes first
    // shows that the local host is recognised without regard to letter case.
    QCOMPARE(expected.first(), QStringLiteral("Zulu"));
    QCOMPARE(discovery.ChildTexts(discovery.m_tree.RootItem()), expected);
}

void TestDiscovery::adapterSeenThroughTwoLocalAdaptersAppearsOnce()
{
    SanFixture sanFixture(Topology(QStringLiteral("local"),
                                   {Host(QStringLiteral("local"), {Adapter(Wwn(0x10, 1), kFabricA),
                                                                   Adapter(Wwn(0x10, 2), kFabricA)}),
                                    Host(QStringLiteral("remote"), {Adapter(Wwn(0x10, 3), kFabricA)})}));
    Discovery discovery;
    QVERIFY(discovery.RunPass());
    // The local reads give two adapters and the discovered ones four answers, six in all, for
    // three distinct adapters. Each adapter must get one item however many paths lead to it, and
    // the root's count must agree with the items.
    QCOMPARE(discovery.AdapterItems(), 3);
    QCOMPARE(discovery.Root()->m_nAdapters, 3);
    QCOMPARE(Probe().totalDiscoveredCalls(), 4);  // each local adapter sees the other and the remote
}

void TestDiscovery::neverMoreThanFiveDiscoveredRequestsAtOnce()
{
    QJsonArray remotes;
    // Twelve is well above the limit of five, so all workers have something to do and there is a
    // backlog that would tempt a version without a limit to start more.
    for (int i = 0; i < 12; ++i)
        remotes.append(Adapter(Wwn(0x20, i), kFabricA));
    // The delay of 150 ms makes the calls overlap. Without it a worker could finish before the
    // next one starts, and the peak would stay below the limit by chance.
    SanFixture sanFixture(Topology(QStringLiteral("local"),
                                   {Host(QStringLiteral("local"), {Adapter(Wwn(0x10, 1), kFabricA)}),
                                    Host(QStringLiteral("remote"), remotes)},
                                   {{QStringLiteral("faults"),
                                     QJsonArray{Fault(QStringLiteral("GetDiscoveredAdapterInfo"),
                                                      {{QStringLiteral("delayMs"), 150}})}}}));
    Discovery discovery;
    QVERIFY(discovery.RunPass());
    QCOMPARE(discovery.AdapterItems(), 13);
    // Equality checks both directions: a higher peak would break the limit, and a lower one would
    // mean that the workers do not really run side by side.
    QCOMPARE(Probe().maxDiscoveredInFlight.load(), MAX_ADAPTER_WORKERS);
    // Each index is read exactly once, so the workers neither skip a record nor take the same one
    // twice when they share out the work.
    for (unsigned index = 0; index < 12; ++index)
        QCOMPARE(Probe().discoveredCallsFor(0, index), 1);
    // Five threads read the twelve records between them: none is started per record.
    QCOMPARE(Probe().discoveredCallerCount(), std::size_t{MAX_ADAPTER_WORKERS});
}

void TestDiscovery::retriesAndUnmanagedPorts()
{
    const QString unmanaged = Wwn(0x30, 1);
    const QString failing = Wwn(0x30, 2);
    const QString failingOnce = Wwn(0x30, 3);
    // The probe's indexes follow the order of the remote adapters here: 0 is the unmanaged port, 1
    // the one that fails on every call, and 2 the one whose fault is used up after a single call
    // because of its count of 1.
    SanFixture sanFixture(Topology(
        QStringLiteral("local"),
        {Host(QStringLiteral("local"), {Adapter(Wwn(0x10, 1), kFabricA)}),
         Host(QStringLiteral("dark"), {Adapter(unmanaged, kFabricA)}, {{QStringLiteral("managed"), false}}),
         Host(QStringLiteral("flaky"), {Adapter(failing, kFabricA), Adapter(failingOnce, kFabricA)})},
        {{QStringLiteral("faults"),
          QJsonArray{Fault(QStringLiteral("GetDiscoveredAdapterInfo"),
                           {{QStringLiteral("wwn"), failing}, {QStringLiteral("status"), 254}}),
                     Fault(QStringLiteral("GetDiscoveredAdapterInfo"),
                           {{QStringLiteral("wwn"), failingOnce}, {QStringLiteral("status"), 254},
                            {QStringLiteral("count"), 1}})}}}));
    Discovery discovery;
    QVERIFY(discovery.RunPass());
    QCOMPARE(Probe().discoveredCallsFor(0, 0), 1);  // 190: not asked again
    QCOMPARE(Probe().discoveredCallsFor(0, 1), 2);  // failed twice: missing
    QCOMPARE(Probe().discoveredCallsFor(0, 2), 2);  // failed once: present
    const HTREEITEM root = discovery.m_tree.RootItem();
    // The host "dark" has no item at all, because a group appears only with an adapter and its
    // single one could not be read. "flaky" stays, since one of its two adapters came through on
    // the second try.
    QCOMPARE(discovery.ChildTexts(root), (QStringList{"local", "flaky"}));
    QCOMPARE(discovery.ChildTexts(discovery.Child(root, QStringLiteral("flaky"))), QStringList{AdapterText(failingOnce)});
}

void TestDiscovery::zeroLocalAdaptersLeaveOnlyTheRoot()
{
    // The local host name matches none of the listed hosts, so the library has no local adapter to
    // offer. The remote adapter exists but cannot be reached, as discovery starts from the local
    // ones.
    SanFixture sanFixture(Topology(QStringLiteral("nobody"),
                                   {Host(QStringLiteral("remote"), {Adapter(Wwn(0x10, 1), kFabricA)})}));
    Discovery discovery;
    QVERIFY(discovery.RunPass());
    // An empty SAN is a normal result: the pass still ends, and the root item stays with its own
    // text and a count of 0.
    QCOMPARE(discovery.m_tree.ItemText(discovery.m_tree.RootItem()), QStringLiteral("Discovered Elements"));
    QVERIFY(discovery.ChildTexts(discovery.m_tree.RootItem()).isEmpty());
    QCOMPARE(discovery.Root()->m_nAdapters, 0);
}

void TestDiscovery::localOnlyModeAsksNothingRemote()
{
    SanFixture sanFixture(Topology(QStringLiteral("local"),
                                   {Host(QStringLiteral("local"), {Adapter(Wwn(0x10, 1), kFabricA),
                                                                   Adapter(Wwn(0x10, 2), kFabricA)}),
                                    Host(QStringLiteral("remote"), {Adapter(Wwn(0x10, 3), kFabricA)})}));
    Discovery discovery;
    // The first argument chooses grouping by host and the second limits the pass to local
    // adapters. The two local adapters also see each other and the remote one, so a normal pass
    // over this SAN would make four discovered calls, and here there must be none.
    QVERIFY(discovery.RunPass(true, true));
    QCOMPARE(discovery.AdapterItems(), 2);
    QCOMPARE(Probe().totalDiscoveredCalls(), 0);
    QCOMPARE(Probe().localInfoCalls.load(), 2);
    // One close for each of the two local adapters: the handles opened for the pass are given
    // back, even though no remote work was done with them.
    QCOMPARE(Probe().closeCalls.load(), 2);
}

void TestDiscovery::fabricGroupingWithUnattachedAdapters()
{
    // A null fabric makes an adapter unattached. Two of the three local adapters are like that, so
    // the test can see whether they share one group or get one each.
    SanFixture sanFixture(Topology(QStringLiteral("local"),
                                   {Host(QStringLiteral("local"), {Adapter(Wwn(0x10, 1), kFabricA),
                                                                   Adapter(Wwn(0x10, 2), QJsonValue::Null),
                                                                   Adapter(Wwn(0x10, 3), QJsonValue::Null)}),
                                    Host(QStringLiteral("remote"), {Adapter(Wwn(0x10, 4), kFabricA)})}));
    Discovery discovery;
    // Passing false groups by fabric. The groups are then CFabricElement items and not hosts,
    // which the element casts below depend on.
    QVERIFY(discovery.RunPass(false));
    const HTREEITEM root = discovery.m_tree.RootItem();
    QCOMPARE(discovery.ChildTexts(root), (QStringList{"10.00.00.05.1E.AA.00.01", "No Fabric Attachment"}));
    const HTREEITEM unattached = discovery.Child(root, QStringLiteral("No Fabric Attachment"));
    // The item shows a readable label, while the element keeps the all-zero WWN as its name and
    // value. Code that needs to recognise this group can go by the value and need not compare the
    // label.
    QCOMPARE(discovery.ElementOf<CFabricElement>(unattached)->m_strName, QStringLiteral("00.00.00.00.00.00.00.00"));
    QVERIFY(SameWwn(discovery.ElementOf<CFabricElement>(unattached)->m_wwnFabric, WWN{}));
    const auto* attached = discovery.ElementOf<CFabricElement>(discovery.m_tree.FirstChildItem(root));
    QCOMPARE(attached->m_strName, QStringLiteral("10.00.00.05.1E.AA.00.01"));
    // The fabric's value is checked byte by byte next to its text, so that a formatting fault and
    // a wrong value cannot hide each other.
    QVERIFY(SameWwn(attached->m_wwnFabric, WWN{{0x10, 0, 0, 0x05, 0x1E, 0xAA, 0, 1}}));
    QCOMPARE(discovery.ChildTexts(unattached).size(), 2);
    const HTREEITEM adapterItem = discovery.m_tree.FirstChildItem(unattached);
    auto* adapter = discovery.ElementOf<CAdapterElement>(adapterItem);
    // The WWN the adapter was found by, which its item shows.
    QVERIFY(discovery.m_tree.ItemText(adapterItem).endsWith(CValueFormatter().FormatWwn(adapter->m_wwnFoundBy)));
    QVERIFY(!SameWwn(adapter->m_wwnFoundBy, WWN{}));
    // The grouping mode is stored in the adapter's element as well. It is false here and true in
    // the test that groups by host.
    QVERIFY(!adapter->m_bGroupByHost);
    QCOMPARE(adapter->m_strHostName, QStringLiteral("local"));  // the list's host name replaces the group text
    // The group for unattached adapters counts as a fabric too: one real fabric plus this group
    // gives 2. No host groups exist in this mode, hence 0 hosts.
    QCOMPARE(discovery.Root()->m_nFabrics, 2);
    QCOMPARE(discovery.Root()->m_nHosts, 0);
}

void TestDiscovery::targetsAndLuns()
{
    const QString target = QStringLiteral("50:0a:09:81:00:00:00:01");
    const QString bigTarget = QStringLiteral("50:0a:09:81:00:00:00:02");
    // The first mapping carries a device name, a SCSI target number and three LUNs, so the
    // target's texts have something to show. The second names just its target and one LUN, and
    // serves the capacity check on a very large unit.
    const QJsonArray mappings{
        QJsonObject{{QStringLiteral("target"), target}, {QStringLiteral("osDeviceName"), QStringLiteral("/dev/sdc")},
                    {QStringLiteral("scsiTarget"), 3}, {QStringLiteral("luns"), QJsonArray{0, 5, 123}}},
        QJsonObject{{QStringLiteral("target"), bigTarget}, {QStringLiteral("luns"), QJsonArray{0}}}};
    const QJsonObject withTargets{{QStringLiteral("mappings"), mappings}};
    // Both adapters get the same mappings, so both targets are reached by two paths. That gives
    // four target items for two targets, which the count at the end of the test depends on.
    QJsonObject topology = Topology(QStringLiteral("local"),
                                    {Host(QStringLiteral("local"), {Adapter(Wwn(0x10, 1), kFabricA, withTargets),
                                                                    Adapter(Wwn(0x10, 2), kFabricA, withTargets)})});
    // The block count is passed as text, which carries a 64-bit number exactly. A JSON number read
    // as a double is exact only up to 2^53.
    const auto lun = [](int number, qint64 blocks, int blockLength) {
        return QJsonObject{{QStringLiteral("lun"), number}, {QStringLiteral("blocks"), QString::number(blocks)},
                           {QStringLiteral("blockLength"), blockLength}};
    };
    topology.insert(QStringLiteral("targets"),
                    QJsonArray{QJsonObject{{QStringLiteral("portWwn"), target},
                                           {QStringLiteral("nodeWwn"), QStringLiteral("50:0a:09:80:00:00:00:01")},
                                           {QStringLiteral("fcId"), QStringLiteral("0x0a0100")},
                                           {QStringLiteral("vendor"), QStringLiteral("KAVO")},
                                           {QStringLiteral("product"), QStringLiteral("ARRAY-9")},
                                           {QStringLiteral("revision"), QStringLiteral("0420")},
                                           {QStringLiteral("luns"), QJsonArray{lun(0, 2 * 1024 * 1024, 512),
                                                                               lun(5, 1000, 512), lun(123, 1000, 512)}}},
                               QJsonObject{{QStringLiteral("portWwn"), bigTarget},
                                           {QStringLiteral("nodeWwn"), QStringLiteral("50:0a:09:80:00:00:00:02")},
                                           {QStringLiteral("luns"), QJsonArray{lun(0, 4294967296LL * 2, 512)}}}});
    SanFixture sanFixture(topology);
    Discovery discovery;
    QVERIFY(discovery.RunPass());
    const HTREEITEM host = discovery.Child(discovery.m_tree.RootItem(), QStringLiteral("local"));
    // The same checks run for both adapters: the second path to a target must give a complete item
    // with all its LUNs, not a bare one because the target was already known.
    for (const QString& adapterWwn : {Wwn(0x10, 1), Wwn(0x10, 2)}) {
        const HTREEITEM adapter = discovery.Child(host, AdapterText(adapterWwn));
        QCOMPARE(discovery.ChildTexts(adapter), (QStringList{"50.0A.09.81.00.00.00.01", "50.0A.09.81.00.00.00.02"}));
        const HTREEITEM targetItem = discovery.m_tree.FirstChildItem(adapter);
        // The LUNs are in numeric order, and the number is padded to three columns, which also
        // makes text order agree with numeric order up to 999.
        QCOMPARE(discovery.ChildTexts(targetItem), (QStringList{"LUN   0", "LUN   5", "LUN 123"}));
        auto* element = discovery.ElementOf<CTargetElement>(targetItem);
        // Vendor and product keep the trailing blanks of their fixed INQUIRY fields: "KAVO" is
        // filled to 8 characters and "ARRAY-9" to 16. Code that compares these texts has to allow
        // for the padding. The revision uses all its 4 characters.
        QCOMPARE(element->m_strVendorId, QStringLiteral("KAVO    "));
        QCOMPARE(element->m_strProductId, QStringLiteral("ARRAY-9         "));
        QCOMPARE(element->m_strRevision, QStringLiteral("0420"));
        // LUN 0 has 2 * 1024 * 1024 blocks of 512 bytes, which is 2^30 bytes or 1,024 units of
        // 2^20 bytes. The target shows the capacity of this LUN, not the sum over its three LUNs.
        QCOMPARE(element->m_strCapacity, QStringLiteral("1,024 Mbytes"));
        QCOMPARE(element->m_strBlockLength, QStringLiteral("512"));
        // The FC ID is shown in hexadecimal without its leading zero, so 0x0A0100 reads A0100. The
        // number behind it is checked separately below.
        QCOMPARE(element->m_strFcId, QStringLiteral("A0100"));
        QCOMPARE(element->m_strOsDeviceName, QStringLiteral("/dev/sdc"));
        QCOMPARE(element->m_strScsiTarget, QStringLiteral("3"));
        QCOMPARE(element->m_strPortWwn, QStringLiteral("50.0A.09.81.00.00.00.01"));
        // The values behind the texts.
        QVERIFY(SameWwn(element->m_wwnPort, WWN{{0x50, 0x0A, 0x09, 0x81, 0, 0, 0, 1}}));
        QVERIFY(SameWwn(element->m_wwnNode, WWN{{0x50, 0x0A, 0x09, 0x80, 0, 0, 0, 1}}));
        QCOMPARE(element->m_nFcId, 0x0A0100u);
        // The flag says that the number is real. Without it, a target that the OS did not number
        // could not be told from target 0.
        QVERIFY(element->m_bScsiTargetKnown);
        QCOMPARE(element->m_nScsiTarget, 3u);
        QVERIFY(element->m_bFcpLunKnown);
        QCOMPARE(element->m_nFcpLun, quint64{0});  // the first LUN of the mapping
        QVERIFY(element->m_bCapacityRead);
        QCOMPARE(element->m_nBlocks, quint64{2 * 1024 * 1024});
        auto* lun5 = discovery.ElementOf<CLunElement>(discovery.Child(targetItem, QStringLiteral("LUN   5")));
        QCOMPARE(lun5->m_strLun, QStringLiteral("5"));
        QCOMPARE(lun5->m_nLun, std::int16_t{5});
        // The first level of the LUN is kept as its bytes lie in memory, 00 05, and read as a
        // little-endian number that gives 0x0500. The plain number 5 is in m_nLun, so the two must
        // not be exchanged when a command is built.
        QCOMPARE(lun5->m_nFcpLun, quint64{0x0500});
        auto* big = discovery.ElementOf<CTargetElement>(discovery.m_tree.NextSiblingItem(targetItem));
        // 2^33 blocks of 512 bytes are 2^42 bytes, or 4,194,304 units of 2^20 bytes. A block count
        // cut to 32 bits would be 0. The text has one comma, before the last three digits, however
        // long the number is.
        QCOMPARE(big->m_strCapacity, QStringLiteral("4194,304 Mbytes"));  // 4 TiB: the 64-bit block count
    }
    QCOMPARE(discovery.Root()->m_nTargets, 2);  // each target counted once, though reached twice
}

void TestDiscovery::failuresShowUnavailable()
{
    const QString target = QStringLiteral("50:0a:09:81:00:00:00:01");
    // Four library calls fail on every attempt, while enumeration and the mapping read still work.
    // The items are therefore found and placed, but the texts that come from the failing calls
    // have no data.
    QJsonObject topology = Topology(
        QStringLiteral("local"),
        {Host(QStringLiteral("local"),
              {Adapter(Wwn(0x10, 1), kFabricA,
                       {{QStringLiteral("mappings"),
                         QJsonArray{QJsonObject{{QStringLiteral("target"), target}, {QStringLiteral("luns"), QJsonArray{0}}}}}})})},
        {{QStringLiteral("faults"),
          QJsonArray{Fault(QStringLiteral("GetServerAttributes"), {{QStringLiteral("status"), 254}}),
                     Fault(QStringLiteral("ScsiInquiry"), {{QStringLiteral("status"), 254}}),
                     Fault(QStringLiteral("ScsiReadCapacity"), {{QStringLiteral("status"), 254}}),
                     Fault(QStringLiteral("ScsiReportLUNs"), {{QStringLiteral("status"), 254}})}}});
    topology.insert(QStringLiteral("targets"),
                    QJsonArray{QJsonObject{{QStringLiteral("portWwn"), target},
                                           {QStringLiteral("nodeWwn"), QStringLiteral("50:0a:09:80:00:00:00:01")},
                                           {QStringLiteral("luns"), QJsonArray{QJsonObject{{QStringLiteral("lun"), 0},
                                                                                           {QStringLiteral("blocks"), 100}}}}}});
    SanFixture sanFixture(topology);
    Discovery discovery;
    QVERIFY(discovery.RunPass());
    // The host item still has the text "local", because its place in the tree comes from the
    // adapter's record. The name inside the element comes from the server attributes, which
    // failed, and so it differs from the item text.
    const HTREEITEM host = discovery.Child(discovery.m_tree.RootItem(), QStringLiteral("local"));
    QVERIFY(host);  // created all the same
    auto* hostElement = discovery.ElementOf<CHostElement>(host);
    QCOMPARE(hostElement->m_strName, QStringLiteral("Unavailable"));
    QCOMPARE(hostElement->m_strFirmwareLocation, QStringLiteral("Unavailable"));
    QCOMPARE(hostElement->m_strDriverLocation, QStringLiteral("Unavailable"));
    // The description stays empty and does not read "Unavailable" like the other host texts. Both
    // forms have to survive a change to how failures are filled in.
    QVERIFY(hostElement->m_strDescription.isEmpty());
    // The target item exists even though nothing could be read from the target itself: the
    // adapter's mapping is enough to create it.
    const HTREEITEM targetItem = discovery.m_tree.FirstChildItem(discovery.m_tree.FirstChildItem(host));
    auto* element = discovery.ElementOf<CTargetElement>(targetItem);
    for (const QString* text : {&element->m_strVendorId, &element->m_strProductId, &element->m_strRevision,
                                &element->m_strCapacity, &element->m_strBlockLength})
        QCOMPARE(*text, QStringLiteral("Unavailable"));
    // The mapping names LUN 0 and the target has it, yet no LUN item appears. The items under a
    // target depend on REPORT LUNS, which fails here.
    QVERIFY(discovery.ChildTexts(targetItem).isEmpty());
}

void TestDiscovery::requestsDuringAPassYieldOneMorePass()
{
    // The delay of 400 ms holds the first pass in its enumeration long enough for the later
    // requests to arrive while it is still running.
    SanFixture sanFixture(Topology(QStringLiteral("local"),
                                   {Host(QStringLiteral("local"), {Adapter(Wwn(0x10, 1), kFabricA)})},
                                   {{QStringLiteral("faults"), QJsonArray{Fault(QStringLiteral("GetLocalAdapterInfo"),
                                                                                {{QStringLiteral("delayMs"), 400}})}}}));
    Discovery discovery;
    discovery.m_controller.Rediscover();
    // Waits until the pass has reached the library. Requests sent sooner could be merged with the
    // first one before any pass had begun, and the test would then prove something else.
    QVERIFY(QTest::qWaitFor([&] { return Probe().localInfoCalls.load() > 0; }, kPassTimeoutMs));
    // Three requests during one pass ask for the same thing, a fresh look once this one is over,
    // so they leave a single further pass behind: 1 + 1 = 2, not 1 + 3 = 4.
    for (int i = 0; i < 3; ++i)
        discovery.m_controller.Rediscover();
    QVERIFY(QTest::qWaitFor([&] { return discovery.m_passesEnded == 2; }, kPassTimeoutMs));
    // Reaching two passes does not show that there is no third. The extra second gives one time to
    // start, and the checks after it would see it.
    QTest::qWait(1000);
    QCOMPARE(discovery.m_passesEnded, 2);
    // With one local adapter, each pass makes one of these calls, so two calls confirm from the
    // library's side that two passes ran.
    QCOMPARE(Probe().localInfoCalls.load(), 2);
}

void TestDiscovery::capacityText_data()
{
    QTest::addColumn<quint64>("blocks");
    QTest::addColumn<uint>("blockLength");
    QTest::addColumn<QString>("text");
    QTest::newRow("1024 MiB") << quint64{2 * 1024 * 1024} << 512u << "1,024 Mbytes";
    QTest::newRow("1000 MiB") << quint64{1000 * 1024} << 1024u << "1,000 Mbytes";
    // Three digits or fewer get no comma, so this row and the one before it mark the two sides of
    // the boundary.
    QTest::newRow("999 MiB") << quint64{999 * 1024} << 1024u << "999 Mbytes";
    // 2047 blocks of 512 bytes are one block short of 2^20 bytes, or 0.9995 units. Rounding to
    // nearest gives 1, while cutting off the fraction would give 0.
    QTest::newRow("rounded to nearest") << quint64{1024 + 1023} << 512u << "1 Mbytes";
    QTest::newRow("nothing") << quint64{0} << 512u << "0 Mbytes";
    // 2^32 blocks is the first count that does not fit in 32 bits. The result is 2^41 / 2^20 =
    // 2^21, or 2097152.
    QTest::newRow("2 TiB") << quint64{4294967296ULL} << 512u << "2097,152 Mbytes";
    QTest::newRow("beyond 32-bit mebibytes") << quint64{1ULL << 40} << 4096u << "4294967,296 Mbytes";
    // The result, 2^64 - 1, still fits in 64 bits, but the product of blocks and block length
    // takes up to 84 bits. A plain 64-bit multiplication would already lose the upper part.
    QTest::newRow("largest 64-bit mebibytes") << ~quint64{0} << (1u << 20) << "18446744073709551,615 Mbytes";
    // The result is exactly 2^64 (2^53 * 2^31 / 2^20), one more than a 64-bit integer can hold, so
    // the quotient needs more room as well as the product.
    QTest::newRow("2^64 mebibytes") << quint64{1ULL << 53} << (1u << 31) << "18446744073709551,616 Mbytes";
    // The product is 2^84 - 2^19, so dividing by 2^20 leaves 2^64 - 0.5. The exact half is rounded
    // up, and it is the rounding step alone that carries the result past 64 bits.
    QTest::newRow("rounded up to 2^64 mebibytes") << quint64{4504149450301441ULL} << 4294443008u
                                                   << "18446744073709551,616 Mbytes";
    // Both factors are at their maximum. The exact quotient lies just above 2^76 - 2^44 - 2^12,
    // which gives the digits shown. A double has 53 bits of precision and could not produce them
    // all.
    QTest::newRow("largest READ CAPACITY answer") << ~quint64{0} << 0xFFFFFFFFu << "75557863708322137370,624 Mbytes";
    // (2^64 - 1) * 2^31 / 2^20 is 2^75 - 2048 without a remainder, so this row checks the long
    // digit string without any rounding.
    QTest::newRow("2^31-byte blocks") << ~quint64{0} << (1u << 31) << "37778931862957161707,520 Mbytes";
}

void TestDiscovery::capacityText()
{
    QFETCH(quint64, blocks);
    QFETCH(uint, blockLength);
    QFETCH(QString, text);
    QCOMPARE(FormatCapacity(blocks, blockLength), text);
}

void TestDiscovery::lunItemText_data()
{
    QTest::addColumn<int>("lun");
    QTest::addColumn<QString>("text");
    QTest::newRow("5") << 5 << "LUN   5";
    QTest::newRow("123") << 123 << "LUN 123";
    // Three columns are a minimum width and not a limit: a longer number keeps all its digits and
    // the text simply grows.
    QTest::newRow("4096") << 4096 << "LUN 4096";
    // The minus sign takes one of the three columns, which leaves a single blank of padding. LUN
    // numbers are signed 16-bit values, so a negative one can reach this function.
    QTest::newRow("negative") << -1 << "LUN  -1";
}

void TestDiscovery::lunItemText()
{
    QFETCH(int, lun);
    QFETCH(QString, text);
    QCOMPARE(FormatLunItemText(lun), text);
}

// A mapping entry fills the target's texts as the page shows them and the values behind them. A
// number the entry does not have (a target without a logical unit, one the OS did not number) is
// not known, with an empty text; the SCSI bus always has a number, all ones included.
void TestDiscovery::mappingEntryFillsTextsAndValues_data()
{
    QTest::addColumn<uint>("fcId");
    QTest::addColumn<quint64>("fcpLun");
    QTest::addColumn<uint>("bus");
    QTest::addColumn<uint>("scsiTarget");
    QTest::addColumn<uint>("osLun");
    QTest::addColumn<QStringList>("texts");  // FC ID, FCP LUN, bus, target, OS LUN
    // This marker belongs to the 32-bit SCSI numbers. The FCP LUN is 64 bits wide and has a marker
    // of its own, so the two cannot stand in for each other.
    const uint none = KAVO_SCSI_NUMBER_NONE;
    // The FCP LUN is shown in groups of 16 bits, starting with the lowest. 0x0500 has 0500 in its
    // lowest group and zeros above, so the text begins with 0500.
    QTest::newRow("LUN 5") << 0x0A0100u << quint64{0x0500} << 0u << 3u << 5u
                           << QStringList{"A0100", "0500 0000 0000 0000", "0", "3", "5"};
    QTest::newRow("no logical unit") << 0x4D1800u << quint64{KAVO_FCP_LUN_NONE} << 0u << 1u << none
                                     << QStringList{"4D1800", "", "0", "1", ""};
    QTest::newRow("no SCSI target number") << 0xEFu << quint64{KAVO_FCP_LUN_NONE} << 0u << none << none
                                           << QStringList{"EF", "", "0", "", ""};
    // The 32-bit numbers are shown as signed: 0xFFFFFFFF reads -1 and 0x80000000 reads
    // -2147483648. The FC ID has at least two digits, so 5 reads 05. The FCP LUN
    // 0x0100000000000040 has 0040 in its lowest group and 0100 in its highest, which end up first
    // and last.
    QTest::newRow("all-ones bus, numbers past 2^31") << 0x5u << quint64{0x0100000000000040} << 0xFFFFFFFFu << 0x80000000u
                                                     << 0x7FFFFFFFu
                                                     << QStringList{"05", "0040 0000 0000 0100", "-1", "-2147483648", "2147483647"};
}

void TestDiscovery::mappingEntryFillsTextsAndValues()
{
    QFETCH(uint, fcId);
    QFETCH(quint64, fcpLun);
    QFETCH(uint, bus);
    QFETCH(uint, scsiTarget);
    QFETCH(uint, osLun);
    QFETCH(QStringList, texts);
    // Zero-filled, so a field that the test does not set has a defined value, and the device name
    // buffer is terminated whatever is copied into it.
    KavoFcpScsiEntry entry{};
    std::strcpy(entry.OSDeviceName, "/dev/sdc");
    entry.FcId = fcId;
    entry.FcpLun = fcpLun;
    entry.ScsiBusNumber = bus;
    entry.ScsiTargetNumber = scsiTarget;
    entry.ScsiOSLun = osLun;
    entry.PortWWN = WwnOf(0x500A098100000001);
    entry.NodeWWN = WwnOf(0x500A098000000001);
    CTargetElement target(nullptr);
    // Two steps that need neither a SAN nor a tree: MappingFields turns the library's entry into
    // texts and values, and FillTarget puts them into the element. That makes it possible to test
    // values no simulated SAN would have to offer.
    FillTarget(target, MappingFields(CValueFormatter(), entry));

    QCOMPARE((QStringList{target.m_strFcId, target.m_strFcpLun, target.m_strScsiBus, target.m_strScsiTarget,
                          target.m_strScsiOsLun}),
             texts);
    QCOMPARE(target.m_strPortWwn, QStringLiteral("50.0A.09.81.00.00.00.01"));
    QCOMPARE(target.m_strNodeWwn, QStringLiteral("50.0A.09.80.00.00.00.01"));
    QCOMPARE(target.m_strOsDeviceName, QStringLiteral("/dev/sdc"));
    QVERIFY(SameWwn(target.m_wwnPort, entry.PortWWN));
    QVERIFY(SameWwn(target.m_wwnNode, entry.NodeWWN));
    QCOMPARE(target.m_nFcId, fcId);
    // The bus is compared directly and has no flag for being known, in contrast to the three
    // numbers below.
    QCOMPARE(target.m_nScsiBus, bus);
    // A number that is not known leaves its flag false and its value 0. The library's marker must
    // not get through to the element, where later code could take it for a real number.
    const bool lunKnown = fcpLun != KAVO_FCP_LUN_NONE;
    QCOMPARE(target.m_bFcpLunKnown, lunKnown);
    QCOMPARE(target.m_nFcpLun, lunKnown ? fcpLun : 0);
    QCOMPARE(target.m_bScsiTargetKnown, scsiTarget != KAVO_SCSI_NUMBER_NONE);
    QCOMPARE(target.m_nScsiTarget, scsiTarget != KAVO_SCSI_NUMBER_NONE ? scsiTarget : 0u);
    QCOMPARE(target.m_bScsiOsLunKnown, osLun != KAVO_SCSI_NUMBER_NONE);
    QCOMPARE(target.m_nScsiOsLun, osLun != KAVO_SCSI_NUMBER_NONE ? osLun : 0u);
    // The mapping says nothing of INQUIRY and READ CAPACITY.
    QVERIFY(!target.m_bInquiryRead);
    QVERIFY(!target.m_bCapacityRead);
}

// A REPORT LUNS entry gives the LUN's number (the signed 16 bits at byte 2), its first level as
// the SCSI commands take it, and the texts.
void TestDiscovery::reportedLunFillsTextsAndValues_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<int>("number");
    QTest::addColumn<quint64>("fcpLun");
    QTest::addColumn<QStringList>("texts");  // item, LUN, hierarchical LUN
    // Bytes 0 and 1 (00 05) are the first level and give 0x0500 when read low byte first. Bytes 2
    // and 3 (05 00) give the number 5 in the same way. The text shows the four byte pairs read
    // like this.
    QTest::newRow("5") << QByteArray::fromHex("0005050000000000") << 5 << quint64{0x0500}
                       << QStringList{"LUN   5", "5", "0500 0005 0000 0000"};
    // The number ff ff is -1 as a signed 16-bit value. The first level 40 01 gives 0x0140 and is
    // not affected by the sign.
    QTest::newRow("negative") << QByteArray::fromHex("4001ffff00000000") << -1 << quint64{0x0140}
                              << QStringList{"LUN  -1", "-1", "0140 FFFF 0000 0000"};
    // The third pair, 12 34, appears in the text as 3412 but not in the value, which stays at
    // 0x0700. The value holds the first level alone, so the text is where a deeper level can be
    // seen.
    QTest::newRow("second level") << QByteArray::fromHex("0007070012340000") << 7 << quint64{0x0700}
                                  << QStringList{"LUN   7", "7", "0700 0007 3412 0000"};
}

void TestDiscovery::reportedLunFillsTextsAndValues()
{
    QFETCH(QByteArray, entry);
    QFETCH(int, number);
    QFETCH(quint64, fcpLun);
    QFETCH(QStringList, texts);
    Bytes8 bytes{};
    // The copy does not check the length, so a row must not hold more than eight bytes, that is
    // sixteen hexadecimal digits.
    std::copy(entry.cbegin(), entry.cend(), bytes.begin());
    const LunFields fields = ReportedLunFields(CValueFormatter(), bytes);
    CLunElement lun(nullptr);
    FillLun(lun, fields);
    QCOMPARE((QStringList{fields.itemText, lun.m_strLun, lun.m_strHierLun}), texts);
    // The braces allow only a conversion that cannot lose anything, here from 16 bits to int, and
    // keep the sign, which the row with -1 needs.
    QCOMPARE(int{lun.m_nLun}, number);
    QCOMPARE(lun.m_nFcpLun, fcpLun);
}

void TestDiscovery::closeDuringASlowPass_data()
{
    QTest::addColumn<QString>("hangingOp");
    // The two rows stop the pass at different places. In this one the tree builder itself is
    // stuck, and in the next the workers are, while the master waits for them.
    QTest::newRow("tree builder in a library call") << "GetHBAAttributes";
    QTest::newRow("master waiting for enumeration") << "GetDiscoveredAdapterInfo";
}

void TestDiscovery::closeDuringASlowPass()
{
    QFETCH(QString, hangingOp);
    SanFixture sanFixture(Topology(QStringLiteral("local"),
                                   {Host(QStringLiteral("local"), {Adapter(Wwn(0x10, 1), kFabricA)}),
                                    Host(QStringLiteral("remote"), {Adapter(Wwn(0x10, 2), kFabricA)})},
                                   {{QStringLiteral("faults"),
                                     QJsonArray{Fault(hangingOp, {{QStringLiteral("hang"), true}})}}}));
    // Held by a pointer so that the discovery can be destroyed in the middle of the test, with the
    // fixture and the event loop still running afterwards.
    auto discovery = std::make_unique<Discovery>();
    discovery->m_controller.Rediscover();
    QTest::qWait(300);  // the pass is now stuck in the library
    QVERIFY(discovery->m_controller.IsDiscovering());
    Stopwatch watch;
    discovery->m_controller.StopDiscoveryThreads();
    // The library call is still hanging at this point, since only Kavo_ExitLib below lets it go.
    // Returning within five seconds therefore shows that a stop does not wait for the threads to
    // finish, which would freeze a closing window.
    QVERIFY2(watch.elapsedMs() < 5000, qPrintable(QString::number(watch.elapsedMs())));
    CDiscoveryController& controller = discovery->m_controller;
    Kavo_ExitLib();  // releases the hanging call
    // The threads have to be gone before the discovery is destroyed further down, because they use
    // its context. The wait has a limit, so a thread that does not end fails the test and does not
    // hang it.
    QVERIFY(controller.WaitForThreadsToEnd(10000));
    // The stopped master counted no pass and left the pass's lists to the tree builder, which
    // may still have been using them (they are cleared by the next pass, never by a stop).
    CDiscoveryContext& context = controller.Context();
    QCOMPARE(context.m_nPassesCompleted.load(), 0);
    // In this row one group was already listed when the builder got stuck, and it must still be
    // there after the stop. Clearing the list from another thread could pull it away from under
    // the builder.
    if (hangingOp == QLatin1StringView("GetHBAAttributes"))
        QCOMPARE(context.m_groupList.Size(), std::size_t{1});
    discovery.reset();  // the tree and its elements go; nothing may touch them afterwards
    // The wait runs the event loop, so anything still queued for the destroyed tree would be
    // delivered now and show up as a crash here.
    QTest::qWait(100);
}

namespace {

// A tree on a slow GUI thread: each adapter insertion takes kInsertMs, so the tree builder runs
// ahead and its records pile up for the GUI thread. Notes the insertions in the order made; its
// first adapter insertion can wait until the builder has taken every record.
class SlowTree : public CHBATreeCtrl
{
public:
    // Real time, not the manual clock. Twelve insertions take at least 240 ms in all, far longer
    // than the builder needs for its reads.
    static constexpr int kInsertMs = 20;

    HTREEITEM InsertAdapter(HTREEITEM parent, const QString& text, int expandDepth) override
    {
        // An empty function means no waiting, and the counter limits the wait to the first
        // insertion. This loop blocks the GUI thread on purpose, so the condition can come true
        // only if the builder goes on without it.
        if (m_firstInsertWaitsFor && m_adapterInserts == 0) {
            // The limit uses the steady clock because the manual one does not move by itself.
            // After ten seconds the test goes on and fails on the flag below, where it would
            // otherwise hang.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!m_firstInsertWaitsFor() && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // The condition is asked once more, because the loop may have ended by running out of
            // time. Only the test that sets the condition looks at the result.
            m_tookAllRecordsFirst = m_firstInsertWaitsFor();
        }
        ++m_adapterInserts;
        std::this_thread::sleep_for(std::chrono::milliseconds(kInsertMs));
        m_inserts << QStringLiteral("adapter ") + text;
        const HTREEITEM item = CHBATreeCtrl::InsertAdapter(parent, text, expandDepth);
        // The new item is remembered with its text, so that a target inserted under it later can
        // be logged with the name of its adapter.
        m_adapterTexts.insert(item, text);
        return item;
    }
    HTREEITEM InsertTarget(HTREEITEM parent, const QString& text, bool isNew, int expandDepth) override
    {
        const HTREEITEM item = CHBATreeCtrl::InsertTarget(parent, text, isNew, expandDepth);
        // The adapter's name is passed on to the target item, because a LUN knows just its target.
        // This has to happen before any LUN is inserted under that target. The log then names the
        // adapter at all three levels.
        m_adapterOf.insert(item, m_adapterTexts.value(parent));
        m_inserts << QStringLiteral("target of ") + m_adapterTexts.value(parent);
        return item;
    }
    HTREEITEM InsertLun(HTREEITEM parent, const QString& text, int expandDepth) override
    {
        m_inserts << QStringLiteral("lun of ") + m_adapterOf.value(parent);
        return CHBATreeCtrl::InsertLun(parent, text, expandDepth);
    }

    std::function<bool()> m_firstInsertWaitsFor;
    bool m_tookAllRecordsFirst = false;
    int m_adapterInserts = 0;
    QStringList m_inserts;

private:
    QHash<HTREEITEM, QString> m_adapterTexts;
    QHash<HTREEITEM, QString> m_adapterOf;  // of a target item
};

QJsonObject Lun(int number)
{
    return {{QStringLiteral("lun"), number}, {QStringLiteral("blocks"), 2048}};
}

// `hosts` hosts of `adapters` adapters each; every adapter reaches a target of its own with two LUNs.
QJsonObject AdaptersWithTargets(int hosts, int adapters)
{
    QJsonArray hostList;
    QJsonArray targets;
    for (int h = 0; h < hosts; ++h) {
        QJsonArray adapterList;
        for (int a = 0; a < adapters; ++a) {
            // Host and adapter index become the last two bytes, in two hexadecimal digits each:
            // host 1 and adapter 2 give 50:0a:09:81:00:00:01:02. The targets are thus distinct,
            // which the target count relies on. Either index has to stay below 256, as a larger
            // one would need a third digit.
            const QString target = QStringLiteral("50:0a:09:81:00:00:%1:%2").arg(h, 2, 16, QLatin1Char('0')).arg(a, 2, 16, QLatin1Char('0'));
            const QJsonObject mapping{{QStringLiteral("target"), target}, {QStringLiteral("luns"), QJsonArray{0, 1}}};
            adapterList.append(Adapter(Wwn(0x10 + h, a + 1), kFabricA, {{QStringLiteral("mappings"), QJsonArray{mapping}}}));
            // The node WWN differs from the port WWN in the fourth byte alone. The first 11
            // characters, "50:0a:09:81", are replaced and the rest is kept, so the node WWNs are
            // distinct as well.
            targets.append(QJsonObject{{QStringLiteral("portWwn"), target},
                                       {QStringLiteral("nodeWwn"), QStringLiteral("50:0a:09:80") + target.mid(11)},
                                       {QStringLiteral("luns"), QJsonArray{Lun(0), Lun(1)}}});
        }
        hostList.append(Host(QStringLiteral("host%1").arg(h), adapterList));
    }
    // host0 is the local host, so there must be at least one host. The adapters of the others are
    // found from there.
    QJsonObject topology = Topology(QStringLiteral("host0"), hostList);
    topology.insert(QStringLiteral("targets"), targets);
    return topology;
}

}  // namespace

// The GUI thread is slow: the tree builder takes and reads every record without waiting for it,
// and the GUI thread still gets every record, whole and in order: each adapter's targets and
// LUNs come right after it, before the next adapter.
void TestDiscovery::aSlowGuiThreadHoldsNoRecordBack()
{
    constexpr int kHosts = 4;
    constexpr int kAdapters = 3;
    SanFixture sanFixture(AdaptersWithTargets(kHosts, kAdapters));
    // Checks that the library accepted the topology, so a mistake in the generated SAN is reported
    // here and not as a confusing count later.
    QCOMPARE(sanFixture.initStatus(), KAVO_OK);
    BasicDiscovery<SlowTree> discovery;
    CAdapterRecordQueue& queue = discovery.m_controller.Context().m_adapterQueue;
    // True when all 12 records have been queued and the builder has taken the last one. It is
    // asked while the GUI thread is blocked in the first insertion, so a builder that waited for
    // that thread would make it stay false.
    discovery.m_tree.m_firstInsertWaitsFor = [&queue] { return queue.Count() == kHosts * kAdapters && queue.IsDrained(); };
    QVERIFY(discovery.RunPass());
    QVERIFY(discovery.m_tree.m_tookAllRecordsFirst);

    QString adapter;
    int adapters = 0;
    // Walks the log and keeps the latest adapter. The others must name that same one: "adapter X",
    // "target of X", "lun of X", "lun of X" passes, while a "lun of X" after "adapter Y" means
    // that two records were mixed.
    for (const QString& insert : discovery.m_tree.m_inserts) {
        if (insert.startsWith(QLatin1StringView("adapter "))) {
            // Cuts off "adapter ", which is 8 characters long, and leaves the name in the form
            // used by the target and LUN entries.
            adapter = insert.mid(8);
            ++adapters;
        } else {
            QVERIFY2(insert == "target of " + adapter || insert == "lun of " + adapter, qPrintable(insert + " after " + adapter));
        }
    }
    QCOMPARE(adapters, kHosts * kAdapters);
    // 12 adapters with 4 insertions each make 48. The order check alone would not notice a target
    // or LUN that is missing altogether.
    QCOMPARE(discovery.m_tree.m_inserts.size(), kHosts * kAdapters * 4);  // adapter, target, two LUNs
    const CRootElement* counts = discovery.Root();
    QCOMPARE(counts->m_nHosts, kHosts);
    QCOMPARE(counts->m_nAdapters, kHosts * kAdapters);
    QCOMPARE(counts->m_nTargets, kHosts * kAdapters);
    const HTREEITEM root = discovery.m_tree.RootItem();
    QCOMPARE(discovery.ChildTexts(root), (QStringList{"host0", "host1", "host2", "host3"}));
    for (int h = 0; h < kHosts; ++h) {
        const HTREEITEM host = discovery.Child(root, QStringLiteral("host%1").arg(h));
        QCOMPARE(discovery.ElementOf<CHostElement>(host)->m_strName, QStringLiteral("host%1").arg(h));
        QStringList expected;
        for (int a = 0; a < kAdapters; ++a)
            expected << AdapterText(Wwn(0x10 + h, a + 1));
        QCOMPARE(discovery.ChildTexts(host), expected);
        // The finished tree is checked as well as the log: each adapter has its attributes, and
        // its first child, the target, has both LUNs.
        for (HTREEITEM item = discovery.m_tree.FirstChildItem(host); item; item = discovery.m_tree.NextSiblingItem(item)) {
            QVERIFY(discovery.ElementOf<CAdapterElement>(item)->m_bHbaValid);
            QCOMPARE(discovery.ChildTexts(discovery.m_tree.FirstChildItem(item)), (QStringList{"LUN   0", "LUN   1"}));
        }
    }
}

// A stop (the window closing, velmora-cli giving up) while records wait for the GUI thread: they
// never reach the tree, which may go at once.
void TestDiscovery::aStopDropsTheRecordsInFlight()
{
    constexpr int kHosts = 4;
    constexpr int kAdapters = 5;
    SanFixture sanFixture(AdaptersWithTargets(kHosts, kAdapters));
    QCOMPARE(sanFixture.initStatus(), KAVO_OK);
    auto discovery = std::make_unique<BasicDiscovery<SlowTree>>();
    CDiscoveryController& controller = discovery->m_controller;
    CAdapterRecordQueue& queue = controller.Context().m_adapterQueue;
    discovery->m_controller.Rediscover();
    // Some adapters in the tree, every record taken: the rest waits for the GUI thread.
    QVERIFY(QTest::qWaitFor([&] { return discovery->m_tree.m_adapterInserts >= 2 && queue.Count() == kHosts * kAdapters && queue.IsDrained(); }, kPassTimeoutMs));
    const int inserted = discovery->m_tree.m_adapterInserts;
    // Fewer than 18 of the 20 adapters may be in the tree, so at least three are still waiting. If
    // nearly all had been inserted, the check after the stop would pass without proving much.
    QVERIFY(inserted < kHosts * kAdapters - 2);
    controller.StopDiscoveryThreads();
    QVERIFY(controller.WaitForThreadsToEnd(10000));
    // 300 ms with the event loop running, enough for up to 15 insertions of 20 ms each. A record
    // that had survived the stop would be inserted in this time and raise the count.
    QTest::qWait(3 * SlowTree::kInsertMs * 5);
    QCOMPARE(discovery->m_tree.m_adapterInserts, inserted);
    // A stopped pass does not report an end, so nobody takes the half-filled tree for a complete
    // one.
    QCOMPARE(discovery->m_passesEnded, 0);
    discovery.reset();  // the tree and its elements go; nothing may touch them afterwards
    QTest::qWait(100);
}

// Creates main(), which sets up the application object and runs the private slots as tests. The
// two slots defined further down are declared in the class, so they are included although they
// come after this line.
QTEST_MAIN(TestDiscovery)
namespace {

// Moves the clock on at every hold of the view, so the view is put back after every record; each
// time, counts the adapters in the view whose record is not finished (attributes not yet read).
class WholeRecordTree : public CHBATreeCtrl
{
public:
    // The clock moves before the base class begins the hold, so the restore interval has passed by
    // the time the record is done. The count comes after the base class has switched drawing on
    // again, because the view has its items back only then.
    void SetRedraw(bool on) override
    {
        if (!on && m_clock)
            m_clock->advance(CViewHold::kRestoreIntervalMs);
        CHBATreeCtrl::SetRedraw(on);
        if (on)
            CountUnfinishedAdapters();
    }

    // Set by the test before the pass. It must be the clock that discovery itself reads, or moving
    // it would not shorten any hold.
    platform::ManualClock* m_clock = nullptr;
    int m_viewsShown = 0;
    int m_unfinishedSeen = 0;

private:
    // The view's own items: held items are not among them.
    void CountUnfinishedAdapters()
    {
        ++m_viewsShown;
        const QAbstractItemModel& items = *model();
        const QModelIndex root = items.index(0, 0);
        // An empty view has no valid root index and the loop ends at once. That view is still
        // counted as shown, but adds no unfinished adapters.
        for (int g = 0; root.isValid() && g < items.rowCount(root); ++g) {
            const QModelIndex group = items.index(g, 0, root);
            for (int a = 0; a < items.rowCount(group); ++a) {
                // The cast depends on the depth: root, then groups, then adapters. An item without
                // an element counts as unfinished, since the user would see an entry with nothing
                // behind it.
                const auto* adapter = static_cast<const CAdapterElement*>(IndexElement(items.index(a, 0, group)));
                if (!adapter || !adapter->m_bHbaValid)
                    ++m_unfinishedSeen;
            }
        }
    }
};

}  // namespace

// Records follow each other through the GUI thread; whenever the view is put back during a pass,
// the user sees only records whose reads are in, never one whose adapter was just placed.
void TestDiscovery::theViewShowsOnlyWholeRecords()
{
    QJsonArray hosts;
    for (int h = 0; h < 4; ++h) {
        QJsonArray adapters;
        // The formula numbers the adapters 1 to 12 across the hosts, for example 3 * 3 + 2 + 1 =
        // 12 for the last one, so none is dropped as already seen.
        for (int a = 0; a < 3; ++a)
            adapters.append(Adapter(Wwn(0x10, h * 3 + a + 1), kFabricA));
        hosts.append(Host(QStringLiteral("host%1").arg(h), adapters));
    }
    // Each call takes a little while, so records reach the GUI thread one at a time, each in a
    // hold of its own, however fast the GUI thread takes what is posted to it.
    const QJsonObject latency{{QStringLiteral("latencyMs"), QJsonObject{{QStringLiteral("local"), 5}, {QStringLiteral("remote"), 5}}}};
    SanFixture sanFixture(Topology(QStringLiteral("host0"), hosts, latency));
    BasicDiscovery<WholeRecordTree> discovery;
    // The same clock that initTestCase gave to the platform layer, so advancing it in SetRedraw is
    // what the code under test sees.
    discovery.m_tree.m_clock = &m_clock;
    QVERIFY(discovery.RunPass());
    QCOMPARE(discovery.AdapterItems(), 12);
    QCOMPARE(discovery.m_tree.m_unfinishedSeen, 0);
    // Guards the check before it: had the view been put back just once at the end, no unfinished
    // record could have been seen. At least one showing per adapter is required.
    QVERIFY2(discovery.m_tree.m_viewsShown >= 12, qPrintable(QString::number(discovery.m_tree.m_viewsShown)));
}

// The window rebuilds its pages from complete data in the pause at a pass's end; a program without
// a window (velmora-cli, the exporter, the benchmark) has nothing to rebuild and goes on at once.
void TestDiscovery::onlyTheWindowPausesAtAPassEnd()
{
    SanFixture sanFixture(Topology(QStringLiteral("local"), {Host(QStringLiteral("local"), {Adapter(Wwn(0x10, 1), kFabricA)})}));
    {
        // The window's discovery lives in a block of its own, so its tree and threads are gone
        // before the second runner starts on the same library.
        Discovery window;
        const std::int64_t before = m_clock.elapsedMs();
        QVERIFY(window.RunPass());
        // The pause is read from the manual clock, which it moves forward without any real
        // waiting. The limit is a minimum, because retries or other pauses may add to it.
        QVERIFY2(m_clock.elapsedMs() - before >= kPassEndPauseMs, qPrintable(QString::number(m_clock.elapsedMs() - before)));
    }
    CHBATreeCtrl tree;
    // The runner gets a pointer to the tree, so the tree is declared first and destroyed last.
    CDiscoveryPassRunner noWindow(&tree);
    // Start has to succeed before RunPass is called. It is left out of the measurement, which
    // covers the pass alone.
    QVERIFY(noWindow.Start());
    const std::int64_t before = m_clock.elapsedMs();
    noWindow.RunPass();
    QVERIFY2(m_clock.elapsedMs() - before < kPassEndPauseMs, qPrintable(QString::number(m_clock.elapsedMs() - before)));
    const auto* root = static_cast<const CRootElement*>(tree.ItemElement(tree.RootItem()));
    QVERIFY(root);
    // The adapter was found, so the pass was short because it left out the pause and not because
    // it did nothing.
    QCOMPARE(root->m_nAdapters, 1);
}

#include "tst_discovery.moc"
