// Reading what a property page shows, for the page tests.
#pragma once

#include "pages/tabpage.h"
#include "platform/dataexchange.h"
#include "resources/controlids.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QTest>

// Control ids with the texts they should show.
using Texts = QList<QPair<int, QString>>;

inline QString BoxText(const CTabPage& page, int id)
{
    QWidget* control = page.GetDlgItem(id);
    return control ? platform::ControlText(control) : QStringLiteral("<no control %1>").arg(id);
}

// Fails the calling test at the first control that shows another text.
inline void CompareTexts(const CTabPage& page, const Texts& expected)
{
    for (const auto& [id, text] : expected) {
        const QString shown = BoxText(page, id);
        if (shown != text)
            QFAIL(qPrintable(QStringLiteral("control %1 shows \"%2\", expected \"%3\"").arg(id).arg(shown, text)));
    }
}
