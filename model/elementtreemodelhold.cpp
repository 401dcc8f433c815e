// Items held out of the model while redrawing is off, and how they enter it. A record inserted
// item by item makes the model signal every row and a shown view lay out all its rows again;
// held items enter together, each with its finished subtree, so a view lays out once per batch.
#include "model/elementtreemodel.h"

#include <algorithm>
#include <utility>

void CElementTreeModel::SetRedraw(bool on)
{
    if (on)
        ShowHeldItems();
    m_bHoldNewItems = !on;
    if (on)
        RedrawTree();
}

void CElementTreeModel::ShowHeldItems()
{
    // Sorting below may ask again; the items still to come wait their turn.
    if (m_bShowingHeld || (m_held.empty() && m_expandWhenShown.empty()))
        return;
    m_bShowingHeld = true;
    const std::vector<HeldItem> held = std::exchange(m_held, {});
    m_heldIndex.clear();
    // Each parent's held children in the order they were inserted; parents are independent.
    std::vector<HTREEITEM> parents;
    std::unordered_map<HTREEITEM, std::vector<const HeldItem*>> byParent;
    for (const HeldItem& item : held) {
        auto [it, added] = byParent.try_emplace(item.item->m_pParent);
        if (added)
            parents.push_back(item.item->m_pParent);
        it->second.push_back(&item);
    }
    std::vector<Arrangement> arrangements;
    for (HTREEITEM parent : parents)
        PlaceHeldChildren(parent, byParent[parent], arrangements);
    ArrangeChildren(arrangements);
    // In the order asked: a parent opens after it has entered the model, as it would have at once.
    const std::vector<HTREEITEM> expand = std::exchange(m_expandWhenShown, {});
    for (HTREEITEM item : expand) {
        if (InModel(item))
            OpenItem(item);
    }
    m_bShowingHeld = false;
    RedrawTree();
}

void CElementTreeModel::ShowHeldItemsNow() const
{
    // A question about the tree's order answers for the tree as inserted so far; the items are
    // the model's, only the question is const.
    const_cast<CElementTreeModel*>(this)->ShowHeldItems();
}

// The children end where inserting each at its sorted place (and keeping the order asked for)
// would have put them. They are appended in one insertion, and one reordering of this parent's
// children (for all parents of the batch together) puts them in place.
void CElementTreeModel::PlaceHeldChildren(HTREEITEM parent, const std::vector<const HeldItem*>& items,
                                          std::vector<Arrangement>& arrangements)
{
    std::vector<HTREEITEM> order = parent->m_children;
    order.reserve(order.size() + items.size());
    for (const HeldItem* held : items) {
        HTREEITEM item = held->item;
        item->Set(CTreeNode::kHeld, false);
        const std::size_t row = item->Has(CTreeNode::kPinnedFirst) ? 0 : SortedRow(order, NodeText(item));
        order.insert(order.begin() + std::ptrdiff_t(row), item);
        if (held->order && !InPlace(order, row, held->order)) {
            std::stable_sort(order.begin(), order.end(), [&held](HTREEITEM first, HTREEITEM second) {
                return Precedes(first->m_pElement, second->m_pElement, held->order);
            });
        }
    }
    std::vector<HTREEITEM>& children = parent->m_children;
    const std::size_t first = children.size();
    beginInsertRows(IndexOf(parent), int(first), int(first + items.size() - 1));
    for (const HeldItem* held : items)
        children.push_back(held->item);
    Renumber(parent, first);
    endInsertRows();
    if (order != children)
        arrangements.push_back({parent, std::move(order)});
}

void CElementTreeModel::DropHeldItems()
{
    // Held items are no part of the model; they go with the tree they were built for.
    for (HeldItem& held : m_held) {
        held.item->m_pParent = nullptr;
        m_detached.push_back(held.item);
    }
    m_held.clear();
    m_heldIndex.clear();
    m_expandWhenShown.clear();
}
