// The element tree control: insertion order, images, expansion, counters, element ownership,
// keyboard, sorting and text colours.
#include "model/hbatreectrl.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString kRootText = QStringLiteral("Discovered Elements");

struct ElementCounts
{
    int created = 0;
    int destroyed = 0;
};

// An element of kind T that reports its construction and destruction.
template <class T>
class Counted : public T
{
public:
    Counted(HTREEITEM item, ElementCounts& counts) : T(item), m_counts(counts) { ++m_counts.created; }
    ~Counted() override { ++m_counts.destroyed; }

private:
    ElementCounts& m_counts;
};

// The tree with elements that count themselves; the counts must outlive the tree.
class CountingTree : public CHBATreeCtrl
{
public:
    explicit CountingTree(ElementCounts& counts) : m_counts(counts) {}

protected:
    std::unique_ptr<CElement> CreateElement(ElementKind kind, HTREEITEM item) const override
    {
        switch (kind) {
        case kindRoot: return std::make_unique<Counted<CRootElement>>(item, m_counts);
        case kindFabric: return std::make_unique<Counted<CFabricElement>>(item, m_counts);
        case kindHost: return std::make_unique<Counted<CHostElement>>(item, m_counts);
        case kindAdapter: return std::make_unique<Counted<CAdapterElement>>(item, m_counts);
        case kindTarget: return std::make_unique<Counted<CTargetElement>>(item, m_counts);
        case kindLun: return std::make_unique<Counted<CLunElement>>(item, m_counts);
        }
        return nullptr;
    }

private:
    ElementCounts& m_counts;
};

// The tree whose items get no element while m_bBare is set.
class BareItemTree : public CHBATreeCtrl
{
public:
    bool m_bBare = false;

protected:
    std::unique_ptr<CElement> CreateElement(ElementKind kind, HTREEITEM item) const override
    {
        return m_bBare ? nullptr : CHBATreeCtrl::CreateElement(kind, item);
    }
};

CRootElement* rootElement(const CHBATreeCtrl& tree)
{
    return dynamic_cast<CRootElement*>(tree.ItemElement(tree.RootItem()));
}

// Inserts an item of the kind: fabrics and other hosts go under the root whatever the parent.
HTREEITEM insertOfKind(CHBATreeCtrl& tree, int kind, HTREEITEM parent, const QString& text, int expandDepth = 0)
{
    switch (kind) {
    case kindFabric: return tree.InsertFabric(text, expandDepth);
    case kindHost: return tree.InsertHost(text, false, expandDepth);
    case kindAdapter: return tree.InsertAdapter(parent, text, expandDepth);
    case kindTarget: return tree.InsertTarget(parent, text, true, expandDepth);
    case kindLun: return tree.InsertLun(parent, text, expandDepth);
    }
    return nullptr;
}

// A parent for items of the kind: root, host, adapter or target, built without expanding.
HTREEITEM parentForKind(CHBATreeCtrl& tree, int kind)
{
    HTREEITEM parent = tree.RootItem();
    if (kind >= kindAdapter)
        parent = tree.InsertHost("host", false, 0);
    if (kind >= kindTarget)
        parent = tree.InsertAdapter(parent, "adapter", 0);
    if (kind >= kindLun)
        parent = tree.InsertTarget(parent, "target", true, 0);
    return parent;
}

QStringList childTexts(const CHBATreeCtrl& tree, HTREEITEM parent)
{
    QStringList texts;
    for (HTREEITEM child = tree.FirstChildItem(parent); child; child = tree.NextSiblingItem(child))
        texts.append(tree.ItemText(child));
    return texts;
}

// Every item the view's model shows, in the order the view lists them.
QList<HTREEITEM> allItems(const CHBATreeCtrl& tree)
{
    QList<HTREEITEM> items;
    const QAbstractItemModel& model = *tree.model();
    std::vector<QModelIndex> pending;
    for (int row = model.rowCount() - 1; row >= 0; --row)
        pending.push_back(model.index(row, 0));
    while (!pending.empty()) {
        const QModelIndex index = pending.back();
        pending.pop_back();
        items.append(tree.ItemOf(index));
        for (int row = model.rowCount(index) - 1; row >= 0; --row)
            pending.push_back(model.index(row, 0, index));
    }
    return items;
}

// The children the view's model shows of an item.
int childCount(const CHBATreeCtrl& tree, HTREEITEM parent)
{
    return tree.model()->rowCount(tree.IndexOf(parent));
}

HTREEITEM child(const CHBATreeCtrl& tree, HTREEITEM parent, int row)
{
    return tree.ItemOf(tree.model()->index(row, 0, tree.IndexOf(parent)));
}

QList<int> imageIds(const CHBATreeCtrl& tree, const QList<HTREEITEM>& items)
{
    QList<int> ids;
    for (HTREEITEM item : items)
        ids.append(tree.ItemImageId(item));
    return ids;
}

// Where a click expands or collapses the item: the middle of its branch decoration.
QPoint decorationPoint(const CHBATreeCtrl& tree, HTREEITEM item)
{
    const QRect rect = tree.ItemRect(item);
    return {rect.left() - tree.indentation() / 2, rect.center().y()};
}

// Pixels close to the colour: text edges blend with what is behind them.
int countPixels(const QImage& image, const QRect& rect, const QColor& colour)
{
    const auto near = [&colour](const QColor& pixel) {
        return qAbs(pixel.red() - colour.red()) <= 24 && qAbs(pixel.green() - colour.green()) <= 24 &&
               qAbs(pixel.blue() - colour.blue()) <= 24;
    };
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x)
            count += near(image.pixelColor(x, y)) ? 1 : 0;
    }
    return count;
}

// Every item the view shows, one line each: depth, text, image and whether it is open.
QStringList viewSnapshot(const CHBATreeCtrl& tree)
{
    QStringList lines;
    for (HTREEITEM item : allItems(tree)) {
        int depth = 0;
        for (QModelIndex above = tree.IndexOf(item).parent(); above.isValid(); above = above.parent())
            ++depth;
        lines.append(QStringLiteral("%1%2 [%3]%4")
                         .arg(QString(depth * 2, QLatin1Char(' ')), tree.IndexOf(item).data().toString())
                         .arg(tree.ItemImageId(item))
                         .arg(tree.IsItemExpanded(item) ? QStringLiteral(" open") : QString()));
    }
    return lines;
}

// Group order of the tree builder's kind: the local host first, then by text whatever the case.
int caseBlindOrder(const CHBATreeCtrl& tree, const CElement* first, const CElement* second)
{
    const bool firstLocal = tree.IndexOf(first->m_hItem).data(kPinnedFirstRole).toBool();
    if (firstLocal != tree.IndexOf(second->m_hItem).data(kPinnedFirstRole).toBool())
        return firstLocal ? -1 : 1;
    return QString::compare(tree.ItemText(first->m_hItem), tree.ItemText(second->m_hItem), Qt::CaseInsensitive);
}

