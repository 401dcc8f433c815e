// What a discovery pass does when the library, the tree or the platform fails: whatever fails is
// missing from the tree, everything else is there, and the pass still ends.
#include "discoveryharness.h"
#include "platform/clock.h"
#include "platform/faults.h"
#include "sanfixture.h"

#include <QJsonArray>
#include <QTest>

using namespace san;

namespace {

// A tree that refuses the items named in `refuse` (each name once), and optionally every reset,
// as a tree that is going away does.
class RefusingTree : public CHBATreeCtrl
{
public:
    // Every call is counted, refused or not, so a test can see that a reset was attempted. A
    // refusal returns before the base class is reached, so the items already in the tree stay as
    // they are.
    bool ResetTree(const QString& rootText) override
    {
        ++resetCalls;
        return !refuseReset && CHBATreeCtrl::ResetTree(rootText);
    }
    // Like the other inserts below, this decides on the text before calling the base class. A
    // refused item therefore leaves no trace in the tree, and the caller sees only the null
    // handle.
    HTREEITEM InsertFabric(const QString& text, int expandDepth) override
    {
        return Refuses(text) ? nullptr : CHBATreeCtrl::InsertFabric(text, expandDepth);
    }
    HTREEITEM InsertHost(const QString& text, bool isLocalHost, int expandDepth) override
    {
        return Refuses(text) ? nullptr : CHBATreeCtrl::InsertHost(text, isLocalHost, expandDepth);
    }
    HTREEITEM InsertAdapter(HTREEITEM parent, const QString& text, int expandDepth) override
    {
        return Refuses(text) ? nullptr : CHBATreeCtrl::InsertAdapter(parent, text, expandDepth);
    }
    HTREEITEM InsertTarget(HTREEITEM parent, const QString& text, bool isNew, int expandDepth) override
    {
        return Refuses(text) ? nullptr : CHBATreeCtrl::InsertTarget(parent, text, isNew, expandDepth);
    }
    // The parent plays no part in the match. A LUN text that occurs under several targets is
    // refused wherever it is inserted first.
    HTREEITEM InsertLun(HTREEITEM parent, const QString& text, int expandDepth) override
    {
        return Refuses(text) ? nullptr : CHBATreeCtrl::InsertLun(parent, text, expandDepth);
    }

