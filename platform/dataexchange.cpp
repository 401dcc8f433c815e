/*
 * Finds a control by the object name made from its id and reads or writes its text according to
 * the widget's type. CDataExchange::Text joins the two steps, with the direction fixed when the
 * exchange is constructed. Line breaks are converted both ways, so multi-line text keeps the
 * program's form after a round trip.
 */
#include "platform/dataexchange.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace platform {
namespace {

const QString kWindowsLineBreak = QStringLiteral("\r\n");
const QString kLineBreak = QStringLiteral("\n");

}  // namespace

QString ControlObjectName(int controlId)
{
    return QStringLiteral("ctl%1").arg(controlId);
}

QWidget* FindControl(const QWidget* dialog, int controlId)
{
    // The search is recursive, so controls nested in group boxes are found as well.
    return dialog ? dialog->findChild<QWidget*>(ControlObjectName(controlId)) : nullptr;
}

QString ControlText(const QWidget* control)
{
    // Stays empty for null or for a widget of a type not handled below.
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(control))
        text = label->text();
    else if (const auto* edit = qobject_cast<const QLineEdit*>(control))
        text = edit->text();
    else if (const auto* plain = qobject_cast<const QPlainTextEdit*>(control))
        text = plain->toPlainText();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        text = button->text();
    else if (const auto* group = qobject_cast<const QGroupBox*>(control))
        text = group->title();
    // Expects bare "\n" from the control: "a\nb" comes back as "a\r\nb".
    return text.replace(kLineBreak, kWindowsLineBreak);
}

void SetControlText(QWidget* control, const QString& text)
{
    // Works on a copy, as the caller's text must keep its "\r\n"; a lone "\n" passes unchanged.
    const QString shown = QString(text).replace(kWindowsLineBreak, kLineBreak);
    if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setTextFormat(Qt::PlainText);  // values come from remote hosts: never markup
        label->setText(shown);
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(shown);
        edit->setCursorPosition(0);  // long values show their start, as an edit box does
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) {
        plain->setPlainText(shown);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(shown);
    } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
        group->setTitle(shown);
    }
}

void CDataExchange::Text(int controlId, QString& value)
{
    QWidget* control = FindControl(m_pDialog, controlId);
    // Stops a debug build on a wrong id. Where asserts are compiled out, the control is skipped
    // and the value keeps its old content.
    Q_ASSERT_X(control, "CDataExchange::Text", "the template has no control of that id");
    if (!control)
        return;
    if (m_bSaveAndValidate)
        value = ControlText(control);
    else
        SetControlText(control, value);
}

}  // namespace platform