// Records as discovery makes them, redrawing turned off before step `holdAt` (never when -1):
// hosts out of order and the local host late, adapters under new and earlier hosts, targets
// and LUNs out of order, expansion at depth 2, and the groups kept in case-blind order.
void insertSample(CHBATreeCtrl& tree, int holdAt)
{
    int step = 0;
    const auto next = [&] {
        if (step++ == holdAt)
            tree.SetRedraw(false);
    };
    const auto host = [&](const QString& text, bool local) {
        next();
        HTREEITEM item = tree.InsertHost(text, local, 2);
        tree.KeepInOrder(item, [&tree](const CElement* a, const CElement* b) { return caseBlindOrder(tree, a, b); });
        return item;
    };
    const auto adapter = [&](HTREEITEM parent, const QString& text) {
        next();
        HTREEITEM item = tree.InsertAdapter(parent, text, 2);
        for (const QString target : {"t9", "t1", "t5"}) {
            HTREEITEM targetItem = tree.InsertTarget(item, target, true, 2);
            for (const QString lun : {"LUN   2", "LUN   0", "LUN   1"})
                tree.InsertLun(targetItem, lun, 2);
        }
        return item;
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
}

}  // namespace

class TestHbaTreeCtrl : public QObject
{
    Q_OBJECT

private slots:
    void resetLeavesOneSelectedRoot();
    void iconsRender_data();
    void iconsRender();
    void passesShareTheIconRenderings();
    void localHostFirstOthersInTextOrder();
    void sortedInsertion_data();
    void sortedInsertion();
    void elementOfEachKind_data();
    void elementOfEachKind();
    void expandDepth_data();
    void expandDepth();
    void countersCountInsertions();
    void refusedInsertion_data();
    void refusedInsertion();
    void insertionsBeforeResetAreRefused();
    void updateAdapterImage_data();
    void updateAdapterImage();
    void updateAdapterImageIgnoresOthers();
    void releasesEveryElement_data();
    void releasesEveryElement();
    void releasesABigTreeInSlices_data();
    void releasesABigTreeInSlices();
    void navigation();
    void selectionSignalCarriesOldAndNew();
    void clearingLeavesTheSelectionBeforeReleasing();
    void scrolling();
    void tabRequestsFocusSwitch();
    void manualExpandCollapse_data();
    void manualExpandCollapse();
    void sortChildrenIsStableAndKeepsState();
    void sortChildrenLeavesOrderedChildrenAlone();
    void sortChildrenPutsBareItemsLast();
    void itemTextColour_data();
    void itemTextColour();
    void textColourFollowsAttentionAtPaintTime();
    void redrawCanBeDeferred();
    void heldItemsEnterTheViewAsIfInsertedThere_data();
    void heldItemsEnterTheViewAsIfInsertedThere();
    void heldItemsEnterInOneBatch();
    void questionsAboutTheViewSeeHeldItems();
    void heldItemsKeepTheSelectionAndOpenItemsInPlace();
    void heldItemsAreReleasedWithTheTree_data();
    void heldItemsAreReleasedWithTheTree();
};

void TestHbaTreeCtrl::resetLeavesOneSelectedRoot()
{
    CHBATreeCtrl tree;
    // A second reset on a populated tree must give the same result as the first.
    for (int pass = 0; pass < 2; ++pass) {
        QVERIFY(tree.ResetTree(kRootText));
        QCOMPARE(tree.model()->rowCount(), 1);
        HTREEITEM root = tree.RootItem();
        QVERIFY(root);
        QCOMPARE(tree.ItemText(root), kRootText);
        QCOMPARE(childCount(tree, root), 0);
        QCOMPARE(tree.CaretItem(), root);
        QCOMPARE(tree.SelectedItems(), QList<HTREEITEM>{root});
        QCOMPARE(tree.ItemImageId(root), 200);
        CRootElement* element = rootElement(tree);
        QVERIFY(element);
        QCOMPARE(element->m_nKind, int(kindRoot));
        QCOMPARE(element->m_hItem, root);
        QCOMPARE(element->m_nFabrics, 0);
        QCOMPARE(element->m_nHosts, 0);
        QCOMPARE(element->m_nAdapters, 0);
        QCOMPARE(element->m_nTargets, 0);
        QCOMPARE(tree.m_imageList.size(), 8);

        HTREEITEM host = tree.InsertHost("h", true, 3);
        tree.InsertAdapter(host, "a", 3);
        tree.SelectItem(host);
    }
}

void TestHbaTreeCtrl::iconsRender_data()
{
    QTest::addColumn<int>("id");
    for (int id : {200, 201, 202, 203, 205, 206, 207, 215})
        QTest::addRow("%d", id) << id;
}

void TestHbaTreeCtrl::iconsRender()
{
    QFETCH(int, id);
    QSvgRenderer renderer(QStringLiteral(":/icons/%1.svg").arg(id));
    QVERIFY(renderer.isValid());
    QCOMPARE(renderer.viewBox(), QRect(0, 0, 16, 16));
    for (int size : {16, 32}) {
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        int opaque = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x)
                opaque += qAlpha(image.pixel(x, y)) == 255 ? 1 : 0;
        }
        QVERIFY2(opaque > size * size / 4, qPrintable(QStringLiteral("%1 opaque pixels").arg(opaque)));
    }
    // The tree's image list holds the same drawing.
    CHBATreeCtrl tree;
    tree.ResetTree(kRootText);
    QVERIFY(!tree.m_imageList.at(tree.m_nImgRoot).pixmap(16, 16).isNull());
}

void TestHbaTreeCtrl::passesShareTheIconRenderings()
{
    // A pass rebuilds the image list; its icons must be drawn from the renderings already made,
    // not rendered again into the process's pixmap cache, which would grow with every pass.
    CHBATreeCtrl tree;
    tree.ResetTree(kRootText);
    const qint64 first = tree.ItemIcon(tree.RootItem()).pixmap(16, 16).cacheKey();
    tree.ResetTree(kRootText);
    QCOMPARE(tree.ItemIcon(tree.RootItem()).pixmap(16, 16).cacheKey(), first);
    tree.ClearTree();
    QVERIFY(tree.m_imageList.isEmpty());
}

void TestHbaTreeCtrl::localHostFirstOthersInTextOrder()
{
    CHBATreeCtrl tree;
    tree.ResetTree(kRootText);
    HTREEITEM root = tree.RootItem();
    tree.InsertHost("zeta", false, 0);
    tree.InsertHost("beta", false, 0);
    HTREEITEM local = tree.InsertHost("mu", true, 0);
    QCOMPARE(tree.FirstChildItem(root), local);
    QCOMPARE(childTexts(tree, root), (QStringList{"mu", "beta", "zeta"}));
    QCOMPARE(imageIds(tree, {child(tree, root, 0), child(tree, root, 1), child(tree, root, 2)}), (QList<int>{202, 203, 203}));

    // Later hosts, even those sorting before it, leave the local host first.
    tree.InsertHost("alpha", false, 0);
    tree.InsertHost("omega", false, 0);
    QCOMPARE(childTexts(tree, root), (QStringList{"mu", "alpha", "beta", "omega", "zeta"}));
    QCOMPARE(tree.ItemElement(local)->m_nKind, int(kindHost));
}