    // Texts exactly as they are passed to the inserts, without the indentation that Outline()
    // adds. A text is taken out when it is refused, so a list that is empty after a pass shows
    // that each refusal took place.
    QStringList refuse;
    // Unlike the names in refuse, this is not used up: resets are refused until a test sets it
    // back to false.
    bool refuseReset = false;
    int resetCalls = 0;  // the tree is only used on the GUI thread

private:
    // Asking also consumes: removeOne() drops one matching entry and reports whether there was
    // one. The second insert of the same text therefore succeeds, unless the text was listed
    // twice.
    bool Refuses(const QString& text) { return refuse.removeOne(text); }
};

using FailingDiscovery = BasicDiscovery<RefusingTree>;

const QString kFabricB = QStringLiteral("10:00:00:05:1e:bb:00:01");
const QString kTarget1 = QStringLiteral("50:0a:09:81:00:00:00:01");
const QString kTarget2 = QStringLiteral("50:0a:09:81:00:00:00:02");

// The form in which the tree shows a WWN: 50:0a:09:81:00:00:00:01 becomes 50.0A.09.81.00.00.00.01.
// Topologies and faults take the colon form, while refusals and expected outlines need this one.
QString ItemText(const QString& wwn)
{
    return wwn.toUpper().replace(QLatin1Char(':'), QLatin1Char('.'));
}

// Says which LUNs of a target one adapter reaches. The target itself is described separately by
// Target(), and the topologies here carry both.
QJsonObject Mapping(const QString& target, const QJsonArray& luns)
{
    return {{QStringLiteral("target"), target}, {QStringLiteral("luns"), luns}};
}

// Turns plain LUN numbers into the objects the topology holds, each with the same size of 2048
// blocks.
QJsonObject Target(const QString& portWwn, const QJsonArray& luns)
{
    QJsonArray lunObjects;
    for (const QJsonValue& lun : luns)
        lunObjects.append(QJsonObject{{QStringLiteral("lun"), lun}, {QStringLiteral("blocks"), 2048}});
    // The node name is the port name with its fourth byte set to 80. The first 11 characters are
    // replaced, so 50:0a:09:81:00:00:00:01 gives 50:0a:09:80:00:00:00:01, and targets with
    // different endings keep different nodes.
    return {{QStringLiteral("portWwn"), portWwn},
            {QStringLiteral("nodeWwn"), QStringLiteral("50:0a:09:80") + portWwn.mid(11)},
            {QStringLiteral("luns"), lunObjects}};
}

// Two local adapters, each on a fabric of its own with one remote adapter and a target.
QJsonObject TwoLocalsTwoRemotes(const QJsonArray& faults = {})
{
    // Adapter 1 is the only local one on fabric B, and adapter 2 the only local one on fabric A.
    // Remote adapter 4 can thus be seen only through adapter 1, and remote adapter 3 only through
    // adapter 2. Several expected outlines below rest on this.
    QJsonObject topology = Topology(
        QStringLiteral("local"),
        {Host(QStringLiteral("local"),
              {Adapter(Wwn(0x10, 1), kFabricB, {{QStringLiteral("mappings"), QJsonArray{Mapping(kTarget1, {0, 5})}}}),
               Adapter(Wwn(0x10, 2), kFabricA, {{QStringLiteral("mappings"), QJsonArray{Mapping(kTarget2, {0})}}})}),
         Host(QStringLiteral("remote"), {Adapter(Wwn(0x10, 3), kFabricA), Adapter(Wwn(0x10, 4), kFabricB)})},
        {{QStringLiteral("faults"), faults}});
    topology.insert(QStringLiteral("targets"), QJsonArray{Target(kTarget1, {0, 5}), Target(kTarget2, {0})});
    return topology;
}

// The whole tree, one line per item, indented by depth.
template <class Tree>
QStringList Outline(const Tree& tree, HTREEITEM item = nullptr, int depth = 0)
{
    // Null stands for the root, so callers pass just the tree. The recursion hands down only
    // children that exist and never starts over from the root.
    if (!item)
        item = tree.RootItem();
    // Two spaces per level: a host line starts with 2, an adapter with 4, a target with 6 and a
    // LUN with 8. Lines named as missing must carry the same indentation to match.
    QStringList lines{QString(depth * 2, QLatin1Char(' ')) + tree.ItemText(item)};
    // Children are listed in tree order, so comparing outlines checks the order of items as well
    // as their presence.
    for (HTREEITEM child = tree.FirstChildItem(item); child; child = tree.NextSiblingItem(child))
        lines += Outline(tree, child, depth + 1);
    return lines;
}

// The outline of TwoLocalsTwoRemotes grouped by host, without the lines named.
QStringList HostOutlineWithout(const QStringList& missing)
{
    QStringList lines{"Discovered Elements",
                      "  local",
                      "    " + AdapterText(Wwn(0x10, 1)),
                      "      " + ItemText(kTarget1),
                      "        LUN   0",
                      "        LUN   5",
                      "    " + AdapterText(Wwn(0x10, 2)),
                      "      " + ItemText(kTarget2),
                      "        LUN   0",
                      "  remote",
                      "    " + AdapterText(Wwn(0x10, 3)),
                      "    " + AdapterText(Wwn(0x10, 4))};
    // Each name removes the first line equal to it. "LUN   0" occurs twice, and the first one
    // belongs to kTarget1, so the LUN 0 of kTarget2 cannot be named on its own.
    for (const QString& line : missing) {
        // A misspelt or wrongly indented name would otherwise go unnoticed. The extra line makes
        // the comparison fail and shows the name in its output.
        if (!lines.removeOne(line))
            lines << "(expected to be missing, but not in the tree at all) " + line;
    }
    return lines;
}

}  // namespace

// Each test builds its own SAN and discovery. The clock source and the platform faults are set
// through free functions instead, so they outlast a single test and have to be undone in the
// cleanup slots.
class TestDiscoveryFailures : public QObject
{
    Q_OBJECT

private slots:
    // Pauses inside discovery (retries, the end of a pass) pass instantly; the library keeps real time.
    void initTestCase() { platform::setClockSource(&m_clock); }
    // The clock is a member of this object, so it must be uninstalled before the object goes away.
    void cleanupTestCase() { platform::setClockSource(nullptr); }
    // Runs after each data row, also when a check has returned early, so failures left unused by
    // one row do not reach the next.
    void cleanup() { platform::faults::clearAll(); }

