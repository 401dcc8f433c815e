// Insertion of the items of each element kind, the elements the tree creates for them, and
// reordering.
#include "model/elementtreemodel.h"

#include <algorithm>

HTREEITEM CElementTreeModel::InsertFabric(const QString& text, int expandDepth)
{
    // The root element keeps the running counts; with no tree, or a root element of another type,
    // there is nothing to count in and the step is skipped.
    if (CRootElement* root = RootElement())
        ++root->m_nFabrics;
    return InsertChild(RootItem(), text, kImageFabric, kindFabric, false, expandDepth > 0);
}

HTREEITEM CElementTreeModel::InsertHost(const QString& text, bool isLocalHost, int expandDepth)
{
    if (CRootElement* root = RootElement())
        ++root->m_nHosts;
    return InsertChild(RootItem(), text, isLocalHost ? kImageLocalHost : kImageRemoteHost, kindHost, isLocalHost,
                       expandDepth > 0);
}

HTREEITEM CElementTreeModel::InsertAdapter(HTREEITEM parent, const QString& text, int expandDepth)
{
    if (CRootElement* root = RootElement())
        ++root->m_nAdapters;
    // The threshold grows with the kind: fabrics and hosts open their parent from depth 1,
    // adapters from 2, targets from 3 and LUNs from 4. With expandDepth 2 a new adapter opens its
    // parent, while a new target does not.
    return InsertChild(parent, text, kImageAdapter, kindAdapter, false, expandDepth > 1);
}

HTREEITEM CElementTreeModel::InsertTarget(HTREEITEM parent, const QString& text, bool isNew, int expandDepth)
{
    CRootElement* root = RootElement();
    if (root && isNew)
        ++root->m_nTargets;
    return InsertChild(parent, text, kImageTarget, kindTarget, false, expandDepth > 2);
}

HTREEITEM CElementTreeModel::InsertLun(HTREEITEM parent, const QString& text, int expandDepth)
{
    return InsertChild(parent, text, kImageLun, kindLun, false, expandDepth > 3);
}

HTREEITEM CElementTreeModel::InsertChild(HTREEITEM parent, const QString& text, int imageId, ElementKind kind,
                                         bool pinnedFirst, bool expandParent)
{
    if (!OwnsItem(parent))
        return nullptr;
    auto* item = new CTreeNode;
    item->m_pParent = parent;
    item->SetImageId(imageId);
    item->Set(CTreeNode::kPinnedFirst, pinnedFirst);
    // The element first: whoever hears of the new row finds it complete.
    AttachNewElement(item, kind, text);
    // The answer picks one of three paths: under a shown parent the item goes to m_held while
    // holding, or in with model signals otherwise; a parent that is held, or below a held item,
    // takes the child directly. So m_held lists only the tops of held subtrees.
    const bool parentShown = InModel(parent);
    if (parentShown && m_bHoldNewItems) {
        item->Set(CTreeNode::kHeld, true);
        // The size before push_back is the position the item is about to take; KeepInOrder finds
        // the entry by it.
        m_heldIndex.emplace(item, m_held.size());
        m_held.push_back({item, {}});
    } else {
        std::vector<HTREEITEM>& children = parent->m_children;
        const std::size_t row = pinnedFirst ? 0 : SortedRow(children, text);
        // Under an item held out of the model this costs the model nothing.
        if (parentShown)
            beginInsertRows(IndexOf(parent), int(row), int(row));
        children.insert(children.begin() + std::ptrdiff_t(row), item);
        // The siblings from the new row on have moved by one, and their m_nRow has to match before
        // endInsertRows lets views ask for them.
        Renumber(parent, row);
        if (parentShown) {
            endInsertRows();
            RedrawTree();
        }
    }
    if (expandParent) {
        if (parentShown)
            OpenItem(parent);
        else
            m_expandWhenShown.push_back(parent);  // opens when it enters the model, as it would have
    }
    return item;
}

void CElementTreeModel::Renumber(HTREEITEM parent, std::size_t from)
{
    std::vector<HTREEITEM>& children = parent->m_children;
    for (std::size_t i = from; i < children.size(); ++i)
        children[i]->m_nRow = int(i);
}

// Upper bound of the text among the children in text order: after equal texts. A local host
// kept first is not part of that order.
std::size_t CElementTreeModel::SortedRow(const std::vector<HTREEITEM>& children, const QString& text)
{
    const bool pinnedFirst = !children.empty() && children.front()->Has(CTreeNode::kPinnedFirst);
    // The pinned host is skipped in the search but counted in the result. With a pinned "zeta"
    // followed by "alpha", "beta" and "gamma", the text "beta" gives row 3, just before "gamma".
    const auto from = children.begin() + (pinnedFirst ? 1 : 0);
    const auto found = std::upper_bound(from, children.end(), text, [](const QString& wanted, const CTreeNode* child) {
        return QString::compare(NodeText(child), wanted, Qt::CaseSensitive) > 0;
    });
    return std::size_t(found - children.begin());
}

void CElementTreeModel::AttachNewElement(HTREEITEM item, ElementKind kind, const QString& text)
{
    std::unique_ptr<CElement> element = CreateElement(kind, item);
    if (!element)
        return;  // the item stays bare, as one is while its insertion runs
    element->m_nKind = kind;
    element->m_strItemText = ShareRecentText(text);
    if (kind == kindAdapter) {
        // The cast is unchecked: a CreateElement override has to return a CAdapterElement, or a
        // type derived from it, for kindAdapter.
        auto* adapter = static_cast<CAdapterElement*>(element.get());
        adapter->m_pAdapter = adapter;
        adapter->m_pImageUpdater = ImageUpdater();
    }
    // From here the node's raw pointer owns the element; ReleaseDetached deletes both.
    item->m_pElement = element.release();
}

