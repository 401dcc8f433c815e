// Controls of a dialog found by their numeric control id, and the exchange of display texts with
// them. A control carries its id in its objectName as "ctl" followed by the decimal id
// ("ctl1028"); widgets without an id (plain labels, layouts) carry any other name.
#pragma once

#include <QString>

class QWidget;

namespace platform {

QString ControlObjectName(int controlId);
// The control of that id inside the dialog; null when the dialog has none.
QWidget* FindControl(const QWidget* dialog, int controlId);

// The text a control shows: a label's, an edit box's (single or multi-line), a button's or a
// group box's title. Line breaks are "\r\n" on the program's side and "\n" inside the control.
QString ControlText(const QWidget* control);
void SetControlText(QWidget* control, const QString& text);

// One exchange between a dialog's display texts and its controls: towards the controls, or back
// from them when saving.
class CDataExchange
{
public:
    CDataExchange(QWidget* dialog, bool saveAndValidate) : m_pDialog(dialog), m_bSaveAndValidate(saveAndValidate) {}

    // Pushes the text into the control of that id, or reads it back when saving.
    void Text(int controlId, QString& value);

    QWidget* const m_pDialog;
    const bool m_bSaveAndValidate;
};

}  // namespace platform
