// What a page's Qt Designer form says, read from the .ui file itself: the caption, the label in
// front of each control (the label that names the control as its buddy) and the controls marked
// hidden. The tests hold the program's own tables against it.
#pragma once

#include <QFile>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QXmlStreamReader>

struct FormLabel
{
    QString text;
    int ownControlId = 0;  // non-zero for a label that is itself a control: the page writes its text
    bool hidden = false;
};

struct PageForm
{
    QString error;  // empty when the form was read whole
    QString caption;
    QHash<int, FormLabel> labels;  // by the id of the control each one names
    QSet<int> hiddenControls;
};

// The id in a control's objectName "ctl<id>", 0 for any other name.
inline int FormControlId(const QString& objectName)
{
    if (!objectName.startsWith(QLatin1String("ctl")))
        return 0;
    bool ok = false;
    const int id = objectName.mid(3).toInt(&ok);
    return ok ? id : 0;
}

inline PageForm ReadPageForm(const QString& path)
{
    struct Widget
    {
        QString className;
        QString name;
        QHash<QString, QString> properties;
    };
    PageForm form;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        form.error = QStringLiteral("cannot open %1").arg(path);
        return form;
    }
    QXmlStreamReader xml(&file);
    QList<Widget> open;  // the widgets around the reader's position, innermost last
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("widget")) {
            open.append({xml.attributes().value(QLatin1String("class")).toString(),
                         xml.attributes().value(QLatin1String("name")).toString(),
                         {}});
        } else if (xml.isStartElement() && xml.name() == QLatin1String("property") && !open.isEmpty()) {
            const QString name = xml.attributes().value(QLatin1String("name")).toString();
            // The value is the one element inside: <string>, <cstring>, <bool>, ...
            while (!xml.atEnd() && !xml.isEndElement()) {
                xml.readNext();
                if (xml.isStartElement()) {
                    open.last().properties.insert(name, xml.readElementText(QXmlStreamReader::IncludeChildElements));
                    break;
                }
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("widget") && !open.isEmpty()) {
            const Widget widget = open.takeLast();
            const bool hidden = widget.properties.value(QStringLiteral("visible")) == QLatin1String("false");
            if (open.isEmpty())
                form.caption = widget.properties.value(QStringLiteral("windowTitle"));
            if (const int id = FormControlId(widget.name); id && hidden)
                form.hiddenControls.insert(id);
            const int buddy = FormControlId(widget.properties.value(QStringLiteral("buddy")));
            if (widget.className == QLatin1String("QLabel") && buddy)
                form.labels.insert(
                    buddy, {widget.properties.value(QStringLiteral("text")), FormControlId(widget.name), hidden});
        }
    }
    if (xml.hasError())
        form.error = QStringLiteral("%1, line %2: %3").arg(path).arg(xml.lineNumber()).arg(xml.errorString());
    return form;
}