void TestHbaTreeCtrl::sortedInsertion_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<int>>("order");  // insertion indices in expected child order

    QTest::newRow("ascending") << QStringList{"a", "b", "c"} << QList<int>{0, 1, 2};
    QTest::newRow("descending") << QStringList{"c", "b", "a"} << QList<int>{2, 1, 0};
    QTest::newRow("interleaved") << QStringList{"m", "c", "x", "a", "p"} << QList<int>{3, 1, 0, 4, 2};
    QTest::newRow("equal texts after existing") << QStringList{"b", "a", "b", "a", "b"} << QList<int>{1, 3, 0, 2, 4};
    QTest::newRow("ordinal, upper case first") << QStringList{"a", "B", "b", "A"} << QList<int>{3, 1, 0, 2};
    QTest::newRow("digits by character") << QStringList{"9", "10", "100", "2"} << QList<int>{1, 2, 3, 0};
    QTest::newRow("empty text first") << QStringList{"x", "", "a"} << QList<int>{1, 2, 0};
    QTest::newRow("non-ASCII after ASCII") << QStringList{"\u00e9", "z", "e"} << QList<int>{2, 1, 0};
    QTest::newRow("WWN texts") << QStringList{"10:00:00:00:c9:2a:1b:02", "10:00:00:00:C9:2A:1B:01", "10:00:00:00:c9:2a:1b:01"}
                               << QList<int>{1, 2, 0};
}

void TestHbaTreeCtrl::sortedInsertion()
{
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, order);

    for (int kind : {kindFabric, kindHost, kindAdapter, kindTarget, kindLun}) {
        CHBATreeCtrl tree;
        tree.ResetTree(kRootText);
        // Fabrics and hosts are inserted among nothing else under the root.
        HTREEITEM parent = kind <= kindHost ? tree.RootItem() : parentForKind(tree, kind);
        QList<HTREEITEM> inserted;
        for (const QString& text : texts)
            inserted.append(insertOfKind(tree, kind, parent, text));
        QList<HTREEITEM> expected;
        for (int index : order)
            expected.append(inserted.at(index));
        QList<HTREEITEM> children;
        for (int i = 0; i < childCount(tree, parent); ++i)
            children.append(child(tree, parent, i));
        QVERIFY2(children == expected, qPrintable(QStringLiteral("kind %1: %2").arg(kind).arg(childTexts(tree, parent).join(','))));
    }
}

void TestHbaTreeCtrl::elementOfEachKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("localHost");
    QTest::addColumn<int>("imageId");

    QTest::newRow("fabric") << int(kindFabric) << false << 201;
    QTest::newRow("local host") << int(kindHost) << true << 202;
    QTest::newRow("other host") << int(kindHost) << false << 203;
    QTest::newRow("adapter") << int(kindAdapter) << false << 205;
    QTest::newRow("target") << int(kindTarget) << false << 207;
    QTest::newRow("lun") << int(kindLun) << false << 215;
}

void TestHbaTreeCtrl::elementOfEachKind()
{
    QFETCH(int, kind);
    QFETCH(bool, localHost);
    QFETCH(int, imageId);

    CHBATreeCtrl tree;
    tree.ResetTree(kRootText);
    HTREEITEM parent = parentForKind(tree, kind);
    HTREEITEM item = localHost ? tree.InsertHost("local", true, 0) : insertOfKind(tree, kind, parent, "item");
    QVERIFY(item);
    QCOMPARE(tree.ParentItem(item), parent);
    QCOMPARE(tree.ItemImageId(item), imageId);
    QCOMPARE(tree.IndexOf(item).data(kElementRole).value<quintptr>() >= kFirstElementValue, true);

    CElement* element = tree.ItemElement(item);
    QVERIFY(element);
    QCOMPARE(element->m_nKind, kind);
    QCOMPARE(element->m_hItem, item);
    QCOMPARE(element->Attention(), 0);
    switch (kind) {
    case kindFabric: QVERIFY(dynamic_cast<CFabricElement*>(element)); break;
    case kindHost: QVERIFY(dynamic_cast<CHostElement*>(element)); break;
    case kindTarget: QVERIFY(dynamic_cast<CTargetElement*>(element)); break;
    case kindLun: QVERIFY(dynamic_cast<CLunElement*>(element)); break;
    }
    auto* adapter = dynamic_cast<CAdapterElement*>(element);
    QCOMPARE(adapter != nullptr, kind == kindAdapter);
    if (adapter) {
        QCOMPARE(adapter->m_pAdapter, adapter);
        QCOMPARE(adapter->m_pImageUpdater, static_cast<CAdapterImageUpdater*>(&tree));
    } else {
        QCOMPARE(element->m_pAdapter, nullptr);
    }

    // The element is what the item's data holds, for whoever reads it through the view.
    QCOMPARE(tree.IndexOf(item).data(kElementRole).value<quintptr>(), reinterpret_cast<quintptr>(element));
    QCOMPARE(CHBATreeCtrl::IndexElement(tree.IndexOf(item)), element);
}

void TestHbaTreeCtrl::expandDepth_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("fabricOpensRoot");
    QTest::addColumn<bool>("hostOpensRoot");
    QTest::addColumn<bool>("adapterOpensParent");
    QTest::addColumn<bool>("targetOpensParent");
    QTest::addColumn<bool>("lunOpensParent");

    QTest::newRow("0") << 0 << false << false << false << false << false;
    QTest::newRow("1") << 1 << true << true << false << false << false;
    QTest::newRow("2") << 2 << true << true << true << false << false;
    QTest::newRow("3") << 3 << true << true << true << true << false;
    QTest::newRow("4") << 4 << true << true << true << true << true;
}

void TestHbaTreeCtrl::expandDepth()
{
    QFETCH(int, depth);
    QFETCH(bool, fabricOpensRoot);
    QFETCH(bool, hostOpensRoot);
    QFETCH(bool, adapterOpensParent);
    QFETCH(bool, targetOpensParent);
    QFETCH(bool, lunOpensParent);

    const std::pair<int, bool> cases[] = {
        {kindFabric, fabricOpensRoot}, {kindHost, hostOpensRoot},     {kindAdapter, adapterOpensParent},
        {kindTarget, targetOpensParent}, {kindLun, lunOpensParent},
    };
    for (const auto& [kind, opens] : cases) {
        CHBATreeCtrl tree;
        tree.ResetTree(kRootText);
        tree.m_bSelectOnExpand = true;  // expansions by insertion are not the user's
        HTREEITEM parent = parentForKind(tree, kind);
        QSignalSpy selections(&tree, &CHBATreeCtrl::selectionChanging);
        HTREEITEM item = insertOfKind(tree, kind, parent, "new", depth);
        QVERIFY(item);
        QVERIFY2(tree.IsItemExpanded(parent) == opens, qPrintable(QStringLiteral("kind %1").arg(kind)));
        QVERIFY(!tree.IsItemExpanded(item));
        // Only the parent opens: the levels above stay as they were.
        for (HTREEITEM above = tree.ParentItem(parent); above; above = tree.ParentItem(above))
            QVERIFY(!tree.IsItemExpanded(above));
        QCOMPARE(selections.count(), 0);
        QCOMPARE(tree.CaretItem(), tree.RootItem());

        // A low depth opens nothing, and closes nothing either.
        tree.ExpandItem(parent);
        QVERIFY(insertOfKind(tree, kind, parent, "next", depth));
        QVERIFY(tree.IsItemExpanded(parent));
    }
}