    void libraryFailuresLeaveOutOnlyWhatFailed_data();
    void libraryFailuresLeaveOutOnlyWhatFailed();
    void refusedItemsAreSkipped_data();
    void refusedItemsAreSkipped();
    void refusedGroupIsTriedAgainByTheNextRecord_data();
    void refusedGroupIsTriedAgainByTheNextRecord();
    void refusedHostTriedAgainGetsItsServerAttributes();
    void refusedAdapterLeavesItsTargetsUncounted_data();
    void refusedAdapterLeavesItsTargetsUncounted();
    void failedAdapterTypeLeavesTheModelEmpty();
    void failedAttributeReadKeepsTheRestOfTheRecord();
    void threadsThatCannotStartCountAsEnded_data();
    void threadsThatCannotStartCountAsEnded();
    void failedTreeResetEndsDiscovery();

private:
    platform::ManualClock m_clock;
};

void TestDiscoveryFailures::libraryFailuresLeaveOutOnlyWhatFailed_data()
{
    QTest::addColumn<QJsonArray>("faults");
    QTest::addColumn<QStringList>("missing");
    const QJsonObject failing{{QStringLiteral("status"), 254}};
    // Builds a fault that fails with the status above for one WWN. Extra fields such as count are
    // merged in, but a status or wwn among them would be overwritten.
    const auto fault = [&failing](const char* op, const QString& wwn, QJsonObject fields = {}) {
        for (auto it = failing.begin(); it != failing.end(); ++it)
            fields.insert(it.key(), it.value());
        fields.insert(QStringLiteral("wwn"), wwn);
        return Fault(QString::fromLatin1(op), fields);
    };
    // Remote adapter 4 is on this list because adapter 1 is the only local adapter on its fabric.
    // The remote host stays, since adapter 3 is still found through adapter 2.
    const QStringList firstAdapter{"    " + AdapterText(Wwn(0x10, 1)), "      " + ItemText(kTarget1), "        LUN   0",
                                   "        LUN   5", "    " + AdapterText(Wwn(0x10, 4))};
    // Without a count the fault is still there for the retry. The next row limits it to one call,
    // so the retry succeeds and nothing is missing.
    QTest::newRow("local adapter info fails twice: what only it saw is missing too")
        << QJsonArray{fault("GetLocalAdapterInfo", Wwn(0x10, 1))} << firstAdapter;
    QTest::newRow("local adapter info fails once: retried")
        << QJsonArray{fault("GetLocalAdapterInfo", Wwn(0x10, 1), {{QStringLiteral("count"), 1}})} << QStringList{};
    QTest::newRow("mapping fails on the first call")
        << QJsonArray{fault("GetFcpTargetMapping", Wwn(0x10, 1))}
        << QStringList{"      " + ItemText(kTarget1), "        LUN   0", "        LUN   5"};
    // The first call (room for one entry) goes through and asks for more; the second fails.
    QTest::newRow("mapping fails on the second call")
        << QJsonArray{Fault(QStringLiteral("GetFcpTargetMapping"),
                            {{QStringLiteral("wwn"), Wwn(0x10, 1)}, {QStringLiteral("count"), 1}}),
                      fault("GetFcpTargetMapping", Wwn(0x10, 1))}
        << QStringList{"      " + ItemText(kTarget1), "        LUN   0", "        LUN   5"};
    // Only the LUN lines go: the target is known from the mapping and keeps its item.
    QTest::newRow("report luns fails on the first call")
        << QJsonArray{fault("ScsiReportLUNs", kTarget1, {{QStringLiteral("count"), 1}})}
        << QStringList{"        LUN   0", "        LUN   5"};
    // The order of the entries matters. The first has no status, so it spends its single use on a
    // call that goes through, and the second then fails the call after it.
    QTest::newRow("report luns fails on the second call")
        << QJsonArray{Fault(QStringLiteral("ScsiReportLUNs"), {{QStringLiteral("wwn"), kTarget1}, {QStringLiteral("count"), 1}}),
                      fault("ScsiReportLUNs", kTarget1, {{QStringLiteral("count"), 1}})}
        << QStringList{"        LUN   0", "        LUN   5"};
    QTest::newRow("discovered adapter info fails twice")
        << QJsonArray{fault("GetDiscoveredAdapterInfo", Wwn(0x10, 3))}
        << QStringList{"    " + AdapterText(Wwn(0x10, 3))};
}

