// The element tree model without a view: an item model that stays consistent (Qt's model tester
// watches every change) through a discovery pass of the demo SAN, a reset, the release of a big
// tree, held items and sorting; and the view's state kept as plain state.
#include "discovery/discoverycontroller.h"
#include "kavoapi.h"
#include "model/elementtreemodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

constexpr int kPassTimeoutMs = 60000;
const QString kRootItemText = QStringLiteral("Discovered Elements");

using Tester = QAbstractItemModelTester;

// QtTest mode reports an inconsistency as a test failure. Callers declare the tester after the
// model, so it is destroyed first.
std::unique_ptr<Tester> WatchedBy(CElementTreeModel& model)
{
    return std::make_unique<Tester>(&model, Tester::FailureReportingMode::QtTest);
}

QStringList ChildTexts(const CElementTreeModel& tree, HTREEITEM parent)
{
    QStringList texts;
    for (HTREEITEM child = tree.FirstChildItem(parent); child; child = tree.NextSiblingItem(child))
        texts << tree.ItemText(child);
    return texts;
}

// Each line: depth, text, image id; the tree as its own operations walk it.
QStringList Outline(const CElementTreeModel& tree, HTREEITEM item = nullptr, int depth = 0)
{
    // Null stands for the root at the outermost call; a tree without a root gives an empty
    // outline.
    if (!item)
        item = tree.RootItem();
    if (!item)
        return {};
    // Both strings go in with one arg call, so a place marker in an item's indent or text is not
    // filled with the other string. An item "a" at depth 2 with image 5 becomes four spaces, then
    // "a [5]".
    QStringList lines{QStringLiteral("%1%2 [%3]").arg(QString(depth * 2, QLatin1Char(' ')), tree.ItemText(item)).arg(tree.ItemImageId(item))};
    for (HTREEITEM child = tree.FirstChildItem(item); child; child = tree.NextSiblingItem(child))
        lines << Outline(tree, child, depth + 1);
    return lines;
}

// The same, as a view would read it: through indexes and roles only.
QStringList ModelOutline(const CElementTreeModel& tree, const QModelIndex& index = QModelIndex(), int depth = -1)
{
    // The walk starts at the invalid index with depth -1. That index adds no line, so the root
    // item below it gets depth 0 and the lines match those of Outline.
    QStringList lines;
    if (index.isValid())
        lines << QStringLiteral("%1%2 [%3]").arg(QString(depth * 2, QLatin1Char(' ')), index.data().toString()).arg(index.data(kImageIdRole).toInt());
    for (int row = 0; row < tree.rowCount(index); ++row)
        lines << ModelOutline(tree, tree.index(row, 0, index), depth + 1);
    return lines;
}

// Every item's index leads back to the item, its element and its place.
void VerifyIndexes(const CElementTreeModel& tree, HTREEITEM item, int row)
{
    // QVERIFY and QCOMPARE return from this function only, so after a failure in a child the walk
    // goes on with its siblings, and the test is still marked as failed.
    const QModelIndex index = tree.IndexOf(item);
    QVERIFY(index.isValid());
    QCOMPARE(index.row(), row);
    QCOMPARE(tree.ItemOf(index), item);
    QCOMPARE(CElementTreeModel::IndexElement(index), tree.ItemElement(item));
    QCOMPARE(tree.ItemElement(item)->m_hItem, item);
    // At the root the parent index is invalid, so this also requires ItemOf of an invalid index to
    // agree with ParentItem of the root.
    QCOMPARE(tree.ItemOf(index.parent()), tree.ParentItem(item));
    QCOMPARE(index.data(Qt::ToolTipRole).toString(), tree.ItemText(item));
    // Counts siblings in walking order: each child must sit at the row of its count, and in the
    // end the model must report as many rows as were walked.
    int childRow = 0;
    for (HTREEITEM child = tree.FirstChildItem(item); child; child = tree.NextSiblingItem(child))
        VerifyIndexes(tree, child, childRow++);
    QCOMPARE(tree.rowCount(index), childRow);
}

