#include "exporter/refreshrecord.h"

#include "exporter/metricfamilies.h"
#include "exporter/processmetrics.h"
#include "exporter/promtext.h"
#include "platform/productversion.h"

#include <QtGlobal>

namespace {

template <typename Value>
void WriteOne(CPromTextWriter& w, const MetricFamily& family, const PromLabels& labels, Value value)
{
    w.Family(family);
    w.Sample(family.name, labels, value);
}

}  // namespace

void WriteExporterMetrics(QByteArray& out, const RefreshRecord& record)
{
    CPromTextWriter w(out);
    WriteOne(w, MetricFamilyNamed("velmora_exporter_last_refresh_timestamp_seconds"), {}, record.lastEndSeconds);
    WriteOne(w, MetricFamilyNamed("velmora_exporter_last_refresh_duration_seconds"), {}, record.lastDurationSeconds);
    WriteOne(w, MetricFamilyNamed("velmora_exporter_last_refresh_ports"), {}, record.lastPorts);
    WriteOne(w, MetricFamilyNamed("velmora_exporter_refreshes_total"), {}, record.refreshes);
    WriteOne(w, MetricFamilyNamed("velmora_exporter_refresh_failures_total"), {}, record.failures);
    WriteOne(w, MetricFamilyNamed("velmora_build_info"),
             {{"version", platform::productVersionText()}, {"qt_version", QString::fromLatin1(qVersion())}}, std::uint64_t{1});
    WriteProcessMetrics(out, ReadProcessFigures());
}