void TestDiscoveryFailures::libraryFailuresLeaveOutOnlyWhatFailed()
{
    QFETCH(QJsonArray, faults);
    QFETCH(QStringList, missing);
    // The fixture is declared before the discovery and so is destroyed after it. The other tests
    // keep the same order.
    SanFixture san(TwoLocalsTwoRemotes(faults));
    Discovery discovery;
    // Without an argument the pass groups by host, which is the layout HostOutlineWithout()
    // describes.
    QVERIFY(discovery.RunPass());
    QCOMPARE(Outline(discovery.m_tree), HostOutlineWithout(missing));
}

void TestDiscoveryFailures::refusedItemsAreSkipped_data()
{
    // The two columns differ in form: refuse holds bare item texts, missing holds outline lines
    // with their indentation.
    QTest::addColumn<QStringList>("refuse");
    QTest::addColumn<QStringList>("missing");
    // Remote adapter 4 is not missing here, unlike when the library fails to describe adapter 1.
    // The refusal costs the item and what hangs below it, not what is found through the adapter's
    // fabric.
    QTest::newRow("adapter: nothing of it is read")
        << QStringList{AdapterText(Wwn(0x10, 1))}
        << QStringList{"    " + AdapterText(Wwn(0x10, 1)), "      " + ItemText(kTarget1), "        LUN   0",
                       "        LUN   5"};
    QTest::newRow("target: the next target is still read")
        << QStringList{ItemText(kTarget1)}
        << QStringList{"      " + ItemText(kTarget1), "        LUN   0", "        LUN   5"};
    // LUN 5 only: both targets have a LUN 0, and which comes first depends on arrival order.
    QTest::newRow("lun: the next lun is still inserted") << QStringList{"LUN   5"} << QStringList{"        LUN   5"};
}

void TestDiscoveryFailures::refusedItemsAreSkipped()
{
    QFETCH(QStringList, refuse);
    QFETCH(QStringList, missing);
    SanFixture san(TwoLocalsTwoRemotes());
    FailingDiscovery discovery;
    discovery.m_tree.refuse = refuse;
    QVERIFY(discovery.RunPass());
    QCOMPARE(Outline(discovery.m_tree), HostOutlineWithout(missing));
}

void TestDiscoveryFailures::refusedGroupIsTriedAgainByTheNextRecord_data()
{
    QTest::addColumn<bool>("byHost");
    QTest::addColumn<QString>("group");
    // How many adapters the group has in the full topology: 3 and 4 for the remote host, 2 and 3
    // for fabric A.
    QTest::addColumn<int>("adapters");
    QTest::newRow("host") << true << QStringLiteral("remote") << 2;
    QTest::newRow("fabric") << false << ItemText(kFabricA) << 2;
}

// The record whose group is refused is dropped; which one that is depends on arrival order.
void TestDiscoveryFailures::refusedGroupIsTriedAgainByTheNextRecord()
{
    QFETCH(bool, byHost);
    QFETCH(QString, group);
    QFETCH(int, adapters);
    SanFixture san(TwoLocalsTwoRemotes());
    FailingDiscovery discovery;
    discovery.m_tree.refuse = QStringList{group};
    QVERIFY(discovery.RunPass(byHost));
    const HTREEITEM groupItem = discovery.Child(discovery.m_tree.RootItem(), group);
    // The name is refused once only, so the group exists if a later record tried to insert it
    // again.
    QVERIFY(groupItem);
    // One of the group's two records was dropped along with the refused insert, which leaves one
    // adapter below it.
    QCOMPARE(discovery.ChildTexts(groupItem).size(), adapters - 1);
    // The topology has four adapters, and the dropped one must not be counted.
    QCOMPARE(discovery.Root()->m_nAdapters, 3);
}