// The local host late and the hosts out of order, adapters under new and earlier hosts, targets
// and LUNs out of order; redrawing off from step `holdAt` on (never when -1), and at `showAt` on
// for a moment, as a pass puts the view back between two records.
void InsertSample(CElementTreeModel& tree, int holdAt, int showAt = -1)
{
    // One step per host and per adapter, the adapter's targets and LUNs included: 13 steps, from 0
    // for mike to 12 for M3 - 3.
    int step = 0;
    const auto next = [&] {
        if (step == holdAt)
            tree.SetRedraw(false);
        // Turning redrawing on lets the held items in, and turning it off again holds what
        // follows. With showAt at 6, the records of steps 0 to 5 enter here and A1 - 1 is held
        // again.
        if (step == showAt) {
            tree.SetRedraw(true);
            tree.SetRedraw(false);
        }
        ++step;
    };
    // Negative puts the first element ahead. A local host precedes a remote one; otherwise the
    // text decides without regard to case, which puts alpha before Bravo where a case-sensitive
    // comparison would put the capital first.
    const auto caseBlind = [&tree](const CElement* first, const CElement* second) {
        const bool firstLocal = tree.IndexOf(first->m_hItem).data(kPinnedFirstRole).toBool();
        if (firstLocal != tree.IndexOf(second->m_hItem).data(kPinnedFirstRole).toBool())
            return firstLocal ? -1 : 1;
        return QString::compare(tree.ItemText(first->m_hItem), tree.ItemText(second->m_hItem), Qt::CaseInsensitive);
    };
    const auto host = [&](const QString& text, bool local) {
        // Called before the insertion, so that a hold at step n already covers record n.
        next();
        HTREEITEM item = tree.InsertHost(text, local, 2);
        tree.KeepInOrder(item, caseBlind);
        return item;
    };
    // Adds 13 items in one step: the adapter, three targets and three LUNs under each.
    const auto adapter = [&](HTREEITEM parent, const QString& text) {
        next();
        HTREEITEM item = tree.InsertAdapter(parent, text, 2);
        for (const QString target : {"t9", "t1", "t5"}) {
            HTREEITEM targetItem = tree.InsertTarget(item, target, true, 2);
            for (const QString lun : {"LUN   2", "LUN   0", "LUN   1"})
                tree.InsertLun(targetItem, lun, 2);
        }
    };
    HTREEITEM mike = host("mike", false);
    adapter(mike, "M2 - 2");
    HTREEITEM bravo = host("Bravo", false);
    adapter(bravo, "B1 - 1");
    adapter(mike, "M1 - 1");
    HTREEITEM alpha = host("alpha", false);
    adapter(alpha, "A1 - 1");
    HTREEITEM local = host("zulu", true);
    adapter(local, "Z1 - 1");
    adapter(bravo, "B0 - 0");
    HTREEITEM charlie = host("Charlie", false);
    adapter(charlie, "C1 - 1");
    adapter(mike, "M3 - 3");
    next();
}

int CountItems(const CElementTreeModel& tree, HTREEITEM item)
{
    int count = item ? 1 : 0;
    for (HTREEITEM child = item ? tree.FirstChildItem(item) : nullptr; child; child = tree.NextSiblingItem(child))
        count += CountItems(tree, child);
    return count;
}

// Elements that count their own destruction.
class CountingModel : public CElementTreeModel
{
public:
    // Mutable because CreateElement is const. Counts elements of every kind, whereas the other
    // counter sees adapters only.
    mutable int created = 0;
    // Shared with the elements, since members of this class are destroyed before its base class:
    // an adapter released by the base destructor must still find its counter.
    std::shared_ptr<int> destroyed = std::make_shared<int>(0);

protected:
    std::unique_ptr<CElement> CreateElement(ElementKind kind, HTREEITEM item) const override
    {
        ++created;
        if (kind != kindAdapter)
            return CElementTreeModel::CreateElement(kind, item);
        return std::make_unique<Counted>(item, destroyed);
    }

private:
    class Counted : public CAdapterElement
    {
    public:
        Counted(HTREEITEM item, std::shared_ptr<int> destroyed) : CAdapterElement(item), m_destroyed(std::move(destroyed)) {}
        ~Counted() override { ++*m_destroyed; }

    private:
        std::shared_ptr<int> m_destroyed;
    };
};

}  // namespace