void TestHbaTreeCtrl::countersCountInsertions()
{
    CHBATreeCtrl tree;
    tree.ResetTree(kRootText);
    CRootElement* root = rootElement(tree);
    tree.InsertFabric("f1", 0);
    tree.InsertFabric("f2", 0);
    HTREEITEM host = tree.InsertHost("local", true, 0);
    tree.InsertHost("h2", false, 0);
    tree.InsertHost("h3", false, 0);
    HTREEITEM adapter = tree.InsertAdapter(host, "a1", 0);
    tree.InsertAdapter(host, "a2", 0);
    HTREEITEM target = tree.InsertTarget(adapter, "t1", true, 0);
    tree.InsertTarget(adapter, "t2", true, 0);
    tree.InsertLun(target, "l1", 0);
    tree.InsertLun(target, "l2", 0);
    QCOMPARE(root->m_nFabrics, 2);
    QCOMPARE(root->m_nHosts, 3);
    QCOMPARE(root->m_nAdapters, 2);
    QCOMPARE(root->m_nTargets, 2);

    // A target seen again through another adapter gets an item but is not counted again.
    HTREEITEM again = tree.InsertTarget(tree.NextSiblingItem(adapter), "t1", false, 0);
    QVERIFY(again);
    QCOMPARE(tree.ItemElement(again)->m_nKind, int(kindTarget));
    QCOMPARE(root->m_nTargets, 2);
    QCOMPARE(root->m_nFabrics, 2);
    QCOMPARE(root->m_nHosts, 3);
    QCOMPARE(root->m_nAdapters, 2);
}

void TestHbaTreeCtrl::refusedInsertion_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<QString>("parent");  // "null", "other tree" or "free item"
    QTest::addColumn<int>("adapters");
    QTest::addColumn<int>("targets");

    for (const char* parent : {"null", "other tree", "free item"}) {
        QTest::addRow("adapter, %s parent", parent) << int(kindAdapter) << true << QString(parent) << 1 << 0;
        QTest::addRow("new target, %s parent", parent) << int(kindTarget) << true << QString(parent) << 0 << 1;
        QTest::addRow("old target, %s parent", parent) << int(kindTarget) << false << QString(parent) << 0 << 0;
        QTest::addRow("lun, %s parent", parent) << int(kindLun) << true << QString(parent) << 0 << 0;
    }
}

void TestHbaTreeCtrl::refusedInsertion()
{
    QFETCH(int, kind);
    QFETCH(bool, isNew);
    QFETCH(QString, parent);
    QFETCH(int, adapters);
    QFETCH(int, targets);

    ElementCounts counts;
    CountingTree tree(counts);
    tree.ResetTree(kRootText);
    CHBATreeCtrl other;
    other.ResetTree(kRootText);
    const auto freeItem = std::make_unique<CTreeNode>();
    HTREEITEM parentItem = parent == "other tree" ? other.RootItem() : parent == "free item" ? freeItem.get() : nullptr;
    const int created = counts.created;
    const int itemsBefore = allItems(tree).size();

    HTREEITEM item = nullptr;
    if (kind == kindAdapter)
        item = tree.InsertAdapter(parentItem, "x", 4);
    else if (kind == kindTarget)
        item = tree.InsertTarget(parentItem, "x", isNew, 4);
    else
        item = tree.InsertLun(parentItem, "x", 4);

    QCOMPARE(item, nullptr);
    QCOMPARE(counts.created, created);
    QCOMPARE(allItems(tree).size(), itemsBefore);
    QCOMPARE(childCount(other, other.RootItem()), 0);
    QVERIFY(freeItem->m_children.empty());
    QVERIFY(!other.IsItemExpanded(other.RootItem()));
    CRootElement* root = rootElement(tree);
    QCOMPARE(root->m_nAdapters, adapters);
    QCOMPARE(root->m_nTargets, targets);
    QCOMPARE(rootElement(other)->m_nAdapters, 0);
}

void TestHbaTreeCtrl::insertionsBeforeResetAreRefused()
{
    ElementCounts counts;
    CountingTree tree(counts);
    QCOMPARE(tree.InsertFabric("f", 1), nullptr);
    QCOMPARE(tree.InsertHost("h", true, 1), nullptr);
    QCOMPARE(tree.InsertHost("h", false, 1), nullptr);
    QCOMPARE(tree.model()->rowCount(), 0);
    QCOMPARE(counts.created, 0);

    tree.ResetTree(kRootText);
    tree.ClearTree();
    QCOMPARE(tree.InsertFabric("f", 1), nullptr);
    QCOMPARE(counts.created, 1);
}

void TestHbaTreeCtrl::updateAdapterImage_data()
{
    QTest::addColumn<int>("attention");
    QTest::addColumn<int>("imageId");

    QTest::newRow("negative") << -1 << 205;
    QTest::newRow("none") << 0 << 205;
    QTest::newRow("needs attention") << 1 << 206;
    QTest::newRow("second state") << 2 << 206;
}

void TestHbaTreeCtrl::updateAdapterImage()
{
    QFETCH(int, attention);
    QFETCH(int, imageId);

    CHBATreeCtrl tree;
    tree.ResetTree(kRootText);
    HTREEITEM host = tree.InsertHost("h", false, 0);
    HTREEITEM item = tree.InsertAdapter(host, "a", 0);
    HTREEITEM sibling = tree.InsertAdapter(host, "b", 0);
    auto* adapter = static_cast<CAdapterElement*>(tree.ItemElement(item));

    // The element reports through the updater the tree gave it, whenever its attention is set.
    adapter->SetAttention(attention);
    QCOMPARE(tree.ItemImageId(item), imageId);
    QCOMPARE(tree.ItemImageId(sibling), 205);

    // And back: the image follows the present state, not the history.
    adapter->SetAttention(attention > 0 ? 0 : 1);
    QCOMPARE(tree.ItemImageId(item), attention > 0 ? 205 : 206);
    tree.UpdateAdapterImage(adapter);
    QCOMPARE(tree.ItemImageId(item), attention > 0 ? 205 : 206);
}

void TestHbaTreeCtrl::updateAdapterImageIgnoresOthers()
{
    CHBATreeCtrl tree;
    tree.ResetTree(kRootText);
    HTREEITEM item = tree.InsertAdapter(tree.InsertHost("h", false, 0), "a", 0);
    CHBATreeCtrl other;
    other.ResetTree(kRootText);
    HTREEITEM otherItem = other.InsertAdapter(other.InsertHost("h", false, 0), "a", 0);
    auto* otherAdapter = static_cast<CAdapterElement*>(other.ItemElement(otherItem));
    // Its attention set while no tree hears of it, so that its own image stays the normal one.
    otherAdapter->m_pImageUpdater = nullptr;
    otherAdapter->SetAttention(1);

    tree.UpdateAdapterImage(nullptr);
    tree.UpdateAdapterImage(otherAdapter);
    QCOMPARE(other.ItemImageId(otherItem), 205);
    // An element that names an item of this tree but is not that item's element.
    CAdapterElement stray(item);
    stray.SetAttention(1);
    tree.UpdateAdapterImage(&stray);
    QCOMPARE(tree.ItemImageId(item), 205);
}

