#include "model/hbatreeitem.h"

#include "model/hbatreectrl.h"

bool CHBATreeItem::operator<(const QTreeWidgetItem& other) const
{
    const auto* tree = qobject_cast<const CHBATreeCtrl*>(treeWidget());
    return tree ? tree->SortsBefore(*this, other) : QTreeWidgetItem::operator<(other);
}

void CHBATreeItem::setData(int column, int role, const QVariant& value)
{
    QTreeWidgetItem::setData(column, role, value);
    if (column == 0 && role == kElementRole)
        m_pElement = DataElement(value);
}
