/*
 * Tallies FC events by port, host number and kind, and appends the tallies as metric text to a
 * copy of the SAN document. The reader's callback passes batches to Count, while WithEvents
 * refreshes the source state and then calls Write. One mutex guards the series, the over-limit
 * count and the source state, so counting and writing can run on different threads.
 */
#include "exporter/eventmetrics.h"

#include "exporter/metricfamilies.h"
#include "exporter/promtext.h"
#include "model/fceventnames.h"
#include "model/jsonreport.h"

void CEventMetrics::Count(std::span<const KavoFcEvent> events)
{
    std::lock_guard lock(m_mutex);
    for (const KavoFcEvent& event : events) {
        // The port WWN as the other metrics write it, so that a query can join them.
        Key key{FcEventHasPort(event) ? JsonWwn(event.portWwn) : QString(), event.hostNumber,
                FcEventKindLabel(event)};
        auto it = m_series.find(key);
        if (it == m_series.end()) {
            // Only a new key meets the limit: with 4096 series held, known keys go on counting,
            // while an event of another key just adds 1 to the over-limit count.
            if (m_series.size() >= kMaxSeries) {
                ++m_overLimit;
                continue;
            }
            it = m_series.emplace(std::move(key), Series{}).first;
        }
        ++it->second.count;
        // Keeps the latest time whatever the arrival order: after 120, an event at 115 raises the
        // count but leaves 120.
        it->second.lastSeconds = std::max(it->second.lastSeconds, event.seconds);
    }
}

void CEventMetrics::SetSourceState(const KavoEventSourceState& state)
{
    std::lock_guard lock(m_mutex);
    m_source = state;
}

void CEventMetrics::Write(QByteArray& out) const
{
    CPromTextWriter w(out);
    std::lock_guard lock(m_mutex);
    const auto labels = [](const Key& key) {
        return PromLabels{{"port_wwn", std::get<0>(key)},
                          {"host_number", QString::number(std::get<1>(key))},
                          {"event", std::get<2>(key)}};
    };
    w.Family(MetricFamilyNamed("velmora_fc_events_total"));
    for (const auto& [key, series] : m_series)
        w.Sample("velmora_fc_events_total", labels(key), series.count);
    // A second pass over the map, because a family's samples must stay together; the lock held
    // throughout makes both passes see the same series.
    w.Family(MetricFamilyNamed("velmora_fc_event_last_timestamp_seconds"));
    for (const auto& [key, series] : m_series)
        w.Sample("velmora_fc_event_last_timestamp_seconds", labels(key), series.lastSeconds);
    w.Family(MetricFamilyNamed("velmora_fc_events_dropped_total"));
    w.Sample("velmora_fc_events_dropped_total", {{"reason", QStringLiteral("malformed")}}, m_source.malformed);
    w.Sample("velmora_fc_events_dropped_total", {{"reason", QStringLiteral("queue_full")}}, m_source.dropped);
    w.Sample("velmora_fc_events_dropped_total", {{"reason", QStringLiteral("series_limit")}}, m_overLimit);
    w.Family(MetricFamilyNamed("velmora_fc_event_source_up"));
    w.Sample("velmora_fc_event_source_up", {}, std::uint64_t{m_source.live});
}

CEventMetricsFeed::CEventMetricsFeed()
    : m_reader(
          [this](std::span<const KavoFcEvent> events) {
              // Counted before the flag is set, so whoever takes the flag finds these events in
              // the metrics.
              m_metrics.Count(events);
              m_changed = true;
          },
          [this](KAVO_STATUS, const QString& problem) {
              std::lock_guard lock(m_problemMutex);
              m_problem = problem;
          })
{
}

QString CEventMetricsFeed::TakeProblem()
{
    std::lock_guard lock(m_problemMutex);
    return std::exchange(m_problem, QString());
}

std::shared_ptr<const QByteArray> CEventMetricsFeed::WithEvents(const std::shared_ptr<const QByteArray>& san)
{
    if (!san)
        return san;
    KavoEventSourceState state{};
    // If the query fails, the last state stored is written again.
    if (Kavo_GetEventSourceState(&state) == KAVO_OK)
        m_metrics.SetSourceState(state);
    // The shared document stays untouched, so repeated calls with it never append the families
    // twice.
    auto document = std::make_shared<QByteArray>(*san);
    m_metrics.Write(*document);
    return document;
}
