#include "exporter/sanrefresher.h"

#include "exporter/exporterlog.h"
#include "exporter/fpinmetrics.h"
#include "kavoapi.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <algorithm>

CSanRefresher::CSanRefresher(CElementTree* tree, FabricScope scope)
    : m_tree(tree), m_scope(scope), m_runner(tree)
{
    m_runner.Context().m_bSortByHost = true;
    m_runner.Context().m_bLocalOnly = scope == FabricScope::ThisHost;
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
    const QSet<QString> before = m_summary.localPorts;
    m_summary = WriteSanMetrics(*san, *m_tree, m_localHostName, m_formatter,
                                ReadLunCapacities(*m_tree, m_localHostName, m_formatter), m_scope);
    WriteFpinMetrics(*san, *m_tree, m_localHostName, ReadFpinCounters(*m_tree, m_localHostName));
    m_san = std::move(san);
    NoteLostPorts(before);
    // Every local adapter the library counts must be in the tree with its three sets read, and
    // every port of the refresh before: a port whose sysfs went away is no longer counted by the
    // library either.
    const auto expected = static_cast<int>(Kavo_GetNumberOfLocalAdapters());
    m_lastFailed = m_summary.localAdapters < expected || m_summary.unreadSets > 0 || !m_lostPorts.isEmpty();
    m_record.lastDurationSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    m_record.lastEndSeconds = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    m_record.lastPorts = static_cast<std::uint64_t>(m_summary.localPorts.size());
    ++m_record.refreshes;
    m_record.failures += m_lastFailed ? 1 : 0;
    qCDebug(lcExporter, "refresh %llu ended in %.3f s: %d ports, %d attribute sets unread%s",
            static_cast<unsigned long long>(m_record.refreshes), m_record.lastDurationSeconds, m_summary.localAdapters,
            m_summary.unreadSets, m_lastFailed ? ", failed" : "");
    return true;
}

void CSanRefresher::NoteLostPorts(const QSet<QString>& before)
{
    m_lostPorts.clear();
    for (const QString& port : before) {
        if (!m_summary.localPorts.contains(port))
            m_lostPorts.append(port);
    }
    std::sort(m_lostPorts.begin(), m_lostPorts.end());
    if (!m_lostPorts.isEmpty())
        qCWarning(lcExporter).noquote() << LostPortsText(m_lostPorts);
}

QString LostPortsText(const QStringList& lost, qsizetype shown)
{
    QString text = QStringLiteral("%1 of this host's adapter ports that the refresh before found %2 gone: %3")
                       .arg(lost.size())
                       .arg(lost.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"))
                       .arg(lost.mid(0, shown).join(QStringLiteral(", ")));
    if (lost.size() > shown)
        text += QStringLiteral(" and %1 more").arg(lost.size() - shown);
    return text;
}
