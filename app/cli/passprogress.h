// The line velmora-cli keeps on a terminal's stderr while a discovery pass runs: how many adapters
// and targets the tree holds so far. Nothing is written when stderr is not a terminal, so logs and
// pipes see only the program's messages.
#pragma once

#include "model/elementtree.h"

#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

// "1 adapter", "2 adapters": `count` and the noun it takes.
QString Counted(qint64 count, const char* one, const char* many);

class CPassProgress
{
public:
    static constexpr int kIntervalMs = 250;

    // Writes to `stream` when it is a terminal, or always when `force` is set (for tests).
    CPassProgress(const CElementTree& tree, std::FILE* stream, bool force = false);
    ~CPassProgress();
    CPassProgress(const CPassProgress&) = delete;
    CPassProgress& operator=(const CPassProgress&) = delete;

    // The line as it reads after `elapsedMs`; empty before the tree has its root.
    static QString LineText(const CElementTree& tree, qint64 elapsedMs);

private:
    void Update();
    void Write(const QString& line);

    const CElementTree& m_tree;
    std::FILE* m_stream;
    QTimer m_timer;
    QElapsedTimer m_elapsed;
    qsizetype m_shownLength = 0;
};