class TestElementTreeModel : public QObject
{
    Q_OBJECT

private slots:
    void demoSanPassesKeepTheModelConsistent();
    void resetLeavesOneSelectedRoot();
    void bigTreeIsReleasedInSlicesBehindAReset();
    void heldItemsEnterAsIfInsertedDirectly_data();
    void heldItemsEnterAsIfInsertedDirectly();
    void heldItemsEnterWithOneInsertionPerParent();
    void sortingMovesIndexesWithTheirItems();
    void itemTextsComeFromTheElements();
    void viewStateWithoutAView();
};

void TestElementTreeModel::demoSanPassesKeepTheModelConsistent()
{
    // Set before the library starts, with any inherited topology removed, so the run does not
    // depend on the caller's values for these two.
    qputenv("KAVO_BACKEND", "sim");
    qunsetenv("KAVO_TOPOLOGY");
    QCOMPARE(Kavo_InitLib(), KAVO_OK);
    {
        // The inner block destroys the controller, the tester and the tree, in that order, before
        // Kavo_ExitLib. The controller is given a pointer to the tree and so is declared after it.
        CElementTreeModel tree;
        const auto tester = WatchedBy(tree);
        CDiscoveryController controller(&tree);
        int passesEnded = 0;
        controller.SetReselectHandler([&passesEnded] { ++passesEnded; });
        QVERIFY(controller.StartDiscoveryThreads());
        QStringList firstPass;
        for (int pass = 1; pass <= 2; ++pass) {
            controller.Rediscover();
            // qWaitFor keeps the event loop running, so events queued for this thread are
            // delivered while the test waits. The handler's count must equal the pass number
            // exactly.
            QVERIFY(QTest::qWaitFor([&] { return passesEnded == pass; }, kPassTimeoutMs));
            QCOMPARE(tree.ItemText(tree.RootItem()), kRootItemText);
            const QStringList outline = Outline(tree);
            // Two empty outlines would compare equal below; demanding more than 10 lines gives the
            // comparisons something to compare, and a smaller tree is printed.
            QVERIFY2(outline.size() > 10, qPrintable(outline.join('\n')));
            // What the model gives a view is what the tree's operations walk.
            QCOMPARE(ModelOutline(tree), outline);
            VerifyIndexes(tree, tree.RootItem(), 0);
            QCOMPARE(tree.HeldItemCount(), std::size_t{0});
            // The second pass cleared the first one's tree and built the same again.
            if (pass == 1)
                firstPass = outline;
            else
                QCOMPARE(outline, firstPass);
        }
        // The local host (the demo's own adapters) first, with its own icon.
        const HTREEITEM first = tree.FirstChildItem(tree.RootItem());
        QCOMPARE(tree.ItemImageId(first), int(CElementTreeModel::kImageLocalHost));
        QCOMPARE(tree.IndexOf(first).data(kPinnedFirstRole).toBool(), true);
        // Stopped explicitly: passesEnded, which the handler captures by reference, is declared
        // after the controller and would be gone before it.
        controller.StopDiscoveryThreads();
    }
    Kavo_ExitLib();
}

void TestElementTreeModel::resetLeavesOneSelectedRoot()
{
    CElementTreeModel tree;
    const auto tester = WatchedBy(tree);
    // Before the first reset there is not even a root, so a host has nowhere to go and its
    // insertion returns null.
    QCOMPARE(tree.rowCount(), 0);
    QCOMPARE(tree.InsertHost("early", true, 1), nullptr);
    // The second round starts from a tree with children and a selected host, so it shows that a
    // reset drops both.
    for (int pass = 0; pass < 2; ++pass) {
        QVERIFY(tree.ResetTree(kRootItemText));
        QCOMPARE(tree.rowCount(), 1);
        const HTREEITEM root = tree.RootItem();
        QCOMPARE(tree.rowCount(tree.IndexOf(root)), 0);
        QCOMPARE(tree.CaretItem(), root);
        QCOMPARE(tree.FirstVisibleItem(), root);
        QCOMPARE(tree.ItemImageId(root), int(CElementTreeModel::kImageRoot));
        const auto* element = dynamic_cast<CRootElement*>(tree.ItemElement(root));
        QVERIFY(element);
        QCOMPARE(element->m_nKind, int(kindRoot));
        QCOMPARE(element->m_nHosts + element->m_nFabrics + element->m_nAdapters + element->m_nTargets, 0);
        HTREEITEM host = tree.InsertHost("h", true, 3);
        tree.InsertAdapter(host, "a", 3);
        tree.SelectItem(host);
    }
    tree.ClearTree();
    QCOMPARE(tree.rowCount(), 0);
    QCOMPARE(tree.RootItem(), nullptr);
    QCOMPARE(tree.CaretItem(), nullptr);
}

