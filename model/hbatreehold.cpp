// Items held out of the view while redrawing is off, and how they enter it. A record inserted
// into the view item by item makes the model signal every row and, in a shown window, the view
// lay out all its rows again at the next turn of the event loop; held items enter together, each
// with its finished subtree, so the view lays out once per batch.
#include "model/hbatreectrl.h"
#include "model/hbatreeitem.h"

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
    setUpdatesEnabled(on);
    if (on)
        RedrawTree();
}

void CHBATreeCtrl::ShowHeldItems()
{
    // Sorting inside the loop below asks the view again; the items still to come wait their turn.
    if (m_bShowingHeld || (m_held.empty() && m_expandWhenShown.empty()))
        return;
    m_bShowingHeld = true;
    for (std::size_t i = 0; i < m_held.size(); ++i) {
        const HeldItem held = std::move(m_held[i]);
        m_heldIndex.erase(held.item);
        PlaceHeldItem(held);
    }
    m_held.clear();
    m_heldIndex.clear();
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

void CHBATreeCtrl::PlaceHeldItem(const HeldItem& held)
{
    if (!InView(held.parent)) {
        // The parent left the view meanwhile (the tree was cleared): the item goes with it.
        m_detached.push_back(held.item);
        m_releaseTimer.start();
        return;
    }
    const int row = held.position == Position::First ? 0 : SortedPosition(held.parent, held.item->text(0));
    held.parent->insertChild(row, held.item);
    if (held.order)
        SortIfOutOfPlace(held.item, row, held.order);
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
    if (!parent)
        return;  // a top-level item: the root, which has no siblings
    const CElement* element = ItemElement(item);
    const CElement* previous = row > 0 ? ItemElement(parent->child(row - 1)) : nullptr;
    const CElement* next = row + 1 < parent->childCount() ? ItemElement(parent->child(row + 1)) : nullptr;
    const bool inPlace = element && (!previous || compare(previous, element) <= 0) && (!next || compare(element, next) <= 0);
    if (!inPlace)
        SortChildren(parent, compare);
}

void CHBATreeCtrl::DropHeldItems()
{
    for (HeldItem& held : m_held)
        m_detached.push_back(held.item);
    m_held.clear();
    m_heldIndex.clear();
    m_expandWhenShown.clear();
}
