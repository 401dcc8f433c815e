#include "soakstats.h"

#include <QTextStream>

void SoakStats::CountMessageBox(const QString& caption, const QString& text)
{
    // The first line names the message; status texts after it vary.
    ++m_messageBoxes[caption + QStringLiteral(": ") + text.section(QLatin1Char('\n'), 0, 0)];
}

void SoakStats::SampleMemoryNow(std::int64_t seconds)
{
    const SoakMemoryPoint point{m_passes, seconds, SampleMemory()};
    m_memory.push_back(point);
    PrintLine(QStringLiteral("rss"),
              QStringLiteral("passes=%1 seconds=%2 current_kb=%3 peak_kb=%4 heap_in_use_kb=%5 heap_held_kb=%6 threads=%7")
                  .arg(point.passes)
                  .arg(point.seconds)
                  .arg(point.memory.currentKb)
                  .arg(point.memory.peakKb)
                  .arg(point.memory.heapInUseKb)
                  .arg(point.memory.heapHeldKb)
                  .arg(point.memory.threads));
}

void SoakStats::Fail(const QString& check)
{
    m_failures << check;
    PrintLine(QStringLiteral("check_failed"), check);
}

void SoakStats::Note(const QString& key, const QString& value)
{
    m_notes.emplace_back(key, value);
}

void SoakStats::PrintLine(const QString& key, const QString& value)
{
    QTextStream out(stdout);
    out << "SOAK " << key << ' ' << value << '\n';
    out.flush();
}

void SoakStats::Print() const
{
    PrintLine(QStringLiteral("passes"), QString::number(m_passes));
    int actions = 0;
    for (const auto& [kind, count] : m_actions) {
        PrintLine(QStringLiteral("action.") + kind, QString::number(count));
        actions += count;
    }
    PrintLine(QStringLiteral("actions"), QString::number(actions));
    int boxes = 0;
    for (const auto& [message, count] : m_messageBoxes) {
        PrintLine(QStringLiteral("messagebox"), QStringLiteral("%1 %2").arg(count).arg(message));
        boxes += count;
    }
    PrintLine(QStringLiteral("messageboxes"), QString::number(boxes));
    for (const SoakMemoryPoint& point : m_memory)
        PrintLine(QStringLiteral("rss_series"), QStringLiteral("%1:%2").arg(point.passes).arg(point.memory.currentKb));
    for (const auto& [key, value] : m_notes)
        PrintLine(key, value);
    PrintLine(QStringLiteral("checks_failed"), QString::number(m_failures.size()));
    PrintLine(QStringLiteral("result"), m_failures.isEmpty() ? QStringLiteral("ok") : QStringLiteral("failed"));
}
