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