void TestHbaTreeCtrl::releasesEveryElement_data()
{
    QTest::addColumn<QString>("release");  // "clear", "reset" or "destroy"
    QTest::addColumn<int>("remaining");    // elements alive afterwards
    QTest::addColumn<int>("selectionChanges");

    QTest::newRow("ClearTree") << QString("clear") << 0 << 1;
    QTest::newRow("ResetTree") << QString("reset") << 1 << 2;
    // Nobody is told about a tree that is going away: the frame may be half gone itself.
    QTest::newRow("destructor") << QString("destroy") << 0 << 0;
}

void TestHbaTreeCtrl::releasesEveryElement()
{
    QFETCH(QString, release);
    QFETCH(int, remaining);
    QFETCH(int, selectionChanges);

    ElementCounts counts;
    auto tree = std::make_unique<CountingTree>(counts);
    tree->ResetTree(kRootText);
    tree->InsertFabric("fabric", 0);
    for (const QString host : {"h1", "h2"}) {
        HTREEITEM hostItem = tree->InsertHost(host, host == "h1", 4);
        for (const QString adapter : {"a1", "a2"}) {
            HTREEITEM adapterItem = tree->InsertAdapter(hostItem, adapter, 1);  // collapsed below
            for (const QString target : {"t1", "t2"}) {
                HTREEITEM targetItem = tree->InsertTarget(adapterItem, target, true, 0);
                tree->InsertLun(targetItem, "l1", 0);
                tree->InsertLun(targetItem, "l2", 0);
            }
        }
    }
    QCOMPARE(counts.created, 1 + 1 + 2 * (1 + 2 * (1 + 2 * (1 + 2))));
    QCOMPARE(allItems(*tree).size(), counts.created);
    QCOMPARE(counts.destroyed, 0);
    tree->SelectItem(tree->FirstChildItem(tree->FirstChildItem(tree->RootItem())));
    int changes = 0;
    QObject receiver;
    connect(tree.get(), &CHBATreeCtrl::selectionChanging, &receiver, [&changes] { ++changes; });

    if (release == "clear") {
        tree->ClearTree();
        QCOMPARE(tree->model()->rowCount(), 0);
        QCOMPARE(tree->RootItem(), nullptr);
        QCOMPARE(tree->CaretItem(), nullptr);
        QVERIFY(tree->m_imageList.isEmpty());
        QCOMPARE(tree->m_nImgLun, -1);
    } else if (release == "reset") {
        tree->ResetTree(kRootText);
        QCOMPARE(allItems(*tree).size(), 1);
    } else {
        tree.reset();
    }
    QCOMPARE(counts.created - counts.destroyed, remaining);
    QCOMPARE(changes, selectionChanges);
}

void TestHbaTreeCtrl::releasesABigTreeInSlices_data()
{
    QTest::addColumn<bool>("destroyBeforeDone");
    QTest::newRow("event loop releases the rest") << false;
    QTest::newRow("destructor releases the rest") << true;
}

void TestHbaTreeCtrl::releasesABigTreeInSlices()
{
    QFETCH(bool, destroyBeforeDone);
    ElementCounts counts;
    auto tree = std::make_unique<CountingTree>(counts);
    tree->ResetTree(kRootText);
    // Enough items that releasing them at once would be noticed.
    for (int h = 0; tree->PendingReleaseCount() == 0 && counts.created <= int(CHBATreeCtrl::kReleaseAtOnceItems); ++h) {
        HTREEITEM host = tree->InsertHost(QStringLiteral("h%1").arg(h), false, 1);
        for (int a = 0; a < 100; ++a)
            tree->InsertAdapter(host, QStringLiteral("a%1").arg(a), 0);
    }
    const int created = counts.created;
    tree->SelectItem(tree->FirstChildItem(tree->RootItem()));

    QVERIFY(tree->ResetTree(kRootText));
    // The tree is new at once; the old items and elements are still being released.
    QCOMPARE(allItems(*tree).size(), 1);
    QCOMPARE(tree->CaretItem(), tree->RootItem());
    QVERIFY(tree->PendingReleaseCount() > 0);
    QVERIFY(counts.destroyed < created);

    if (destroyBeforeDone)
        tree.reset();
    else
        QTRY_COMPARE(tree->PendingReleaseCount(), std::size_t{0});
    QCOMPARE(counts.created - counts.destroyed, destroyBeforeDone ? 0 : 1);
}

void TestHbaTreeCtrl::navigation()
{
    CHBATreeCtrl tree;
    QCOMPARE(tree.RootItem(), nullptr);
    QCOMPARE(tree.CaretItem(), nullptr);
    QCOMPARE(tree.FirstVisibleItem(), nullptr);
    tree.ResetTree(kRootText);
    HTREEITEM root = tree.RootItem();
    HTREEITEM b = tree.InsertHost("b", false, 0);
    HTREEITEM a = tree.InsertHost("a", false, 0);
    HTREEITEM adapter = tree.InsertAdapter(b, "x", 0);

    QCOMPARE(tree.ParentItem(root), nullptr);
    QCOMPARE(tree.ParentItem(a), root);
    QCOMPARE(tree.ParentItem(adapter), b);
    QCOMPARE(tree.FirstChildItem(root), a);
    QCOMPARE(tree.FirstChildItem(adapter), nullptr);
    QCOMPARE(tree.NextSiblingItem(a), b);
    QCOMPARE(tree.NextSiblingItem(b), nullptr);
    QCOMPARE(tree.NextSiblingItem(root), nullptr);
    QCOMPARE(tree.PreviousSiblingItem(b), a);
    QCOMPARE(tree.PreviousSiblingItem(a), nullptr);
    QCOMPARE(tree.PreviousSiblingItem(root), nullptr);
    QCOMPARE(tree.PreviousSiblingItem(nullptr), nullptr);
    QCOMPARE(tree.ItemElement(nullptr), nullptr);
    QCOMPARE(tree.ItemText(nullptr), QString());
    QCOMPARE(tree.ItemImageId(nullptr), 0);
    QCOMPARE(tree.FirstVisibleItem(), root);

    // Selecting an item inside a collapsed one shows it.
    tree.SelectItem(adapter);
    QCOMPARE(tree.CaretItem(), adapter);
    QCOMPARE(tree.SelectedItems(), QList<HTREEITEM>{adapter});
    QVERIFY(tree.IsItemExpanded(b));
    tree.SelectItem(nullptr);
    QCOMPARE(tree.CaretItem(), nullptr);
    QVERIFY(tree.SelectedItems().isEmpty());
    tree.SelectItem(a);
    QCOMPARE(tree.SelectedItems(), QList<HTREEITEM>{a});

    tree.ExpandItem(a);
    QVERIFY(tree.IsItemExpanded(a));
    QCOMPARE(tree.CaretItem(), a);
}