std::unique_ptr<CElement> CElementTreeModel::CreateElement(ElementKind kind, HTREEITEM item) const
{
    return NewElementOfKind(kind, item);
}

CRootElement* CElementTreeModel::RootElement() const
{
    return dynamic_cast<CRootElement*>(ItemElement(RootItem()));
}

void CElementTreeModel::SortChildren(HTREEITEM parent, const ElementCompare& compare)
{
    // Held siblings enter first so that the order covers them too. While ShowHeldItems is itself
    // running, this call returns at once.
    ShowHeldItems();
    if (!InModel(parent) || !compare || parent->m_children.size() < 2 || ChildrenInOrder(parent, compare))
        return;
    std::vector<HTREEITEM> order = parent->m_children;
    std::stable_sort(order.begin(), order.end(), [&compare](HTREEITEM first, HTREEITEM second) {
        return Precedes(first->m_pElement, second->m_pElement, compare);
    });
    ArrangeChildren({{parent, std::move(order)}});
}

bool CElementTreeModel::ChildrenInOrder(HTREEITEM parent, const ElementCompare& compare)
{
    // Each pair looked at once: on big trees this runs once per discovered adapter.
    const std::vector<HTREEITEM>& children = parent->m_children;
    for (std::size_t i = 1; i < children.size(); ++i) {
        if (Precedes(children[i]->m_pElement, children[i - 1]->m_pElement, compare))
            return false;
    }
    return true;
}

// Of two children without an element neither precedes the other, which keeps this the strict
// ordering that stable_sort demands.
bool CElementTreeModel::Precedes(const CElement* first, const CElement* second, const ElementCompare& compare)
{
    // Children without an element go after the others, in their present order.
    if (!first || !second)
        return first && !second;
    return compare(first, second) < 0;
}

void CElementTreeModel::KeepInOrder(HTREEITEM item, const ElementCompare& compare)
{
    if (!OwnsItem(item) || !compare)
        return;
    // A held item has no row yet, so the comparison is stored, replacing an earlier one, and
    // PlaceHeldChildren applies it. An item below a held one matches neither case and stays where
    // its text put it.
    if (const auto held = m_heldIndex.find(item); held != m_heldIndex.end()) {
        m_held[held->second].order = compare;
        return;
    }
    if (InModel(item))
        SortIfOutOfPlace(item, compare);
}

void CElementTreeModel::SortIfOutOfPlace(HTREEITEM item, const ElementCompare& compare)
{
    HTREEITEM parent = item->m_pParent;
    if (!parent)
        return;  // the root, which has no siblings
    // Looking at the two neighbours is enough while the other siblings are already in order; the
    // whole set is sorted only when that test fails.
    if (!InPlace(parent->m_children, std::size_t(item->m_nRow), compare))
        SortChildren(parent, compare);
}

bool CElementTreeModel::InPlace(const std::vector<HTREEITEM>& order, std::size_t row, const ElementCompare& compare)
{
    const CElement* element = order[row]->m_pElement;
    const CElement* previous = row > 0 ? order[row - 1]->m_pElement : nullptr;
    const CElement* next = row + 1 < order.size() ? order[row + 1]->m_pElement : nullptr;
    // An item without an element counts as out of place, which leads to a sort; a neighbour that
    // is missing or has no element raises no objection. With keys 3, 5, 4, row 1 fails because 5
    // compares after 4.
    return element && (!previous || compare(previous, element) <= 0) && (!next || compare(element, next) <= 0);
}

void CElementTreeModel::ArrangeChildren(const std::vector<Arrangement>& arrangements)
{
    if (arrangements.empty())
        return;
    QList<QPersistentModelIndex> parents;
    for (const Arrangement& arrangement : arrangements)
        parents.append(QPersistentModelIndex(IndexOf(arrangement.parent)));
    // This has to go out before the children move, so that views can save their positions as
    // persistent indexes against the old rows.
    emit layoutAboutToBeChanged(parents, QAbstractItemModel::VerticalSortHint);
    for (const Arrangement& arrangement : arrangements) {
        arrangement.parent->m_children = arrangement.order;
        Renumber(arrangement.parent, 0);
    }
    // The nodes moved, their indexes follow: a view keeps its open, selected and current items.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList from;
    QModelIndexList to;
    for (const QModelIndex& index : before) {
        const HTREEITEM item = ItemOf(index);
        // The persistent index still has the old row while m_nRow holds the new one: an item moved
        // from row 4 to row 1 adds its old index to `from` and its new one to `to`, at the same
        // position in both lists.
        if (item && index.row() != item->m_nRow) {
            from.append(index);
            to.append(createIndex(item->m_nRow, 0, item));
        }
    }
    changePersistentIndexList(from, to);
    emit layoutChanged(parents, QAbstractItemModel::VerticalSortHint);
}

bool CElementTreeModel::ResetTree(const QString& rootText)
{
    // Leaves m_pRoot null and the model without rows, so the new root can enter as row 0.
    ClearTree();
    auto* root = new CTreeNode;
    root->SetImageId(kImageRoot);
    AttachNewElement(root, kindRoot, rootText);
    beginInsertRows(QModelIndex(), 0, 0);
    m_pRoot = root;
    endInsertRows();
    SelectItem(root);
    return true;
}
