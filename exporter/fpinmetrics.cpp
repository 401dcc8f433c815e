/*
 * Collects the FPIN counters of the local adapters and their targets into a flat list, then writes
 * that list and the path states as Prometheus text. ReadFpinCounters makes the library calls;
 * WriteFpinMetrics takes the counters from the finished readings and walks the tree again just for
 * path states. An empty remotePortWwn is what tells an adapter port's reading from a remote
 * port's, and the writer sorts readings into families by it.
 */
#include "exporter/fpinmetrics.h"

#include "exporter/localadapters.h"
#include "exporter/metricfamilies.h"
#include "exporter/promtext.h"
#include "model/jsonreport.h"

#include <functional>

namespace {

// The WWN the adapter's calls go by: the one its element read, else the one discovery found it by.
WWN CallWwn(const CAdapterElement& adapter)
{
    return adapter.m_bPortValid ? adapter.m_wwnPort : adapter.m_wwnFoundBy;
}

PromLabels PortLabels(const FpinPortReading& reading)
{
    PromLabels labels{{"port_wwn", reading.portWwn}};
    if (!reading.remotePortWwn.isEmpty())
        labels.push_back({"remote_port_wwn", reading.remotePortWwn});
    return labels;
}

// One family of the counters that `pick` selects, for the adapter ports or the remote ports.
void WriteFamily(CPromTextWriter& w, const std::vector<FpinPortReading>& readings, bool remote,
                 const MetricFamily& family, const std::function<bool(const FpinCounterInfo&)>& pick, bool withEvent)
{
    // The text format wants a family's samples in one group, so the readings are walked once per
    // family rather than once in all.
    w.Family(family);
    const std::span<const FpinCounterInfo> table = FpinCounterTable();
    for (const FpinPortReading& reading : readings) {
        // Skips the other kind of port: with remote true an empty remotePortWwn gives true == true
        // and is passed over; with remote false a filled one gives false == false.
        if (reading.remotePortWwn.isEmpty() == remote)
            continue;
        for (std::size_t i = 0; i < table.size(); ++i) {
            // The index serves both the table and the counters, so the two must keep the same
            // order.
            if (!pick(table[i]) || !reading.counters.IsKept(i))
                continue;
            PromLabels labels = PortLabels(reading);
            const bool signal = QLatin1String(table[i].type) == QLatin1String("signal");
            if (signal) {
                // For a signal the event names the signal itself, and withEvent plays no part.
                labels.push_back({"signal", QLatin1String(table[i].event)});
            } else {
                labels.push_back({"type", QLatin1String(table[i].type)});
                if (withEvent)
                    labels.push_back({"event", QLatin1String(table[i].event)});
            }
            w.Sample(family.name, labels, reading.counters.Value(i));
        }
    }
}

bool IsSignal(const FpinCounterInfo& c)
{
    return QLatin1String(c.type) == QLatin1String("signal");
}

void WriteCounters(CPromTextWriter& w, const std::vector<FpinPortReading>& readings, bool remote)
{
    // Together with IsSignal these two split the table: each row matches exactly one of the three,
    // so no counter lands in two families.
    const auto notifications = [](const FpinCounterInfo& c) { return !IsSignal(c) && c.event == nullptr; };
    const auto events = [](const FpinCounterInfo& c) { return !IsSignal(c) && c.event != nullptr; };
    if (!remote) {
        WriteFamily(w, readings, false, MetricFamilyNamed("velmora_port_fpin_total"), notifications, false);
        WriteFamily(w, readings, false, MetricFamilyNamed("velmora_port_fpin_events_total"), events, true);
        WriteFamily(w, readings, false, MetricFamilyNamed("velmora_port_congestion_signals_total"), IsSignal, false);
        return;
    }
    // Signal rows are written for adapter ports alone; a remote reading's are passed over.
    WriteFamily(w, readings, true, MetricFamilyNamed("velmora_remote_port_fpin_total"), notifications, false);
    WriteFamily(w, readings, true, MetricFamilyNamed("velmora_remote_port_fpin_events_total"), events, true);
}

}  // namespace

std::vector<FpinPortReading> ReadFpinCounters(const CElementTree& tree, const QString& localHostName)
{
    std::vector<FpinPortReading> readings;
    ForEachLocalAdapter(tree, localHostName, [&](HTREEITEM item, const CAdapterElement& adapter) {
        const WWN wwn = CallWwn(adapter);
        FpinPortReading own{JsonWwn(wwn), {}, {}};
        if (ReadAdapterFpin(wwn, own.counters) == KAVO_OK && own.counters.AnyKept())
            readings.push_back(std::move(own));
        // Runs even when the adapter's own counters were left out, so a failed read there does not
        // hide its targets.
        ForEachTargetItem(tree, item, [&](HTREEITEM, const CTargetElement& target) {
            FpinPortReading remote{JsonWwn(wwn), JsonWwn(target.m_wwnPort), {}};
            if (ReadRemotePortFpin(wwn, target.m_wwnPort, remote.counters) == KAVO_OK && remote.counters.AnyKept())
                readings.push_back(std::move(remote));
        });
    });
    return readings;
}

void WriteFpinMetrics(QByteArray& out, const CElementTree& tree, const QString& localHostName,
                      const std::vector<FpinPortReading>& readings)
{
    CPromTextWriter w(out);
    WriteCounters(w, readings, false);
    WriteCounters(w, readings, true);
    w.Family(MetricFamilyNamed("velmora_path_state"));
    ForEachLocalAdapter(tree, localHostName, [&](HTREEITEM item, const CAdapterElement& adapter) {
        // Chosen by CallWwn as in ReadFpinCounters, so port_wwn has the same value here as on the
        // counters and the series can be joined.
        const QString port = JsonWwn(CallWwn(adapter));
        ForEachTargetItem(tree, item, [&](HTREEITEM, const CTargetElement& target) {
            // A state of 0 yields no sample: the path is absent rather than shown as 0.
            if (target.m_nPathState != 0)
                w.Sample("velmora_path_state", {{"port_wwn", port}, {"target_port_wwn", JsonWwn(target.m_wwnPort)}},
                         std::uint64_t{target.m_nPathState});
        });
    });
}
