// Draws the items of the element tree with the text colour of their element's state, read at
// paint time so that a redraw shows the state of the moment.
#pragma once

#include <QStyledItemDelegate>

class CHBATreeDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
