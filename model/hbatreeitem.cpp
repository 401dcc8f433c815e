#include "model/hbatreeitem.h"

#include "model/hbatreectrl.h"

bool CHBATreeItem::operator<(const QTreeWidgetItem& other) const
{
    const auto* tree = qobject_cast<const CHBATreeCtrl*>(treeWidget());
    return tree ? tree->SortsBefore(*this, other) : QTreeWidgetItem::operator<(other);
}

QVariant CHBATreeItem::data(int column, int role) const
{
    // The whole text, for a pane too narrow to show it (two adapters of one model differ only
    // at the end of their WWNs).
    if (role == Qt::ToolTipRole)
        return QTreeWidgetItem::data(column, Qt::DisplayRole);
    if (column != 0 || role != kElementRole)
        return QTreeWidgetItem::data(column, role);
    return m_elementData == 0 ? QVariant() : QVariant::fromValue(m_elementData);
}

// Nothing shows the element data, so its change is not announced to the views.
void CHBATreeItem::setData(int column, int role, const QVariant& value)
{
    if (column == 0 && role == kElementRole)
        m_elementData = value.value<quintptr>();
    else
        QTreeWidgetItem::setData(column, role, value);
}