void TestHbaTreeCtrl::selectionSignalCarriesOldAndNew()
{
    CHBATreeCtrl tree;
    tree.ResetTree(kRootText);
    HTREEITEM root = tree.RootItem();
    HTREEITEM host = tree.InsertHost("h", false, 1);
    QSignalSpy spy(&tree, &CHBATreeCtrl::selectionChanging);

    tree.SelectItem(host);
    tree.SelectItem(nullptr);
    tree.SelectItem(root);
    QCOMPARE(spy.count(), 3);
    const std::pair<HTREEITEM, HTREEITEM> expected[] = {{root, host}, {host, nullptr}, {nullptr, root}};
    for (int i = 0; i < spy.count(); ++i) {
        QCOMPARE(qvariant_cast<HTREEITEM>(spy.at(i).at(0)), expected[i].first);
        QCOMPARE(qvariant_cast<HTREEITEM>(spy.at(i).at(1)), expected[i].second);
    }
}

void TestHbaTreeCtrl::clearingLeavesTheSelectionBeforeReleasing()
{
    // Declared before the tree: its destructor leaves the selection too.
    QList<int> destroyedAtSignal;
    QList<HTREEITEM> left;
    ElementCounts counts;
    CountingTree tree(counts);
    tree.ResetTree(kRootText);
    HTREEITEM adapter = tree.InsertAdapter(tree.InsertHost("h", false, 0), "a", 0);
    tree.SelectItem(adapter);
    // The frame saves what it shows of the item being left: its element must still be there.
    connect(&tree, &CHBATreeCtrl::selectionChanging, &tree, [&](HTREEITEM oldItem, HTREEITEM) {
        destroyedAtSignal.append(counts.destroyed);
        left.append(oldItem);
        QVERIFY(!oldItem || tree.ItemElement(oldItem)->m_hItem == oldItem);
    });

    tree.ResetTree(kRootText);
    QCOMPARE(left, (QList<HTREEITEM>{adapter, nullptr}));
    QCOMPARE(destroyedAtSignal.first(), 0);
    QCOMPARE(tree.CaretItem(), tree.RootItem());
}

void TestHbaTreeCtrl::scrolling()
{
    CHBATreeCtrl tree;
    tree.resize(200, 120);
    tree.ResetTree(kRootText);
    QList<HTREEITEM> hosts;
    for (int i = 0; i < 40; ++i)
        hosts.append(tree.InsertHost(QStringLiteral("host %1").arg(i, 2, 10, QChar('0')), false, 1));
    HTREEITEM deep = tree.InsertAdapter(hosts.at(30), "adapter", 0);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));

    tree.ScrollToTop(hosts.at(20));
    QCOMPARE(tree.FirstVisibleItem(), hosts.at(20));
    tree.ScrollToTop(tree.RootItem());
    QCOMPARE(tree.FirstVisibleItem(), tree.RootItem());

    tree.EnsureVisible(deep);
    QVERIFY(tree.IsItemExpanded(hosts.at(30)));
    QVERIFY(tree.viewport()->rect().contains(tree.ItemRect(deep)));
    QCOMPARE(tree.CaretItem(), tree.RootItem());
}

void TestHbaTreeCtrl::tabRequestsFocusSwitch()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* tree = new CHBATreeCtrl;
    layout->addWidget(tree);
    layout->addWidget(new QLineEdit);
    tree->ResetTree(kRootText);
    HTREEITEM first = tree->InsertHost("a", false, 1);
    HTREEITEM second = tree->InsertHost("b", false, 1);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    tree->setFocus();
    QVERIFY(tree->hasFocus());
    tree->SelectItem(first);

    QSignalSpy spy(tree, &CHBATreeCtrl::switchFocusRequested);
    QTest::keyClick(tree, Qt::Key_Tab);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(tree->CaretItem(), first);
    QVERIFY(tree->hasFocus());  // the frame moves it, not the tree

    QTest::keyClick(tree, Qt::Key_Down);
    QCOMPARE(tree->CaretItem(), second);
    QCOMPARE(tree->SelectedItems(), QList<HTREEITEM>{second});
    QTest::keyClick(tree, Qt::Key_Up);
    QCOMPARE(tree->CaretItem(), first);
    QCOMPARE(spy.count(), 1);
}

void TestHbaTreeCtrl::manualExpandCollapse_data()
{
    QTest::addColumn<bool>("selectOnExpand");

    QTest::newRow("select on expand off") << false;
    QTest::newRow("select on expand on") << true;
}

void TestHbaTreeCtrl::manualExpandCollapse()
{
    QFETCH(bool, selectOnExpand);

    CHBATreeCtrl tree;
    tree.resize(300, 300);
    tree.ResetTree(kRootText);
    tree.m_bSelectOnExpand = selectOnExpand;
    HTREEITEM root = tree.RootItem();
    HTREEITEM host = tree.InsertHost("host", false, 1);
    HTREEITEM adapter = tree.InsertAdapter(host, "adapter", 0);
    tree.InsertTarget(adapter, "target", true, 0);
    static_cast<CAdapterElement*>(tree.ItemElement(adapter))->SetAttention(1);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    const QList<HTREEITEM> items = allItems(tree);
    const QList<int> images = imageIds(tree, items);

    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, decorationPoint(tree, host));
    QVERIFY(tree.IsItemExpanded(host));
    QCOMPARE(tree.CaretItem(), selectOnExpand ? host : root);
    QCOMPARE(tree.SelectedItems().size(), 1);

    tree.SelectItem(root);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, decorationPoint(tree, adapter));
    QVERIFY(tree.IsItemExpanded(adapter));
    QCOMPARE(tree.CaretItem(), selectOnExpand ? adapter : root);

    tree.SelectItem(root);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, decorationPoint(tree, host));
    QVERIFY(!tree.IsItemExpanded(host));
    QCOMPARE(tree.CaretItem(), selectOnExpand ? host : root);
    QCOMPARE(imageIds(tree, items), images);

    // The keyboard's expansions are the user's too.
    tree.setFocus();
    tree.SelectItem(host);
    QTest::keyClick(&tree, Qt::Key_Right);
    QVERIFY(tree.IsItemExpanded(host));
    QCOMPARE(tree.CaretItem(), host);
    QCOMPARE(imageIds(tree, items), images);
}

void TestHbaTreeCtrl::sortChildrenIsStableAndKeepsState()
{
    CHBATreeCtrl tree;
    tree.ResetTree(kRootText);
    HTREEITEM root = tree.RootItem();
    for (const QString text : {"a", "b", "c", "d"})
        tree.InsertHost(text, false, 1);
    HTREEITEM b = child(tree, root, 1);
    HTREEITEM adapter = tree.InsertAdapter(b, "adapter", 2);
    HTREEITEM target = tree.InsertTarget(adapter, "target", true, 3);
    tree.InsertLun(target, "lun", 0);
    tree.SelectItem(target);
    QVERIFY(tree.IsItemExpanded(b) && tree.IsItemExpanded(adapter) && !tree.IsItemExpanded(target));
    QSignalSpy selections(&tree, &CHBATreeCtrl::selectionChanging);

    const auto text = [&tree](const CElement* element) { return tree.ItemText(element->m_hItem); };
    tree.SortChildren(root, [&](const CElement* first, const CElement* second) {
        return -QString::compare(text(first), text(second));
    });
    QCOMPARE(childTexts(tree, root), (QStringList{"d", "c", "b", "a"}));

    // Equal elements keep the order they had, not the order of their texts.
    tree.SortChildren(root, [&](const CElement* first, const CElement* second) {
        return int(text(second) == "c") - int(text(first) == "c");
    });
    QCOMPARE(childTexts(tree, root), (QStringList{"c", "d", "b", "a"}));

    QVERIFY(tree.IsItemExpanded(root));
    QVERIFY(tree.IsItemExpanded(b));
    QVERIFY(tree.IsItemExpanded(adapter));
    QVERIFY(!tree.IsItemExpanded(target));
    QVERIFY(!tree.IsItemExpanded(child(tree, root, 0)));
    QCOMPARE(tree.CaretItem(), target);
    QCOMPARE(tree.SelectedItems(), QList<HTREEITEM>{target});
    QCOMPARE(selections.count(), 0);
    QCOMPARE(tree.ItemElement(b)->m_hItem, b);
    QCOMPARE(tree.NextSiblingItem(child(tree, root, 1)), b);
}