// The record that makes the host's item after a refusal fills it: the host's texts are read
// through that record's adapter, not lost with the refused one.
void TestDiscoveryFailures::refusedHostTriedAgainGetsItsServerAttributes()
{
    SanFixture san(TwoLocalsTwoRemotes());
    FailingDiscovery discovery;
    discovery.m_tree.refuse = QStringList{QStringLiteral("remote")};
    QVERIFY(discovery.RunPass());
    QVERIFY(discovery.m_tree.refuse.isEmpty());  // it was refused once
    const HTREEITEM remote = discovery.Child(discovery.m_tree.RootItem(), QStringLiteral("remote"));
    QVERIFY(remote);
    // Finding the item by its text shows only that the host was inserted. The name in its element
    // shows that it was filled as well.
    QCOMPARE(discovery.ElementOf<CHostElement>(remote)->m_strName, QStringLiteral("remote"));
}

void TestDiscoveryFailures::refusedAdapterLeavesItsTargetsUncounted_data()
{
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QString>("kept");
    // Whichever of the two the pass takes first, one of the rows refuses the first.
    QTest::newRow("first local adapter") << Wwn(0x10, 1) << Wwn(0x10, 2);
    QTest::newRow("second local adapter") << Wwn(0x10, 2) << Wwn(0x10, 1);
}

// Two adapters reach one target; the tree refuses one of them. The target counts once, through
// the adapter the tree took, whichever came first.
void TestDiscoveryFailures::refusedAdapterLeavesItsTargetsUncounted()
{
    QFETCH(QString, refused);
    QFETCH(QString, kept);
    // Both adapters get the same mapping, so the one target is reported twice during the pass.
    const QJsonObject reachesTarget1{{QStringLiteral("mappings"), QJsonArray{Mapping(kTarget1, {0})}}};
    QJsonObject topology = Topology(QStringLiteral("local"), {Host(QStringLiteral("local"),
                                                                   {Adapter(Wwn(0x10, 1), kFabricA, reachesTarget1),
                                                                    Adapter(Wwn(0x10, 2), kFabricA, reachesTarget1)})});
    topology.insert(QStringLiteral("targets"), QJsonArray{Target(kTarget1, {0})});
    SanFixture san(topology);
    FailingDiscovery discovery;
    discovery.m_tree.refuse = QStringList{AdapterText(refused)};
    QVERIFY(discovery.RunPass());
    // This topology is not the one HostOutlineWithout() knows, so the outline is written out. The
    // parentheses keep the macro from splitting the braced list at its commas.
    QCOMPARE(Outline(discovery.m_tree), (QStringList{"Discovered Elements", "  local", "    " + AdapterText(kept),
                                                     "      " + ItemText(kTarget1), "        LUN   0"}));
    // A count of 2 would mean the refused adapter's target was counted too, and 0 that the refusal
    // had used up the target's only count.
    QCOMPARE(discovery.Root()->m_nTargets, 1);
}

void TestDiscoveryFailures::failedAdapterTypeLeavesTheModelEmpty()
{
    // The fault names no WWN, so it applies to both local adapters.
    SanFixture san(TwoLocalsTwoRemotes({Fault(QStringLiteral("GetAdapterType"), {{QStringLiteral("status"), 254}})}));
    Discovery discovery;
    QVERIFY(discovery.RunPass());
    const HTREEITEM local = discovery.Child(discovery.m_tree.RootItem(), QStringLiteral("local"));
    // The model comes before the dash in an adapter's text. With nothing read for it, the text
    // starts with the separator.
    QCOMPARE(discovery.ChildTexts(local),
             (QStringList{" - " + ItemText(Wwn(0x10, 1)), " - " + ItemText(Wwn(0x10, 2))}));
}

