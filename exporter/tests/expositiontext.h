// Reads the text exposition format back for checks: each sample's "name{labels}" to its value text.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>

inline QMap<QByteArray, QByteArray> ExpositionSamples(const QByteArray& text)
{
    QMap<QByteArray, QByteArray> samples;
    for (const QByteArray& line : text.split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype space = line.lastIndexOf(' ');
        samples.insert(line.left(space), line.mid(space + 1));
    }
    return samples;
}