void TestElementTreeModel::bigTreeIsReleasedInSlicesBehindAReset()
{
    CountingModel tree;
    tree.ResetTree(kRootItemText);
    int adapters = 0;
    // Each round adds a host and 50 adapters, 51 elements, until the count has passed the release
    // limit; the tree therefore ends just beyond it.
    for (int h = 0; tree.created <= int(CElementTreeModel::kReleaseAtOnceItems); ++h) {
        // Four digits keep text order and creation order the same, h0002 before h0010; only h0000
        // is the local host.
        HTREEITEM host = tree.InsertHost(QStringLiteral("h%1").arg(h, 4, 10, QLatin1Char('0')), h == 0, 2);
        for (int a = 0; a < 50; ++a, ++adapters)
            tree.InsertAdapter(host, QStringLiteral("a%1").arg(a), 2);
    }
    tree.SelectItem(tree.FirstChildItem(tree.RootItem()));
    // Watched from here only: the tester walks the whole model at every insertion.
    const auto tester = WatchedBy(tree);
    QSignalSpy resets(&tree, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&tree, &QAbstractItemModel::rowsRemoved);

    QVERIFY(tree.ResetTree(kRootItemText));
    // One reset tells the views; the new root is there at once, the old items go later.
    QCOMPARE(resets.count(), 1);
    QCOMPARE(removed.count(), 0);
    QCOMPARE(CountItems(tree, tree.RootItem()), 1);
    QCOMPARE(tree.CaretItem(), tree.RootItem());
    // Right after the reset some old items must still be waiting and some adapters alive; a
    // release done at once would fail both checks.
    QVERIFY(tree.PendingReleaseCount() > 0);
    QVERIFY(*tree.destroyed < adapters);
    // Retries while running the event loop, which gives the remaining slices their turn; the equal
    // count afterwards shows that no adapter was left out.
    QTRY_COMPARE(tree.PendingReleaseCount(), std::size_t{0});
    QCOMPARE(*tree.destroyed, adapters);
}

void TestElementTreeModel::heldItemsEnterAsIfInsertedDirectly_data()
{
    QTest::addColumn<int>("holdAt");
    QTest::addColumn<int>("showAt");
    // The numbers are steps of InsertSample, with -1 for never. Holding at 3 lets mike, M2 - 2 and
    // Bravo in directly; holding at 12 holds M3 - 3 alone; 0 with 6 holds from the start but lets
    // the items in once before A1 - 1.
    QTest::newRow("held from the first record") << 0 << -1;
    QTest::newRow("held after three records") << 3 << -1;
    QTest::newRow("held for the last record") << 12 << -1;
    QTest::newRow("shown in the middle of the pass") << 0 << 6;
}

void TestElementTreeModel::heldItemsEnterAsIfInsertedDirectly()
{
    QFETCH(int, holdAt);
    QFETCH(int, showAt);
    // The reference: filled with redrawing on throughout, and its hosts checked against a literal
    // order so that two equally wrong trees cannot pass.
    CElementTreeModel direct;
    direct.ResetTree(kRootItemText);
    InsertSample(direct, -1);
    QCOMPARE(ChildTexts(direct, direct.RootItem()), QStringList({"zulu", "alpha", "Bravo", "Charlie", "mike"}));

    CElementTreeModel held;
    const auto tester = WatchedBy(held);
    held.ResetTree(kRootItemText);
    InsertSample(held, holdAt, showAt);
    // Guards against a hold that does nothing. Even when only the last record is held, its
    // adapter, 3 targets and 9 LUNs are absent, leaving 97 of 110 lines.
    QVERIFY(held.HeldItemCount() > 0);
    QVERIFY(ModelOutline(held).size() < ModelOutline(direct).size());
    held.SetRedraw(true);
    QCOMPARE(held.HeldItemCount(), std::size_t{0});
    QCOMPARE(ModelOutline(held), ModelOutline(direct));
    QCOMPARE(Outline(held), Outline(direct));
    VerifyIndexes(held, held.RootItem(), 0);
    // The open items too: each parent opened once it was in the model.
    for (HTREEITEM group = held.FirstChildItem(held.RootItem()); group; group = held.NextSiblingItem(group))
        QVERIFY(held.IsExpanded(group));
}

