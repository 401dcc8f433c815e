#include "model/hbatreedelegate.h"

#include "model/hbatreectrl.h"

#include <QWidget>

QColor CHBATreeCtrl::ItemTextColour(int attention, bool selectedInFocusedTree)
{
    QColor colour;
    if (attention == 1)
        colour = QColor(255, 0, 0);
    else if (attention == 2)
        colour = QColor(0, 144, 0);
    else
        return colour;
    // On the highlight of the focused tree the plain colour would be hard to read.
    if (selectedInFocusedTree)
        colour = QColor(255 - colour.red(), 255 - colour.green(), 255 - colour.blue());
    return colour;
}

void CHBATreeDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // The icon of the item's image, from the tree's image list.
    if (const auto* tree = qobject_cast<const CHBATreeCtrl*>(option->widget)) {
        const QIcon icon = tree->ImageIcon(index.data(kImageIdRole).toInt());
        if (!icon.isNull()) {
            option->features |= QStyleOptionViewItem::HasDecoration;
            option->icon = icon;
            const QIcon::Mode mode = !(option->state & QStyle::State_Enabled) ? QIcon::Disabled
                                     : (option->state & QStyle::State_Selected) ? QIcon::Selected
                                                                                 : QIcon::Normal;
            const QIcon::State state = (option->state & QStyle::State_Open) ? QIcon::On : QIcon::Off;
            option->decorationSize = icon.actualSize(option->decorationSize, mode, state);
        }
    }
    const CElement* element = CHBATreeCtrl::IndexElement(index);
    if (!element)
        return;
    const bool focusedTree = option->widget && option->widget->hasFocus();
    const bool selected = option->state.testFlag(QStyle::State_Selected);
    const QColor colour = CHBATreeCtrl::ItemTextColour(element->Attention(), selected && focusedTree);
    if (colour.isValid()) {
        option->palette.setColor(QPalette::Text, colour);
        option->palette.setColor(QPalette::HighlightedText, colour);
    }
}
