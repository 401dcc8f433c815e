// One refresh of the SAN's metrics: a discovery pass over the tree it is given, then the metrics
// of what the pass found. The library must be started; the caller's thread owns the tree.
#pragma once

#include "discovery/passrunner.h"
#include "exporter/refreshrecord.h"
#include "exporter/sanmetrics.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class CSanRefresher
{
public:
    // With FabricScope::ThisHost the pass reads this host's adapters only and asks the fabric
    // nothing (no name-server or FDMI request).
    explicit CSanRefresher(CElementTree* tree, FabricScope scope = FabricScope::ThisHost);

    bool Start() { return m_runner.Start(); }
    // Runs one pass; false when `stopped` says, once the pass returns, that it was cut short.
    bool Refresh(const std::function<bool()>& stopped = {});
    // Stops the discovery threads and closes the library.
    void Finish() { m_runner.Finish(); }

    std::shared_ptr<const QByteArray> San() const { return m_san; }
    const RefreshRecord& Record() const { return m_record; }
    const SanMetricsSummary& Summary() const { return m_summary; }
    bool LastFailed() const { return m_lastFailed; }
    // The ports the refresh before the last had and the last one did not, sorted.
    const QStringList& LostPorts() const { return m_lostPorts; }
    // The host the last pass took for this one, after the library's first local adapter.
    const QString& LocalHostName() const { return m_localHostName; }

private:
    void NoteLostPorts(const QSet<QString>& before);

    CElementTree* const m_tree;
    const FabricScope m_scope;
    CDiscoveryPassRunner m_runner;
    CValueFormatter m_formatter;
    std::shared_ptr<const QByteArray> m_san;
    RefreshRecord m_record;
    SanMetricsSummary m_summary;
    bool m_lastFailed = false;
    QStringList m_lostPorts;
    QString m_localHostName;
};

// The log line for ports a refresh lost: at most `shown` WWNs, then how many more.
QString LostPortsText(const QStringList& lost, qsizetype shown = 8);
