#include "exporter/sanrefresher.h"

#include "exporter/fpinmetrics.h"
#include "kavoapi.h"

#include <QDateTime>
#include <QElapsedTimer>

CSanRefresher::CSanRefresher(CElementTree* tree)
    : m_tree(tree), m_runner(tree)
{
    m_runner.Context().m_bSortByHost = true;
}

bool CSanRefresher::Refresh(const std::function<bool()>& stopped)
{
    QElapsedTimer clock;
    clock.start();
    m_runner.RunPass();
    if (stopped && stopped())
        return false;
    auto san = std::make_shared<QByteArray>();
    // The pass names the local host after the library's first local adapter record.
    m_localHostName = m_runner.Context().m_strLocalHostName;
    m_summary = WriteSanMetrics(*san, *m_tree, m_localHostName, m_formatter,
                                ReadLunCapacities(*m_tree, m_localHostName, m_formatter));
    WriteFpinMetrics(*san, *m_tree, m_localHostName, ReadFpinCounters(*m_tree, m_localHostName));
    m_san = std::move(san);
    // Every local adapter the library counts must be in the tree with its three sets read.
    const auto expected = static_cast<int>(Kavo_GetNumberOfLocalAdapters());
    m_lastFailed = m_summary.localAdapters < expected || m_summary.unreadSets > 0;
    m_record.lastDurationSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    m_record.lastEndSeconds = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    ++m_record.refreshes;
    m_record.failures += m_lastFailed ? 1 : 0;
    return true;
}