void TestHbaTreeCtrl::sortChildrenLeavesOrderedChildrenAlone()
{
    CHBATreeCtrl tree;
    tree.ResetTree(kRootText);
    HTREEITEM host = tree.InsertHost("h", false, 1);
    for (const QString text : {"b", "a", "c"})
        tree.InsertAdapter(host, text, 0);
    QSignalSpy layouts(tree.model(), &QAbstractItemModel::layoutChanged);
    int calls = 0;
    const auto byText = [&](const CElement* first, const CElement* second) {
        ++calls;
        return QString::compare(tree.ItemText(first->m_hItem), tree.ItemText(second->m_hItem));
    };
    tree.SortChildren(host, byText);
    QCOMPARE(layouts.count(), 0);
    QCOMPARE(calls, 2);  // one look at each neighbouring pair
    QCOMPARE(childTexts(tree, host), (QStringList{"a", "b", "c"}));
}

void TestHbaTreeCtrl::sortChildrenPutsBareItemsLast()
{
    BareItemTree tree;
    tree.ResetTree(kRootText);
    HTREEITEM host = tree.InsertHost("h", false, 1);
    // Items still waiting for their element, as during an insertion, between two with theirs.
    const auto insert = [&tree, host](const char* text, bool bare) {
        tree.m_bBare = bare;
        return tree.InsertAdapter(host, text, 0);
    };
    HTREEITEM bare1 = insert("a", true);
    HTREEITEM b = insert("b", false);
    HTREEITEM bare2 = insert("c", true);
    HTREEITEM d = insert("d", false);
    QCOMPARE(tree.ItemElement(bare1), nullptr);
    QCOMPARE(allItems(tree).mid(2), (QList<HTREEITEM>{bare1, b, bare2, d}));
    tree.SortChildren(host, [&tree](const CElement* first, const CElement* second) {
        return -QString::compare(tree.ItemText(first->m_hItem), tree.ItemText(second->m_hItem));
    });
    QCOMPARE(allItems(tree).mid(2), (QList<HTREEITEM>{d, b, bare1, bare2}));
    QCOMPARE(childTexts(tree, host), (QStringList{"d", "b", "", ""}));
    QCOMPARE(tree.ItemElement(child(tree, host, 2)), nullptr);
}

void TestHbaTreeCtrl::itemTextColour_data()
{
    QTest::addColumn<int>("attention");
    QTest::addColumn<bool>("selectedInFocusedTree");
    QTest::addColumn<QColor>("colour");  // invalid: the style's own

    QTest::newRow("none") << 0 << false << QColor();
    QTest::newRow("none, selected") << 0 << true << QColor();
    QTest::newRow("attention") << 1 << false << QColor(255, 0, 0);
    QTest::newRow("attention, selected") << 1 << true << QColor(0, 255, 255);
    QTest::newRow("second state") << 2 << false << QColor(0, 144, 0);
    QTest::newRow("second state, selected") << 2 << true << QColor(255, 111, 255);
    QTest::newRow("negative") << -1 << false << QColor();
    QTest::newRow("unknown state") << 3 << true << QColor();
}

void TestHbaTreeCtrl::itemTextColour()
{
    QFETCH(int, attention);
    QFETCH(bool, selectedInFocusedTree);
    QFETCH(QColor, colour);

    QCOMPARE(CHBATreeCtrl::ItemTextColour(attention, selectedInFocusedTree), colour);
}

void TestHbaTreeCtrl::textColourFollowsAttentionAtPaintTime()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* tree = new CHBATreeCtrl;
    auto* otherPane = new QLineEdit;
    layout->addWidget(tree);
    layout->addWidget(otherPane);
    window.resize(300, 240);
    tree->ResetTree(kRootText);
    HTREEITEM host = tree->InsertHost("HOST HHHH", false, 1);
    HTREEITEM item = tree->InsertAdapter(host, "HBA HHHH", 2);
    auto* adapter = static_cast<CAdapterElement*>(tree->ItemElement(item));
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const QRect rect = tree->ItemRect(item);
    const QColor red(255, 0, 0);
    const QColor green(0, 144, 0);
    const QColor cyan(0, 255, 255);

    struct State
    {
        int attention;
        bool selected;
        bool focused;
        QColor colour;  // invalid: none of the attention colours
    };
    const State states[] = {
        {1, false, false, red}, {2, false, false, green}, {0, false, false, QColor()}, {1, true, false, red},
        {1, true, true, cyan},  {0, true, true, QColor()},  {1, false, true, red},
    };
    for (const State& state : states) {
        tree->SelectItem(state.selected ? item : tree->RootItem());
        (state.focused ? static_cast<QWidget*>(tree) : otherPane)->setFocus();
        QCOMPARE(tree->hasFocus(), state.focused);
        adapter->SetAttention(state.attention);
        tree->RedrawTree();
        const QImage image = tree->viewport()->grab().toImage();
        for (const QColor& colour : {red, green, cyan}) {
            QVERIFY2((countPixels(image, rect, colour) > 0) == (colour == state.colour),
                     qPrintable(QStringLiteral("attention %1, selected %2, focused %3, colour %4")
                                    .arg(state.attention)
                                    .arg(state.selected)
                                    .arg(state.focused)
                                    .arg(colour.name())));
        }
        // Other items keep their own colour.
        QCOMPARE(countPixels(image, tree->ItemRect(host), red), 0);
    }
}

void TestHbaTreeCtrl::redrawCanBeDeferred()
{
    CHBATreeCtrl tree;
    tree.ResetTree(kRootText);
    tree.SetRedraw(false);
    QVERIFY(!tree.viewport()->updatesEnabled());
    QVERIFY(tree.InsertHost("h", false, 1));
    tree.SetRedraw(true);
    QVERIFY(tree.viewport()->updatesEnabled());
}

void TestHbaTreeCtrl::heldItemsEnterTheViewAsIfInsertedThere_data()
{
    QTest::addColumn<int>("holdAt");
    QTest::newRow("held from the first record") << 0;
    QTest::newRow("held after three records") << 3;
    QTest::newRow("held for the last record") << 12;
}

