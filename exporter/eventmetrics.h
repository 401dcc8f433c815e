// The adapters' FC events as metrics: a counter per adapter and kind with the time of the last,
// so that an alert can fire on a link that flaps, and the event source's own counters (messages
// dropped as malformed, events lost to a flood). Fed by the event reader's thread, written by
// the server's thread at each scrape: live between discovery passes.
#pragma once

#include "kavoapi.h"
#include "model/fceventreader.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <tuple>

class CEventMetrics
{
public:
    // Series (adapter and kind) kept at most; events of further ones are counted as dropped, so
    // that a source posting odd codes cannot grow a scrape without bound.
    static constexpr std::size_t kMaxSeries = 4096;

    void Count(std::span<const KavoFcEvent> events);
    // The source's counters and whether it listens, as Kavo_GetEventSourceState gives them.
    void SetSourceState(const KavoEventSourceState& state);

    // Appends the families to `out` (an event of no adapter known has an empty port_wwn).
    void Write(QByteArray& out) const;

private:
    struct Series
    {
        std::uint64_t count = 0;
        std::uint64_t lastSeconds = 0;
    };
    // port WWN text (empty when unknown), host number, kind label
    using Key = std::tuple<QString, std::uint32_t, QString>;

    mutable std::mutex m_mutex;
    std::map<Key, Series> m_series;
    std::uint64_t m_overLimit = 0;
    KavoEventSourceState m_source{};
};

// velmora-cli serve's events: read into the metrics on a thread of their own from the start of
// serving, and appended to each published SAN document.
class CEventMetricsFeed
{
public:
    CEventMetricsFeed();

    void Start() { m_reader.Start(); }
    void Stop() { m_reader.Stop(); }
    // Whether events came since the last call (the document is then published again).
    bool TakeChanged() { return m_changed.exchange(false); }
    // Why the source gives no events, once: empty after the first call, or while it listens.
    QString TakeProblem();
    // The SAN's document followed by the event metrics as they stand now; null for a null one.
    std::shared_ptr<const QByteArray> WithEvents(const std::shared_ptr<const QByteArray>& san);

private:
    CEventMetrics m_metrics;
    std::atomic<bool> m_changed{false};
    std::mutex m_problemMutex;
    QString m_problem;
    CFcEventReader m_reader;  // last: its thread ends before the rest goes
};
