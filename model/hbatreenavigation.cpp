// Walking, selecting, scrolling and reordering the items of the element tree.
#include "model/hbatreectrl.h"
#include "model/hbatreeitem.h"

#include <QScopeGuard>

CElement* CHBATreeCtrl::ItemElement(HTREEITEM item) const
{
    return item ? ItemDataElement(*item) : nullptr;
}

CElement* CHBATreeCtrl::IndexElement(const QModelIndex& index)
{
    return DataElement(index.data(kElementRole));
}

QString CHBATreeCtrl::ItemText(HTREEITEM item) const
{
    return item ? item->text(0) : QString();
}

HTREEITEM CHBATreeCtrl::RootItem() const
{
    return topLevelItemCount() > 0 ? topLevelItem(0) : nullptr;
}

HTREEITEM CHBATreeCtrl::ParentItem(HTREEITEM item) const
{
    ShowHeldItemsNow();
    return item ? item->parent() : nullptr;
}

HTREEITEM CHBATreeCtrl::FirstChildItem(HTREEITEM item) const
{
    ShowHeldItemsNow();
    return item && item->childCount() > 0 ? item->child(0) : nullptr;
}

HTREEITEM CHBATreeCtrl::NextSiblingItem(HTREEITEM item) const
{
    // Through the model index, which knows the item's row without searching its siblings.
    ShowHeldItemsNow();
    if (!OwnsItem(item))
        return nullptr;
    const QModelIndex index = indexFromItem(item);
    return itemFromIndex(index.siblingAtRow(index.row() + 1));
}

HTREEITEM CHBATreeCtrl::PreviousSiblingItem(HTREEITEM item) const
{
    ShowHeldItemsNow();
    if (!OwnsItem(item))
        return nullptr;
    const QModelIndex index = indexFromItem(item);
    return index.row() > 0 ? itemFromIndex(index.siblingAtRow(index.row() - 1)) : nullptr;
}

HTREEITEM CHBATreeCtrl::FirstVisibleItem() const
{
    ShowHeldItemsNow();
    return itemAt(0, 0);
}

HTREEITEM CHBATreeCtrl::CaretItem() const
{
    return currentItem();
}

void CHBATreeCtrl::SelectItem(HTREEITEM item)
{
    ShowHeldItems();
    // In single selection the current item is the selection: no current item, nothing selected.
    if (!item) {
        setCurrentItem(nullptr);
    } else if (OwnsItem(item)) {
        // The view scrolls to a new current item only while it is shown; open its parents either way.
        setCurrentItem(item);
        scrollToItem(item);
    }
}

void CHBATreeCtrl::ScrollToTop(HTREEITEM item)
{
    ShowHeldItems();
    if (OwnsItem(item))
        scrollToItem(item, PositionAtTop);
}

void CHBATreeCtrl::EnsureVisible(HTREEITEM item)
{
    ShowHeldItems();
    if (OwnsItem(item))
        scrollToItem(item, QAbstractItemView::EnsureVisible);
}

void CHBATreeCtrl::ExpandItem(HTREEITEM item)
{
    ShowHeldItems();
    if (OwnsItem(item))
        item->setExpanded(true);
}

void CHBATreeCtrl::SortChildren(HTREEITEM parent, const ElementCompare& compare)
{
    ShowHeldItems();
    if (!OwnsItem(parent) || !compare)
        return;
    m_pSortCompare = &compare;
    const auto done = qScopeGuard([this] { m_pSortCompare = nullptr; });
    // The model's own sort moves the children as a layout change, which keeps the expansion,
    // selection and current item of everything it moves.
    if (parent->childCount() > 1 && !ChildrenInOrder(parent))
        parent->sortChildren(0, Qt::AscendingOrder);
}

bool CHBATreeCtrl::ChildrenInOrder(HTREEITEM parent) const
{
    // Each element read once: on big trees this runs once per discovered adapter.
    const CElement* previous = ItemElement(parent->child(0));
    for (int i = 1; i < parent->childCount(); ++i) {
        const CElement* current = ItemElement(parent->child(i));
        if (ElementPrecedes(current, previous))
            return false;
        previous = current;
    }
    return true;
}

bool CHBATreeCtrl::SortsBefore(const QTreeWidgetItem& first, const QTreeWidgetItem& second) const
{
    if (m_pSortRank) {
        const auto firstRank = m_pSortRank->find(&first);
        const auto secondRank = m_pSortRank->find(&second);
        return firstRank != m_pSortRank->end() && secondRank != m_pSortRank->end() && firstRank->second < secondRank->second;
    }
    if (!m_pSortCompare)
        return QString::compare(first.text(0), second.text(0), Qt::CaseSensitive) < 0;
    return ElementPrecedes(ItemDataElement(first), ItemDataElement(second));
}

bool CHBATreeCtrl::ElementPrecedes(const CElement* first, const CElement* second) const
{
    // Children without an element go after the others, in their present order.
    if (!first || !second)
        return first && !second;
    return (*m_pSortCompare)(first, second) < 0;
}
