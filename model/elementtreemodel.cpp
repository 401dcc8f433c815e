// The element tree model: the item model over the nodes, walking the tree, and the view's state
// kept as plain state for a tree that no view shows.
#include "model/elementtreemodel.h"

CElementTreeModel::CElementTreeModel(QObject* parent) : QAbstractItemModel(parent)
{
    // A zero interval fires once the event loop has handled the waiting events, so ReleaseSlice
    // takes turns with user input instead of holding it up.
    m_releaseTimer.setInterval(0);
    connect(&m_releaseTimer, &QTimer::timeout, this, &CElementTreeModel::ReleaseSlice);
}

CElementTreeModel::~CElementTreeModel()
{
    DropHeldItems();
    ClearTree();
    ReleaseAllDetached();
}

QModelIndex CElementTreeModel::IndexOf(HTREEITEM item) const
{
    // The row is a place in the model only while neither the item nor an ancestor is held, so a
    // held item gets an invalid index.
    return InModel(item) ? createIndex(item->m_nRow, 0, item) : QModelIndex();
}

HTREEITEM CElementTreeModel::ItemOf(const QModelIndex& index) const
{
    return index.isValid() && index.model() == this ? static_cast<HTREEITEM>(index.internalPointer()) : nullptr;
}

CElement* CElementTreeModel::IndexElement(const QModelIndex& index)
{
    // Going through data() rather than the internal pointer lets an index from a proxy model work
    // too. An item without an element gives an empty variant, which converts to 0 and ends as
    // null.
    const auto value = index.data(kElementRole).value<quintptr>();
    return value < kFirstElementValue ? nullptr : reinterpret_cast<CElement*>(value);
}

QModelIndex CElementTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column != 0)
        return {};
    if (!parent.isValid())
        return row == 0 && m_pRoot ? createIndex(0, 0, m_pRoot) : QModelIndex();
    const HTREEITEM node = ItemOf(parent);
    if (!node || parent.column() != 0 || std::size_t(row) >= node->m_children.size())
        return {};
    return createIndex(row, 0, node->m_children[std::size_t(row)]);
}

QModelIndex CElementTreeModel::parent(const QModelIndex& child) const
{
    const HTREEITEM node = ItemOf(child);
    const HTREEITEM above = node ? node->m_pParent : nullptr;
    return above ? createIndex(above->m_nRow, 0, above) : QModelIndex();
}

int CElementTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return m_pRoot ? 1 : 0;
    const HTREEITEM node = ItemOf(parent);
    return node && parent.column() == 0 ? int(node->m_children.size()) : 0;
}

int CElementTreeModel::columnCount(const QModelIndex& /*parent*/) const
{
    return 1;
}

QVariant CElementTreeModel::data(const QModelIndex& index, int role) const
{
    const HTREEITEM node = ItemOf(index);
    if (!node)
        return {};
    switch (role) {
    // The tooltip is the whole text, for a pane too narrow to show it (two adapters of one model
    // differ only at the end of their WWNs).
    case Qt::DisplayRole:
    case Qt::ToolTipRole: return NodeText(node);
    case kElementRole:
        return node->m_pElement ? QVariant::fromValue(reinterpret_cast<quintptr>(node->m_pElement)) : QVariant();
    case kImageIdRole: return node->ImageId() ? QVariant(node->ImageId()) : QVariant();
    case kPinnedFirstRole: return node->Has(CTreeNode::kPinnedFirst);
    case kAttentionRole: return node->m_pElement ? node->m_pElement->Attention() : 0;
    default: return {};
    }
}

const QString& CElementTreeModel::NodeText(const CTreeNode* node)
{
    // The function returns a reference, so the empty text needs static storage to outlive the
    // call.
    static const QString kNone;
    return node && node->m_pElement ? node->m_pElement->m_strItemText : kNone;
}

// Climbs to the topmost ancestor and compares it with the root. The held flag plays no part, so a
// held item under the root counts as owned. The item is dereferenced on the way and must still
// exist.
bool CElementTreeModel::OwnsItem(HTREEITEM item) const
{
    if (!item || !m_pRoot)
        return false;
    HTREEITEM top = item;
    while (top->m_pParent)
        top = top->m_pParent;
    return top == m_pRoot;
}

bool CElementTreeModel::InModel(HTREEITEM item) const
{
    if (!item || !m_pRoot)
        return false;
    HTREEITEM top = item;
    // One held ancestor keeps a whole branch out: under a held host, an adapter is outside the
    // model even if it lacks the flag itself.
    for (; top->m_pParent; top = top->m_pParent) {
        if (top->Has(CTreeNode::kHeld))
            return false;
    }
    return top == m_pRoot;
}