void TestElementTreeModel::heldItemsEnterWithOneInsertionPerParent()
{
    CElementTreeModel tree;
    const auto tester = WatchedBy(tree);
    tree.ResetTree(kRootItemText);
    HTREEITEM zeta = tree.InsertHost("zeta", false, 2);
    HTREEITEM mike = tree.InsertHost("mike", false, 2);
    const QPersistentModelIndex zetaIndex = tree.IndexOf(zeta);
    QSignalSpy inserted(&tree, &QAbstractItemModel::rowsInserted);
    QSignalSpy layouts(&tree, &QAbstractItemModel::layoutChanged);
    tree.SetRedraw(false);
    tree.InsertHost("alpha", false, 2);
    tree.InsertHost("beta", false, 2);
    HTREEITEM adapter = tree.InsertAdapter(mike, "m - 2", 2);
    tree.InsertLun(tree.InsertTarget(adapter, "t", true, 2), "LUN   0", 2);
    tree.InsertAdapter(mike, "m - 1", 2);
    QCOMPARE(inserted.count(), 0);
    // alpha, beta and the two adapters count; the target and LUN do not, as they hang below an
    // adapter that is itself held.
    QCOMPARE(tree.HeldItemCount(), std::size_t{4});

    tree.ShowHeldItems();
    // One insertion under the root and one under mike, then one layout change puts both in order.
    QCOMPARE(inserted.count(), 2);
    QCOMPARE(layouts.count(), 1);
    QCOMPARE(ChildTexts(tree, tree.RootItem()), QStringList({"alpha", "beta", "mike", "zeta"}));
    QCOMPARE(ChildTexts(tree, mike), QStringList({"m - 1", "m - 2"}));
    QCOMPARE(tree.ItemOf(zetaIndex), zeta);
    QCOMPARE(zetaIndex.row(), 3);
    VerifyIndexes(tree, tree.RootItem(), 0);
    // Nothing is held any more, so turning redrawing on must not insert a second time.
    tree.SetRedraw(true);
    QCOMPARE(inserted.count(), 2);
}

void TestElementTreeModel::sortingMovesIndexesWithTheirItems()
{
    CElementTreeModel tree;
    const auto tester = WatchedBy(tree);
    tree.ResetTree(kRootItemText);
    for (const QString text : {"a", "b", "c", "d"})
        tree.InsertHost(text, false, 1);
    HTREEITEM b = tree.NextSiblingItem(tree.FirstChildItem(tree.RootItem()));
    HTREEITEM adapter = tree.InsertAdapter(b, "adapter", 2);
    // Persistent indexes are what a view keeps across a layout change; the model must move them
    // along with their items.
    const QPersistentModelIndex bIndex = tree.IndexOf(b);
    const QPersistentModelIndex adapterIndex = tree.IndexOf(adapter);
    const auto text = [&tree](const CElement* element) { return tree.ItemText(element->m_hItem); };

    // The negated comparison reverses the order, taking b from row 1 to row 2. The adapter stays
    // b's only child, and its parent index must lead to b at the new place.
    tree.SortChildren(tree.RootItem(), [&](const CElement* first, const CElement* second) { return -QString::compare(text(first), text(second)); });
    QCOMPARE(ChildTexts(tree, tree.RootItem()), (QStringList{"d", "c", "b", "a"}));
    QCOMPARE(tree.ItemOf(bIndex), b);
    QCOMPARE(bIndex.row(), 2);
    QCOMPARE(tree.ItemOf(adapterIndex), adapter);
    QCOMPARE(tree.ItemOf(adapterIndex.parent()), b);

    // Equal elements keep their order; an ordered list is left alone, without a layout change.
    tree.SortChildren(tree.RootItem(), [&](const CElement* first, const CElement* second) {
        // Gives -1 when only the first is b, 1 when only the second is, and 0 otherwise. From d,
        // c, b, a that moves b to the front and leaves d, c, a as they were.
        return int(text(second) == "b") - int(text(first) == "b");
    });
    QCOMPARE(ChildTexts(tree, tree.RootItem()), (QStringList{"b", "d", "c", "a"}));
    // Made after the sort that moves b, so it counts only the repeat, which finds the order
    // already right.
    QSignalSpy layouts(&tree, &QAbstractItemModel::layoutChanged);
    tree.SortChildren(tree.RootItem(), [&](const CElement* first, const CElement* second) {
        return int(text(second) == "b") - int(text(first) == "b");
    });
    QCOMPARE(layouts.count(), 0);
    VerifyIndexes(tree, tree.RootItem(), 0);
}

