// What a soak run counted: passes, actions by kind, message boxes by caption and text, memory
// samples, checks that failed. Printed as "SOAK key value" lines that scripts read.
#pragma once

#include "memorysample.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <vector>

struct SoakMemoryPoint
{
    int passes = 0;
    std::int64_t seconds = 0;
    MemorySample memory;
};

class SoakStats
{
public:
    void CountAction(const QString& kind) { ++m_actions[kind]; }
    void CountMessageBox(const QString& caption, const QString& text);
    void CountPass() { ++m_passes; }
    int Passes() const { return m_passes; }
    void SampleMemoryNow(std::int64_t seconds);
    void Fail(const QString& check);
    bool Failed() const { return !m_failures.isEmpty(); }
    void Note(const QString& key, const QString& value);

    // Everything counted, one "SOAK" line each; memory lines also as they are taken.
    void Print() const;
    static void PrintLine(const QString& key, const QString& value);

private:
    int m_passes = 0;
    std::map<QString, int> m_actions;
    std::map<QString, int> m_messageBoxes;
    std::vector<SoakMemoryPoint> m_memory;
    QStringList m_failures;
    std::vector<std::pair<QString, QString>> m_notes;
};