CElement* CElementTreeModel::ItemElement(HTREEITEM item) const
{
    return item ? item->m_pElement : nullptr;
}

QString CElementTreeModel::ItemText(HTREEITEM item) const
{
    return NodeText(item);
}

int CElementTreeModel::ItemImageId(HTREEITEM item) const
{
    return item ? item->ImageId() : 0;
}

HTREEITEM CElementTreeModel::ParentItem(HTREEITEM item) const
{
    ShowHeldItemsNow();
    return item ? item->m_pParent : nullptr;
}

HTREEITEM CElementTreeModel::FirstChildItem(HTREEITEM item) const
{
    // Held items take their places before the children are read, so a walk by first child and next
    // sibling meets them too.
    ShowHeldItemsNow();
    return item && !item->m_children.empty() ? item->m_children.front() : nullptr;
}

HTREEITEM CElementTreeModel::NextSiblingItem(HTREEITEM item) const
{
    ShowHeldItemsNow();
    if (!InModel(item) || !item->m_pParent)
        return nullptr;
    // Relies on m_nRow being the item's index among its parent's children: with three siblings,
    // row 1 leads to index 2, while row 2 leads to 3, past the end, and yields null.
    const auto next = std::size_t(item->m_nRow) + 1;
    const std::vector<HTREEITEM>& siblings = item->m_pParent->m_children;
    return next < siblings.size() ? siblings[next] : nullptr;
}

HTREEITEM CElementTreeModel::PreviousSiblingItem(HTREEITEM item) const
{
    ShowHeldItemsNow();
    if (!InModel(item) || !item->m_pParent || item->m_nRow == 0)
        return nullptr;
    return item->m_pParent->m_children[std::size_t(item->m_nRow) - 1];
}

HTREEITEM CElementTreeModel::FirstVisibleItem() const
{
    // Without a view nothing scrolls but the tree itself: the root, or the item put at the top.
    ShowHeldItemsNow();
    // With no scroll position, or one outside the model, the answer is the root, which is itself
    // null in an empty tree.
    return InModel(m_pScrollTop) ? m_pScrollTop : m_pRoot;
}

HTREEITEM CElementTreeModel::CaretItem() const
{
    return m_pCaret;
}

void CElementTreeModel::SelectItem(HTREEITEM item)
{
    ShowHeldItems();
    // Null clears the caret, while an item of another tree leaves it where it was.
    if (!item) {
        m_pCaret = nullptr;
    } else if (OwnsItem(item)) {
        m_pCaret = item;
        OpenAncestors(item);
    }
}

void CElementTreeModel::ScrollToTop(HTREEITEM item)
{
    ShowHeldItems();
    if (OwnsItem(item)) {
        m_pScrollTop = item;
        OpenAncestors(item);
    }
}

void CElementTreeModel::EnsureVisible(HTREEITEM item)
{
    ShowHeldItems();
    if (OwnsItem(item))
        OpenAncestors(item);
}

void CElementTreeModel::ExpandItem(HTREEITEM item)
{
    ShowHeldItems();
    if (OwnsItem(item))
        OpenItem(item);
}

void CElementTreeModel::OpenItem(HTREEITEM item)
{
    // The flag is stored even for an item outside the model; ItemOpened is called only for one
    // that has a valid index.
    item->Set(CTreeNode::kExpanded, true);
    if (InModel(item))
        ItemOpened(item);
}

void CElementTreeModel::OpenAncestors(HTREEITEM item)
{
    // Begins at the parent, so the item's own expanded state stays as it was.
    for (HTREEITEM above = item->m_pParent; above; above = above->m_pParent)
        above->Set(CTreeNode::kExpanded, true);
}

void CElementTreeModel::NoteExpanded(const QModelIndex& index, bool expanded)
{
    if (const HTREEITEM item = ItemOf(index))
        item->Set(CTreeNode::kExpanded, expanded);
}

void CElementTreeModel::UpdateAdapterImage(CAdapterElement* adapter)
{
    // An adapter element without an item in this tree, or whose item carries a different element,
    // must not change an image here.
    if (!adapter || !OwnsItem(adapter->m_hItem) || ItemElement(adapter->m_hItem) != adapter)
        return;
    HTREEITEM item = adapter->m_hItem;
    item->SetImageId(adapter->Attention() <= 0 ? kImageAdapter : kImageAdapterAttention);
    // An item outside the model has no index to signal. Its image id stays in the node, where
    // data() finds it later.
    if (InModel(item)) {
        const QModelIndex index = IndexOf(item);
        emit dataChanged(index, index, {kImageIdRole, kAttentionRole, Qt::DecorationRole});
    }
    RedrawTree();
}
