// The element tree's data operations, answered by its model, and the view operations: walking,
// selecting, scrolling, opening and reordering the items.
#include "model/hbatreectrl.h"

#include <QItemSelectionModel>

HTREEITEM CHBATreeCtrl::InsertFabric(const QString& text, int expandDepth)
{
    return m_model->InsertFabric(text, expandDepth);
}

HTREEITEM CHBATreeCtrl::InsertHost(const QString& text, bool isLocalHost, int expandDepth)
{
    return m_model->InsertHost(text, isLocalHost, expandDepth);
}

HTREEITEM CHBATreeCtrl::InsertAdapter(HTREEITEM parent, const QString& text, int expandDepth)
{
    return m_model->InsertAdapter(parent, text, expandDepth);
}

HTREEITEM CHBATreeCtrl::InsertTarget(HTREEITEM parent, const QString& text, bool isNew, int expandDepth)
{
    return m_model->InsertTarget(parent, text, isNew, expandDepth);
}

HTREEITEM CHBATreeCtrl::InsertLun(HTREEITEM parent, const QString& text, int expandDepth)
{
    return m_model->InsertLun(parent, text, expandDepth);
}

CElement* CHBATreeCtrl::ItemElement(HTREEITEM item) const
{
    return m_model->ItemElement(item);
}

QString CHBATreeCtrl::ItemText(HTREEITEM item) const
{
    return m_model->ItemText(item);
}

HTREEITEM CHBATreeCtrl::RootItem() const
{
    return m_model->RootItem();
}

HTREEITEM CHBATreeCtrl::ParentItem(HTREEITEM item) const
{
    return m_model->ParentItem(item);
}

HTREEITEM CHBATreeCtrl::FirstChildItem(HTREEITEM item) const
{
    return m_model->FirstChildItem(item);
}

HTREEITEM CHBATreeCtrl::NextSiblingItem(HTREEITEM item) const
{
    return m_model->NextSiblingItem(item);
}

HTREEITEM CHBATreeCtrl::PreviousSiblingItem(HTREEITEM item) const
{
    return m_model->PreviousSiblingItem(item);
}

void CHBATreeCtrl::SortChildren(HTREEITEM parent, const ElementCompare& compare)
{
    m_model->SortChildren(parent, compare);
}

void CHBATreeCtrl::KeepInOrder(HTREEITEM item, const ElementCompare& compare)
{
    m_model->KeepInOrder(item, compare);
}

void CHBATreeCtrl::ShowHeldItems()
{
    m_model->ShowHeldItems();
}

void CHBATreeCtrl::SetRedraw(bool on)
{
    m_model->SetRedraw(on);
    m_bHoldingView = !on;
    if (!on)
        m_hUserScrollTop = nullptr;  // a scroll counts from the hold it happens in
    // The items area only: the scroll bars lay out at the next turn of the event loop, by when a
    // busy pass has turned redrawing off again, and must still be drawn then.
    viewport()->setUpdatesEnabled(on);
    if (on)
        RedrawTree();
}

HTREEITEM CHBATreeCtrl::FirstVisibleItem() const
{
    m_model->ShowHeldItems();
    return ItemAt(QPoint(0, 0));
}

HTREEITEM CHBATreeCtrl::CaretItem() const
{
    return ItemOf(currentIndex());
}

bool CHBATreeCtrl::IsItemExpanded(HTREEITEM item) const
{
    const QModelIndex index = IndexOf(item);
    return index.isValid() && isExpanded(index);
}

bool CHBATreeCtrl::IsItemSelected(HTREEITEM item) const
{
    const QModelIndex index = IndexOf(item);
    return index.isValid() && selectionModel()->isSelected(index);
}

QList<HTREEITEM> CHBATreeCtrl::SelectedItems() const
{
    QList<HTREEITEM> items;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        items.append(ItemOf(index));
    return items;
}

void CHBATreeCtrl::SelectItem(HTREEITEM item)
{
    m_model->ShowHeldItems();
    // In single selection the current item is the selection: no current item, nothing selected.
    if (!item) {
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    } else if (m_model->OwnsItem(item)) {
        const QModelIndex index = IndexOf(item);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // The view scrolls to a new current item only while it is shown; open its parents either way.
        scrollTo(index);
    }
}

void CHBATreeCtrl::ScrollToTop(HTREEITEM item)
{
    m_model->ShowHeldItems();
    if (m_model->OwnsItem(item))
        scrollTo(IndexOf(item), PositionAtTop);
}

void CHBATreeCtrl::EnsureVisible(HTREEITEM item)
{
    m_model->ShowHeldItems();
    if (m_model->OwnsItem(item))
        scrollTo(IndexOf(item), QAbstractItemView::EnsureVisible);
}

void CHBATreeCtrl::ExpandItem(HTREEITEM item)
{
    m_model->ShowHeldItems();
    if (m_model->OwnsItem(item))
        expand(IndexOf(item));
}
