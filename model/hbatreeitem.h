// The items of the element tree and what their data holds. Only the tree control and its
// delegate look at this.
#pragma once

#include <QTreeWidgetItem>
#include <QVariant>

class CElement;

// The item's element, or while it is being inserted its kind code.
inline constexpr int kElementRole = Qt::UserRole;
// Resource id of the item's current image.
inline constexpr int kImageIdRole = Qt::UserRole + 1;
// Set on the local host, which stays first among its siblings.
inline constexpr int kPinnedFirstRole = Qt::UserRole + 2;

// Element data below this value is a kind code: no element is attached yet.
inline constexpr quintptr kFirstElementValue = 100;

inline CElement* DataElement(const QVariant& data)
{
    const auto value = data.value<quintptr>();
    return value < kFirstElementValue ? nullptr : reinterpret_cast<CElement*>(value);
}

// An item of the element tree. The item model sorts children by operator<, so ordering them
// through the tree lets the model move them with their expansion and selection intact.
class CHBATreeItem : public QTreeWidgetItem
{
public:
    static constexpr int Type = UserType;

    CHBATreeItem() : QTreeWidgetItem(Type) {}

    // The element the item's data names; sorting reads it for every comparison.
    CElement* Element() const
    {
        return m_elementData < kFirstElementValue ? nullptr : reinterpret_cast<CElement*>(m_elementData);
    }

    // The element data lives in the item itself, not in Qt's per-item list of values: a large
    // tree would pay a list entry and its growth for every item.
    QVariant data(int column, int role) const override;
    void setData(int column, int role, const QVariant& value) override;
    bool operator<(const QTreeWidgetItem& other) const override;

private:
    quintptr m_elementData = 0;  // the element's address, a kind code, or 0 for none
};

// The element an item carries, or null while it has none.
inline CElement* ItemDataElement(const QTreeWidgetItem& item)
{
    return item.type() == CHBATreeItem::Type ? static_cast<const CHBATreeItem&>(item).Element()
                                             : DataElement(item.data(0, kElementRole));
}
