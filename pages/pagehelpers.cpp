#include "pages/pagehelpers.h"

#include "pages/tabpage.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QtMath>

#include <algorithm>

void BindFields(platform::CDataExchange& dx, PageFields& fields)
{
    for (PageField& field : fields)
        dx.Text(field.controlId, field.text);
}

std::uint32_t StartRefreshTimer(platform::WindowTimers& timers, const CElement* element, std::uint32_t constant)
{
    const std::uint32_t id = PageTimerId(element, constant);
    timers.KillTimer(id);
    timers.SetTimer(id, kAdapterRefreshPeriodMs);
    return id;
}

QFont FixedWidthFont(int pointSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(pointSize);
    return font;
}

namespace {

// The longest value a single-line box must show whole: 18446744073709551615 has twenty digits, and
// a WWN text is no wider.
const QString kWidestValue(20, QLatin1Char('0'));
// The line edit's own margins and frame around its text.
constexpr int kLineEditPadding = 12;

QList<QWidget*> FormLabels(const QWidget* page)
{
    QList<QWidget*> labels;
    for (const QFormLayout* form : page->findChildren<QFormLayout*>()) {
        for (int row = 0; row < form->rowCount(); ++row) {
            if (const QLayoutItem* item = form->itemAt(row, QFormLayout::LabelRole); item && item->widget())
                labels << item->widget();
        }
    }
    return labels;
}

}  // namespace

void TidyPageLayout(QWidget* page)
{
    const QList<QWidget*> labels = FormLabels(page);
    int labelWidth = 0;
    for (const QWidget* label : labels) {
        if (label->isVisibleTo(page))
            labelWidth = std::max(labelWidth, label->sizeHint().width());
    }
    for (QWidget* label : labels)
        label->setMinimumWidth(labelWidth);

    for (QLineEdit* box : page->findChildren<QLineEdit*>()) {
        const int valueWidth = box->fontMetrics().horizontalAdvance(kWidestValue) + kLineEditPadding;
        box->setMinimumWidth(std::max(box->minimumWidth(), valueWidth));
    }
}

void FitTextBox(QPlainTextEdit* box, int columns, int lines)
{
    if (!box)
        return;
    const QFontMetrics metrics(box->font());
    // The frame and the document's margin on either side, plus half a line and one column of room:
    // the box shows a scroll bar as soon as its text touches the edge.
    const int margins = 2 * (box->frameWidth() + qCeil(box->document()->documentMargin()));
    box->setMinimumWidth(metrics.horizontalAdvance(QString(columns + 1, QLatin1Char('0'))) + margins);
    box->setFixedHeight(metrics.lineSpacing() * lines + metrics.lineSpacing() / 2 + margins);
}
