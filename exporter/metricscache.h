// The last refresh's metrics, shared between the thread that refreshes them and the server's
// thread that answers scrapes: a scrape takes the published document and never waits for a refresh.
#pragma once

#include "exporter/refreshrecord.h"

#include <QByteArray>

#include <memory>
#include <mutex>

class CMetricsCache
{
public:
    struct Snapshot
    {
        std::shared_ptr<const QByteArray> san;  // null before the first refresh
        RefreshRecord record;
    };

    void Publish(std::shared_ptr<const QByteArray> san, const RefreshRecord& record);
    Snapshot Current() const;

private:
    mutable std::mutex m_mutex;
    Snapshot m_current;
};
