#include "exporter/refreshrecord.h"

#include "exporter/promtext.h"

void WriteExporterMetrics(QByteArray& out, const RefreshRecord& record)
{
    using Type = CPromTextWriter::Type;
    CPromTextWriter w(out);
    w.Family("velmora_exporter_last_refresh_timestamp_seconds", Type::Gauge,
             "Unix time the last refresh of the SAN's metrics ended; 0 before the first.");
    w.Sample("velmora_exporter_last_refresh_timestamp_seconds", {}, record.lastEndSeconds);
    w.Family("velmora_exporter_last_refresh_duration_seconds", Type::Gauge,
             "How long the last refresh (a discovery pass) took.");
    w.Sample("velmora_exporter_last_refresh_duration_seconds", {}, record.lastDurationSeconds);
    w.Family("velmora_exporter_refreshes_total", Type::Counter, "Refreshes ended.");
    w.Sample("velmora_exporter_refreshes_total", {}, record.refreshes);
    w.Family("velmora_exporter_refresh_failures_total", Type::Counter,
             "Refreshes that could not read every adapter of this host, or all of its attribute sets.");
    w.Sample("velmora_exporter_refresh_failures_total", {}, record.failures);
}
