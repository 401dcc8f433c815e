// Items held out of the view while redrawing is off, and how they enter it. A record inserted
// into the view item by item makes the model signal every row and, in a shown window, the view
// lay out all its rows again at the next turn of the event loop; held items enter together, each
// with its finished subtree, so the view lays out once per batch.
#include "model/hbatreectrl.h"
#include "model/hbatreeitem.h"

#include <QScopeGuard>

#include <algorithm>
#include <utility>

CHBATreeCtrl::HeldItem* CHBATreeCtrl::FindHeld(HTREEITEM item) const
{
    const auto found = m_heldIndex.find(item);
    return found == m_heldIndex.end() ? nullptr : &m_held[found->second];
}

void CHBATreeCtrl::SetRedraw(bool on)
{
    if (on)
        ShowHeldItems();
    m_bHoldNewItems = !on;
    if (!on)
        m_hUserScrollTop = nullptr;  // a scroll counts from the hold it happens in
    // The items area only: the scroll bars lay out at the next turn of the event loop, by when a
    // busy pass has turned redrawing off again, and must still be drawn then.
    viewport()->setUpdatesEnabled(on);
    if (on)
        RedrawTree();
}

void CHBATreeCtrl::ShowHeldItems()
{
    // Sorting below asks the view again; the items still to come wait their turn.
    if (m_bShowingHeld || (m_held.empty() && m_expandWhenShown.empty()))
        return;
    m_bShowingHeld = true;
    const std::vector<HeldItem> held = std::exchange(m_held, {});
    m_heldIndex.clear();
    // Each parent's held children in the order they were inserted; parents are independent.
    std::vector<HTREEITEM> parents;
    std::unordered_map<HTREEITEM, std::vector<const HeldItem*>> byParent;
    for (const HeldItem& item : held) {
        auto [it, added] = byParent.try_emplace(item.parent);
        if (added)
            parents.push_back(item.parent);
        it->second.push_back(&item);
    }
    for (HTREEITEM parent : parents)
        PlaceHeldChildren(parent, byParent[parent]);
    // In the order asked: a parent opens after it has entered the view, as it would have at once.
    const std::vector<HTREEITEM> expand = std::exchange(m_expandWhenShown, {});
    for (HTREEITEM item : expand) {
        if (InView(item))
            item->setExpanded(true);
    }
    m_bShowingHeld = false;
    RedrawTree();
}

void CHBATreeCtrl::ShowHeldItemsNow() const
{
    // A query about the view's order or layout answers for the tree as inserted so far; the
    // items are the control's, only the question is const.
    const_cast<CHBATreeCtrl*>(this)->ShowHeldItems();
}

// The children end where inserting each at its sorted place (and keeping the order asked for)
// would have put them. Inserting in the middle makes the model walk every persistent index,
// each open item among them, so on a big tree they are appended, and one reordering that moves
// the persistent indexes of this parent's children only puts them in place.
void CHBATreeCtrl::PlaceHeldChildren(HTREEITEM parent, const std::vector<const HeldItem*>& items)
{
    if (!InView(parent)) {
        // The parent left the view meanwhile (the tree was cleared): the items go with it.
        for (const HeldItem* item : items)
            m_detached.push_back(item->item);
        m_releaseTimer.start();
        return;
    }
    std::vector<HTREEITEM> order;
    order.reserve(static_cast<std::size_t>(parent->childCount()) + items.size());
    for (int i = 0; i < parent->childCount(); ++i)
        order.push_back(parent->child(i));
    QList<QTreeWidgetItem*> appended;
    for (const HeldItem* item : items) {
        const std::size_t row = item->position == Position::First ? 0 : SortedRow(order, item->item->text(0));
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(row), item->item);
        if (item->order && !InPlace(order, row, item->order)) {
            std::stable_sort(order.begin(), order.end(), [&](HTREEITEM first, HTREEITEM second) {
                return Precedes(ItemElement(first), ItemElement(second), item->order);
            });
        }
        appended.append(item->item);
    }
    parent->addChildren(appended);
    ArrangeChildren(parent, order);
}

void CHBATreeCtrl::ArrangeChildren(HTREEITEM parent, const std::vector<HTREEITEM>& order)
{
    bool arranged = true;
    for (std::size_t i = 0; i < order.size() && arranged; ++i)
        arranged = parent->child(static_cast<int>(i)) == order[i];
    if (arranged)
        return;
    std::unordered_map<const QTreeWidgetItem*, std::size_t> rank;
    rank.reserve(order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        rank.emplace(order[i], i);
    m_pSortRank = &rank;
    const auto done = qScopeGuard([this] { m_pSortRank = nullptr; });
    // The model's own sort moves the children as a layout change, keeping their expansion,
    // selection and current item.
    parent->sortChildren(0, Qt::AscendingOrder);
}

void CHBATreeCtrl::KeepInOrder(HTREEITEM item, const ElementCompare& compare)
{
    if (!OwnsItem(item) || !compare)
        return;
    if (HeldItem* held = FindHeld(item)) {
        held->order = compare;
        return;
    }
    if (InView(item))
        SortIfOutOfPlace(item, indexFromItem(item).row(), compare);
}

void CHBATreeCtrl::SortIfOutOfPlace(HTREEITEM item, int row, const ElementCompare& compare)
{
    HTREEITEM parent = item->parent();
    if (!parent || row < 0)
        return;  // a top-level item: the root, which has no siblings
    std::vector<HTREEITEM> order;
    order.reserve(static_cast<std::size_t>(parent->childCount()));
    for (int i = 0; i < parent->childCount(); ++i)
        order.push_back(parent->child(i));
    if (!InPlace(order, static_cast<std::size_t>(row), compare))
        SortChildren(parent, compare);
}

bool CHBATreeCtrl::InPlace(const std::vector<HTREEITEM>& order, std::size_t row, const ElementCompare& compare) const
{
    const CElement* element = ItemElement(order[row]);
    const CElement* previous = row > 0 ? ItemElement(order[row - 1]) : nullptr;
    const CElement* next = row + 1 < order.size() ? ItemElement(order[row + 1]) : nullptr;
    return element && (!previous || compare(previous, element) <= 0) && (!next || compare(element, next) <= 0);
}

bool CHBATreeCtrl::Precedes(const CElement* first, const CElement* second, const ElementCompare& compare)
{
    // Children without an element go after the others, in their present order.
    if (!first || !second)
        return first && !second;
    return compare(first, second) < 0;
}

void CHBATreeCtrl::DropHeldItems()
{
    for (HeldItem& held : m_held)
        m_detached.push_back(held.item);
    m_held.clear();
    m_heldIndex.clear();
    m_expandWhenShown.clear();
}