void TestHbaTreeCtrl::heldItemsEnterTheViewAsIfInsertedThere()
{
    QFETCH(int, holdAt);
    CHBATreeCtrl direct;
    direct.ResetTree(kRootText);
    insertSample(direct, -1);
    const QStringList expected = viewSnapshot(direct);
    QCOMPARE(childTexts(direct, direct.RootItem()),
             QStringList({"zulu", "alpha", "Bravo", "Charlie", "mike"}));

    CHBATreeCtrl held;
    held.ResetTree(kRootText);
    QAbstractItemModelTester tester(held.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    insertSample(held, holdAt);
    QVERIFY(held.HeldItemCount() > 0);
    QVERIFY(viewSnapshot(held).size() < expected.size());
    held.SetRedraw(true);
    QCOMPARE(held.HeldItemCount(), std::size_t{0});
    QCOMPARE(viewSnapshot(held), expected);
    QCOMPARE(rootElement(held)->m_nHosts, rootElement(direct)->m_nHosts);
    QCOMPARE(rootElement(held)->m_nAdapters, rootElement(direct)->m_nAdapters);
    QCOMPARE(rootElement(held)->m_nTargets, rootElement(direct)->m_nTargets);
}

void TestHbaTreeCtrl::heldItemsEnterInOneBatch()
{
    CHBATreeCtrl tree;
    tree.ResetTree(kRootText);
    HTREEITEM shown = tree.InsertHost("shown", false, 2);
    QSignalSpy inserted(tree.model(), &QAbstractItemModel::rowsInserted);
    tree.SetRedraw(false);
    HTREEITEM adapter = tree.InsertAdapter(shown, "a - 1", 2);
    HTREEITEM target = tree.InsertTarget(adapter, "t", true, 3);
    HTREEITEM lun = tree.InsertLun(target, "LUN   0", 4);
    HTREEITEM newHost = tree.InsertHost("new", false, 2);
    HTREEITEM newAdapter = tree.InsertAdapter(newHost, "b - 2", 2);
    // Held items have their elements, and the tree takes them as its own.
    for (HTREEITEM item : {adapter, target, lun, newHost, newAdapter})
        QVERIFY(tree.ItemElement(item));
    auto* element = static_cast<CAdapterElement*>(tree.ItemElement(adapter));
    element->SetAttention(1);
    QCOMPARE(tree.ItemImageId(adapter), 206);
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(tree.HeldItemCount(), std::size_t{2});  // the adapter under "shown", and "new"

    tree.ShowHeldItems();
    QCOMPARE(inserted.count(), 2);  // each with its subtree
    QVERIFY(tree.IsItemExpanded(shown) && tree.IsItemExpanded(adapter) && tree.IsItemExpanded(target) && tree.IsItemExpanded(newHost));
    QCOMPARE(tree.ParentItem(lun), target);
    QCOMPARE(tree.ParentItem(newAdapter), newHost);
    QCOMPARE(childTexts(tree, tree.RootItem()), QStringList({"new", "shown"}));
    // Still held: what comes next waits for the view again.
    tree.InsertAdapter(newHost, "c - 3", 2);
    QCOMPARE(inserted.count(), 2);
    tree.SetRedraw(true);
    QCOMPARE(inserted.count(), 3);
    QCOMPARE(childTexts(tree, newHost), QStringList({"b - 2", "c - 3"}));
}

void TestHbaTreeCtrl::questionsAboutTheViewSeeHeldItems()
{
    CHBATreeCtrl tree;
    tree.ResetTree(kRootText);
    HTREEITEM zeta = tree.InsertHost("zeta", false, 2);
    tree.SetRedraw(false);
    HTREEITEM alpha = tree.InsertHost("alpha", false, 2);
    HTREEITEM adapter = tree.InsertAdapter(alpha, "a - 1", 2);
    QCOMPARE(tree.ParentItem(adapter), alpha);
    QCOMPARE(tree.HeldItemCount(), std::size_t{0});
    QCOMPARE(tree.NextSiblingItem(alpha), zeta);
    QCOMPARE(tree.PreviousSiblingItem(zeta), alpha);
    QVERIFY(tree.IsItemExpanded(alpha));

    HTREEITEM beta = tree.InsertHost("beta", false, 2);
    tree.SelectItem(beta);
    QCOMPARE(tree.CaretItem(), beta);
    QCOMPARE(tree.FirstChildItem(tree.RootItem()), alpha);
    tree.SetRedraw(true);
}

void TestHbaTreeCtrl::heldItemsKeepTheSelectionAndOpenItemsInPlace()
{
    CHBATreeCtrl tree;
    tree.ResetTree(kRootText);
    HTREEITEM mike = tree.InsertHost("mike", false, 2);
    HTREEITEM adapter = tree.InsertAdapter(mike, "m - 5", 2);
    tree.InsertTarget(adapter, "t", true, 0);
    tree.ExpandItem(adapter);
    tree.SelectItem(adapter);
    tree.SetRedraw(false);
    tree.InsertHost("alpha", false, 2);
    tree.InsertHost("zulu", true, 2);
    tree.InsertAdapter(mike, "m - 1", 2);
    tree.InsertAdapter(mike, "m - 9", 2);
    tree.SetRedraw(true);
    QCOMPARE(childTexts(tree, tree.RootItem()), QStringList({"zulu", "alpha", "mike"}));
    QCOMPARE(childTexts(tree, mike), QStringList({"m - 1", "m - 5", "m - 9"}));
    QCOMPARE(tree.CaretItem(), adapter);
    QVERIFY(tree.IsItemSelected(adapter));
    QVERIFY(tree.IsItemExpanded(adapter) && tree.IsItemExpanded(mike));
    QCOMPARE(tree.currentIndex().row(), 1);
}

void TestHbaTreeCtrl::heldItemsAreReleasedWithTheTree_data()
{
    QTest::addColumn<bool>("destroy");
    QTest::newRow("ResetTree") << false;
    QTest::newRow("destructor") << true;
}

void TestHbaTreeCtrl::heldItemsAreReleasedWithTheTree()
{
    QFETCH(bool, destroy);
    ElementCounts counts;
    auto tree = std::make_unique<CountingTree>(counts);
    tree->ResetTree(kRootText);
    HTREEITEM shown = tree->InsertHost("shown", false, 2);
    tree->SetRedraw(false);
    HTREEITEM adapter = tree->InsertAdapter(shown, "a - 1", 2);
    tree->InsertLun(tree->InsertTarget(adapter, "t", true, 2), "LUN   0", 2);
    tree->InsertAdapter(tree->InsertHost("held", false, 2), "b - 2", 2);
    QCOMPARE(counts.created, 1 + 1 + 3 + 2);
    if (destroy) {
        tree.reset();
        QCOMPARE(counts.destroyed, counts.created);
        return;
    }
    tree->ResetTree(kRootText);
    QCOMPARE(counts.created - counts.destroyed, 1);
    QCOMPARE(tree->HeldItemCount(), std::size_t{0});
    // Redrawing comes back without bringing anything of the old tree along.
    tree->SetRedraw(true);
    QCOMPARE(allItems(*tree).size(), 1);
}

QTEST_MAIN(TestHbaTreeCtrl)
#include "tst_hbatreectrl.moc"
