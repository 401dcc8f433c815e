#include "exporter/metricscache.h"

void CMetricsCache::Publish(std::shared_ptr<const QByteArray> san, const RefreshRecord& record)
{
    std::lock_guard lock(m_mutex);
    m_current.san = std::move(san);
    m_current.record = record;
}

CMetricsCache::Snapshot CMetricsCache::Current() const
{
    std::lock_guard lock(m_mutex);
    return m_current;
}