void TestDiscoveryFailures::failedAttributeReadKeepsTheRestOfTheRecord()
{
    SanFixture san(TwoLocalsTwoRemotes({Fault(QStringLiteral("GetHBAAttributes"),
                                              {{QStringLiteral("wwn"), Wwn(0x10, 1)}, {QStringLiteral("status"), 254}})}));
    Discovery discovery;
    QVERIFY(discovery.RunPass());
    // Nothing is missing from the tree: the failed read shows only in the element's flags, checked
    // below.
    QCOMPARE(Outline(discovery.m_tree), HostOutlineWithout({}));
    const HTREEITEM local = discovery.Child(discovery.m_tree.RootItem(), QStringLiteral("local"));
    // The outline just compared has adapter 1 as the first child of the local host, so this is the
    // one with the fault.
    const auto* failed = discovery.ElementOf<CAdapterElement>(discovery.m_tree.FirstChildItem(local));
    QVERIFY(!failed->m_bHbaValid);
    QVERIFY(failed->m_bPortValid && failed->m_bStatsValid);
    // Adapter 2 is the control: the fault is bound to one WWN and must not touch its attributes.
    QVERIFY(discovery.ElementOf<CAdapterElement>(discovery.m_tree.NextSiblingItem(discovery.m_tree.FirstChildItem(local)))
                ->m_bHbaValid);
}

void TestDiscoveryFailures::threadsThatCannotStartCountAsEnded_data()
{
    // The resource travels as an int, a type QTest can store without further declaration, and the
    // test casts it back.
    QTest::addColumn<int>("resource");
    QTest::addColumn<int>("failures");
    QTest::addColumn<QStringList>("outline");
    // The first thread of a pass is the first local adapter's: it and what only it saw are missing.
    QTest::newRow("first local adapter thread")
        << int(platform::faults::Resource::Thread) << 1
        << HostOutlineWithout({"    " + AdapterText(Wwn(0x10, 1)), "      " + ItemText(kTarget1), "        LUN   0",
                               "        LUN   5", "    " + AdapterText(Wwn(0x10, 4))});
    // With no local adapter thread running, no adapter is reported, so not even a host item
    // appears below the root.
    QTest::newRow("every thread") << int(platform::faults::Resource::Thread) << 1000
                                  << QStringList{"Discovered Elements"};
    QTest::newRow("every event") << int(platform::faults::Resource::Event) << 1000
                                 << QStringList{"Discovered Elements"};
}

void TestDiscoveryFailures::threadsThatCannotStartCountAsEnded()
{
    QFETCH(int, resource);
    QFETCH(int, failures);
    QFETCH(QStringList, outline);
    SanFixture san(TwoLocalsTwoRemotes());
    Discovery discovery;
    // Checked before the failures are armed, so that they strike the pass and not the start of the
    // discovery.
    QVERIFY(discovery.m_started);
    platform::faults::failNext(static_cast<platform::faults::Resource>(resource), failures);
    QVERIFY(discovery.RunPass());  // the pass ends: nothing waits for a thread that never ran
    // The rows with 1000 failures leave some unused, and these would spoil the second pass.
    platform::faults::clearAll();
    QCOMPARE(Outline(discovery.m_tree), outline);
    QVERIFY(discovery.RunPass());  // and the next pass finds everything again
    QCOMPARE(Outline(discovery.m_tree), HostOutlineWithout({}));
}

void TestDiscoveryFailures::failedTreeResetEndsDiscovery()
{
    SanFixture san(TwoLocalsTwoRemotes());
    FailingDiscovery discovery;
    QVERIFY(discovery.RunPass());
    discovery.m_tree.refuseReset = true;
    discovery.m_controller.Rediscover();
    // Rediscover() does not wait for the reset, so the test does. The first pass made call 1, and
    // the refused one is call 2.
    QVERIFY(QTest::qWaitFor([&] { return discovery.m_tree.resetCalls == 2; }, kPassTimeoutMs));
    // The tree would accept a reset again from here on. If discovery were still running, the next
    // request would therefore show up as call 3.
    discovery.m_tree.refuseReset = false;
    discovery.m_controller.Rediscover();
    QTest::qWait(500);  // a pass would reset the tree at once
    QCOMPARE(discovery.m_tree.resetCalls, 2);
    // Only the first pass counts as ended; the one whose reset was refused does not.
    QCOMPARE(discovery.m_passesEnded, 1);
    QCOMPARE(Outline(discovery.m_tree), HostOutlineWithout({}));  // the tree keeps what it had
}

// The Q_OBJECT class is defined in this .cpp, so the generated moc code has to be included after
// it.
QTEST_MAIN(TestDiscoveryFailures)
#include "tst_discoveryfailures.moc"