void TestElementTreeModel::itemTextsComeFromTheElements()
{
    CElementTreeModel tree;
    tree.ResetTree(kRootItemText);
    HTREEITEM host = tree.InsertHost("dbhost01", true, 0);
    HTREEITEM adapter = tree.InsertAdapter(host, "KV-2160 - 10.00.00.00.C9.00.00.01", 0);
    HTREEITEM target = tree.InsertTarget(adapter, "50.0A.09.81.00.00.00.01", true, 0);
    HTREEITEM lun0 = tree.InsertLun(target, "LUN   0", 0);
    HTREEITEM other = tree.InsertTarget(adapter, "50.0A.09.81.00.00.00.02", true, 0);
    HTREEITEM lunAgain = tree.InsertLun(other, "LUN   0", 0);
    for (const auto& [item, text] : {std::pair{host, "dbhost01"}, std::pair{adapter, "KV-2160 - 10.00.00.00.C9.00.00.01"},
                                     std::pair{lun0, "LUN   0"}}) {
        QCOMPARE(tree.ItemText(item), QString(text));
        QCOMPARE(tree.ItemElement(item)->m_strItemText, QString(text));
        QCOMPARE(tree.IndexOf(item).data().toString(), QString(text));
    }
    // Equal texts of neighbouring items are one copy.
    QCOMPARE(tree.ItemText(lunAgain).constData(), tree.ItemText(lun0).constData());
}

void TestElementTreeModel::viewStateWithoutAView()
{
    CElementTreeModel tree;
    tree.ResetTree(kRootItemText);
    // Depth 0 opens nothing on insertion, so what is found open after SelectItem was opened by it.
    HTREEITEM host = tree.InsertHost("h", false, 0);
    HTREEITEM adapter = tree.InsertAdapter(host, "a", 0);
    HTREEITEM target = tree.InsertTarget(adapter, "t", true, 0);
    QVERIFY(!tree.IsExpanded(tree.RootItem()));

    // Selecting an item inside closed ones opens them, as a view showing it would.
    tree.SelectItem(target);
    QCOMPARE(tree.CaretItem(), target);
    QVERIFY(tree.IsExpanded(tree.RootItem()) && tree.IsExpanded(host) && tree.IsExpanded(adapter));
    QVERIFY(!tree.IsExpanded(target));
    tree.SelectItem(nullptr);
    QCOMPARE(tree.CaretItem(), nullptr);

    tree.ScrollToTop(adapter);
    QCOMPARE(tree.FirstVisibleItem(), adapter);
    tree.ExpandItem(target);
    QVERIFY(tree.IsExpanded(target));

    // Insertion opens by depth: the root for a host at depth 1, the host for an adapter at 2.
    CElementTreeModel deep;
    deep.ResetTree(kRootItemText);
    HTREEITEM h = deep.InsertHost("h", false, 1);
    QVERIFY(deep.IsExpanded(deep.RootItem()));
    // The depth must reach below the parent's level: 1 opened the root but leaves the host closed,
    // and 2 opens the host.
    deep.InsertAdapter(h, "a", 1);
    QVERIFY(!deep.IsExpanded(h));
    deep.InsertAdapter(h, "b", 2);
    QVERIFY(deep.IsExpanded(h));

    // A reset forgets it all.
    tree.ResetTree(kRootItemText);
    QCOMPARE(tree.FirstVisibleItem(), tree.RootItem());
    QCOMPARE(tree.CaretItem(), tree.RootItem());
}

QTEST_GUILESS_MAIN(TestElementTreeModel)
#include "tst_elementtreemodel.moc"
