#include "exporter/sanmetrics.h"

#include "exporter/metricfamilies.h"
#include "exporter/promtext.h"
#include "model/jsonreport.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <set>
#include <span>
#include <tuple>
#include <vector>

namespace {

struct PlacedAdapter
{
    const CAdapterElement* element;
    QString host;
    QString portWwn;
};

struct PlacedTarget
{
    const CTargetElement* element;
    QString portWwn;
};

struct SanItems
{
    std::vector<PlacedAdapter> local;
    std::vector<PlacedAdapter> remote;
    std::vector<PlacedTarget> targets;  // reached by local adapters, each (port, LUN) once
};

struct CounterFamily
{
    std::size_t index;  // into m_anStats: code - 0x401
    const MetricFamily& family;
};

// The Port Statistics page's counters; 0x401, the seconds since the last reset, is a gauge of
// its own, and the KB counts are given in bytes.
constexpr CounterFamily kCounters[] = {
    {0x1, MetricFamilyNamed("velmora_port_originator_exchanges_total")},
    {0x2, MetricFamilyNamed("velmora_port_responder_exchanges_total")},
    {0x3, MetricFamilyNamed("velmora_port_tx_sequences_total")},
    {0x4, MetricFamilyNamed("velmora_port_rx_sequences_total")},
    {0x5, MetricFamilyNamed("velmora_port_tx_frames_total")},
    {0x6, MetricFamilyNamed("velmora_port_rx_frames_total")},
    {0x7, MetricFamilyNamed("velmora_port_tx_words_total")},
    {0x8, MetricFamilyNamed("velmora_port_rx_words_total")},
    {0xB, MetricFamilyNamed("velmora_port_lip_total")},
    {0xC, MetricFamilyNamed("velmora_port_nos_total")},
    {0xD, MetricFamilyNamed("velmora_port_error_frames_total")},
    {0xE, MetricFamilyNamed("velmora_port_dumped_frames_total")},
    {0xF, MetricFamilyNamed("velmora_port_link_failures_total")},
    {0x10, MetricFamilyNamed("velmora_port_loss_of_sync_total")},
    {0x11, MetricFamilyNamed("velmora_port_loss_of_signal_total")},
    {0x12, MetricFamilyNamed("velmora_port_primitive_sequence_protocol_errors_total")},
    {0x13, MetricFamilyNamed("velmora_port_invalid_tx_words_total")},
    {0x14, MetricFamilyNamed("velmora_port_invalid_crc_total")},
};
constexpr std::size_t kSecondsSinceResetIndex = 0x0;
constexpr std::size_t kTxKbIndex = 0x9;
constexpr std::size_t kRxKbIndex = 0xA;
constexpr std::uint64_t kUnsupportedCounter = ~std::uint64_t{0};

bool IsZero(const WWN& wwn)
{
    return std::all_of(std::begin(wwn.wwn), std::end(wwn.wwn), [](std::uint8_t b) { return b == 0; });
}

QString FabricWwn(const CAdapterElement& a)
{
    return IsZero(a.m_wwnFabric) ? QString() : JsonWwn(a.m_wwnFabric);
}

// A target port and the FCP LUN it was reached through, if any.
using TargetPathKey = std::tuple<QString, bool, std::uint64_t>;

void CollectTargets(const CElementTree& tree, HTREEITEM adapterItem, std::set<TargetPathKey>& seen, SanItems& items)
{
    for (HTREEITEM item = tree.FirstChildItem(adapterItem); item; item = tree.NextSiblingItem(item)) {
        const CElement* element = tree.ItemElement(item);
        if (!element || element->m_nKind != kindTarget)
            continue;
        const auto* target = static_cast<const CTargetElement*>(element);
        const QString portWwn = JsonWwn(target->m_wwnPort);
        if (seen.insert({portWwn, target->m_bFcpLunKnown, target->m_nFcpLun}).second)
            items.targets.push_back({target, portWwn});
    }
}

SanItems CollectItems(const CElementTree& tree, const QString& localHostName)
{
    SanItems items;
    std::set<TargetPathKey> seenTargets;
    const HTREEITEM root = tree.RootItem();
    for (HTREEITEM group = root ? tree.FirstChildItem(root) : nullptr; group; group = tree.NextSiblingItem(group)) {
        const CElement* groupElement = tree.ItemElement(group);
        if (!groupElement || groupElement->m_nKind != kindHost)
            continue;
        const QString host = tree.ItemText(group);
        const bool local = host == localHostName;
        for (HTREEITEM item = tree.FirstChildItem(group); item; item = tree.NextSiblingItem(item)) {
            const CElement* element = tree.ItemElement(item);
            if (!element || element->m_nKind != kindAdapter)
                continue;
            const auto* adapter = static_cast<const CAdapterElement*>(element);
            // An adapter whose port attributes were not read goes by the WWN discovery found it by.
            const QString wwn = JsonWwn(adapter->m_bPortValid ? adapter->m_wwnPort : adapter->m_wwnFoundBy);
            (local ? items.local : items.remote).push_back({adapter, host, wwn});
            if (local)
                CollectTargets(tree, item, seenTargets, items);
        }
    }
    return items;
}

PromLabels IdentityLabels(const PlacedAdapter& a)
{
    const CAdapterElement& e = *a.element;
    PromLabels labels{{"host", a.host}, {"port_wwn", a.portWwn}};
    if (!e.m_bHbaValid)
        return labels;
    labels.insert(labels.end(), {{"node_wwn", JsonWwn(e.m_wwnNode)},
                                 {"model", e.m_strModel},
                                 {"serial_number", e.m_strSerialNumber},
                                 {"hardware_version", e.m_strHardwareVersion},
                                 {"firmware_version", e.m_strFirmwareVersion},
                                 {"option_rom_version", e.m_strOptionRomVersion},
                                 {"driver", e.m_strDriverName},
                                 {"driver_version", e.m_strDriverVersion}});
    return labels;
}

void WriteAdapterInfo(CPromTextWriter& w, const SanItems& items)
{
    w.Family(MetricFamilyNamed("velmora_adapter_info"));
    for (const PlacedAdapter& a : items.local)
        w.Sample("velmora_adapter_info", IdentityLabels(a), std::uint64_t{1});
}

QString JoinedSpeeds(std::uint32_t code)
{
    QStringList speeds;
    for (const int gigabits : CValueFormatter::PortSpeedGigabits(code))
        speeds.append(QString::number(gigabits));
    return speeds.join(QLatin1Char(','));
}

QString JoinedClasses(std::uint32_t mask)
{
    QStringList classes;
    for (int bit = 0; bit < 3 && mask <= 7; ++bit) {
        if (mask & (1u << bit))
            classes.append(QString::number(bit + 1));
    }
    return classes.join(QLatin1Char(','));
}

void WritePortInfo(CPromTextWriter& w, const SanItems& items, const CValueFormatter& f)
{
    w.Family(MetricFamilyNamed("velmora_port_info"));
    for (const PlacedAdapter& a : items.local) {
        const CAdapterElement& e = *a.element;
        if (!e.m_bPortValid)
            continue;
        const PromLabels labels{{"host", a.host},
                                {"port_wwn", a.portWwn},
                                {"node_wwn", JsonWwn(e.m_wwnNode)},
                                {"fabric_wwn", FabricWwn(e)},
                                {"port_id", CValueFormatter::IsAvailable(e.m_nPortFcId)
                                                ? QStringLiteral("0x%1").arg(e.m_nPortFcId, 6, 16, QLatin1Char('0'))
                                                : QString()},
                                {"port_type", f.FormatPortType(e.m_nPortType)},
                                {"symbolic_name", e.m_strPortSymbolicName},
                                {"os_device", e.m_strOsDeviceName},
                                {"supported_speeds_gbit", JoinedSpeeds(e.m_nSupportedSpeed)},
                                {"supported_classes", JoinedClasses(e.m_nSupportedCos)}};
        w.Sample("velmora_port_info", labels, std::uint64_t{1});
    }
}

// Bytes, the base unit: a gigabit per second is 125,000,000 bytes per second. The highest of the
// speeds the code names (the current speed names one); 0 when it names none.
std::uint64_t SpeedBytesPerSecond(std::uint32_t code)
{
    const std::vector<int> speeds = CValueFormatter::PortSpeedGigabits(code);
    return speeds.empty() ? 0 : static_cast<std::uint64_t>(*std::max_element(speeds.begin(), speeds.end())) * 125000000u;
}

void WritePortState(CPromTextWriter& w, const SanItems& items)
{
    w.Family(MetricFamilyNamed("velmora_port_state"));
    for (const PlacedAdapter& a : items.local) {
        if (a.element->m_bPortValid)
            w.Sample("velmora_port_state", {{"port_wwn", a.portWwn}}, std::uint64_t{a.element->m_nPortState});
    }
    w.Family(MetricFamilyNamed("velmora_port_up"));
    for (const PlacedAdapter& a : items.local) {
        if (a.element->m_bPortValid)
            w.Sample("velmora_port_up", {{"port_wwn", a.portWwn}},
                     std::uint64_t{a.element->m_nPortState == KAVO_PORT_STATE_OPERATIONAL ? 1u : 0u});
    }
    w.Family(MetricFamilyNamed("velmora_port_speed_bytes_per_second"));
    for (const PlacedAdapter& a : items.local) {
        if (a.element->m_bPortValid)
            w.Sample("velmora_port_speed_bytes_per_second", {{"port_wwn", a.portWwn}}, SpeedBytesPerSecond(a.element->m_nSpeed));
    }
    // A number to compare the current speed with; no sample where the adapter names no speed.
    w.Family(MetricFamilyNamed("velmora_port_max_speed_bytes_per_second"));
    for (const PlacedAdapter& a : items.local) {
        const std::uint64_t highest = a.element->m_bPortValid ? SpeedBytesPerSecond(a.element->m_nSupportedSpeed) : 0;
        if (highest > 0)
            w.Sample("velmora_port_max_speed_bytes_per_second", {{"port_wwn", a.portWwn}}, highest);
    }
    w.Family(MetricFamilyNamed("velmora_port_dev_loss_timeout_seconds"));
    for (const PlacedAdapter& a : items.local) {
        if (a.element->m_bPortValid && CValueFormatter::IsAvailable(a.element->m_nDevLossTmo))
            w.Sample("velmora_port_dev_loss_timeout_seconds", {{"port_wwn", a.portWwn}}, std::uint64_t{a.element->m_nDevLossTmo});
    }
}

// Not among the page's counters: kept by some drivers only.
void WriteFcpPacketAborts(CPromTextWriter& w, const SanItems& items)
{
    w.Family(MetricFamilyNamed("velmora_port_fcp_packet_aborts_total"));
    for (const PlacedAdapter& a : items.local) {
        const CAdapterElement& e = *a.element;
        if (e.m_bStatsValid && e.m_nFcpPacketAborts != kUnsupportedCounter)
            w.Sample("velmora_port_fcp_packet_aborts_total", {{"port_wwn", a.portWwn}}, e.m_nFcpPacketAborts);
    }
}

// One family over every local port that keeps the counter; `scale` turns its unit into the base unit.
void WriteCounter(CPromTextWriter& w, const SanItems& items, std::size_t index, const MetricFamily& family,
                  std::uint64_t scale)
{
    const char* name = family.name;
    w.Family(family);
    for (const PlacedAdapter& a : items.local) {
        const CAdapterElement& e = *a.element;
        const std::uint64_t value = e.m_anStats[index];
        if (!e.m_bStatsValid || value == kUnsupportedCounter)
            continue;
        if (scale == 1)
            w.Sample(name, {{"port_wwn", a.portWwn}}, value);
        else
            w.Sample(name, {{"port_wwn", a.portWwn}}, static_cast<double>(value) * static_cast<double>(scale));
    }
}

void WriteCounters(CPromTextWriter& w, const SanItems& items)
{
    WriteCounter(w, items, kSecondsSinceResetIndex, MetricFamilyNamed("velmora_port_time_since_reset_seconds"), 1);
    for (const CounterFamily& counter : kCounters)
        WriteCounter(w, items, counter.index, counter.family, 1);
    WriteCounter(w, items, kTxKbIndex, MetricFamilyNamed("velmora_port_tx_bytes_total"), 1024);
    WriteCounter(w, items, kRxKbIndex, MetricFamilyNamed("velmora_port_rx_bytes_total"), 1024);
}

void WriteFabricAdapters(CPromTextWriter& w, const SanItems& items)
{
    w.Family(MetricFamilyNamed("velmora_fabric_adapter_info"));
    for (const PlacedAdapter& a : items.remote) {
        PromLabels labels = IdentityLabels(a);
        if (a.element->m_bPortValid)
            labels.push_back({"fabric_wwn", FabricWwn(*a.element)});
        w.Sample("velmora_fabric_adapter_info", labels, std::uint64_t{1});
    }
}

QString Trimmed(const CTargetElement& t, const QString& text)
{
    return t.m_bInquiryRead ? text.trimmed() : QString();
}

void WriteTargets(CPromTextWriter& w, const SanItems& items, const CValueFormatter& f,
                  const std::vector<LunCapacity>& lunCapacities)
{
    w.Family(MetricFamilyNamed("velmora_target_info"));
    QSet<QString> seen;
    for (const PlacedTarget& t : items.targets) {
        if (seen.contains(t.portWwn))
            continue;
        seen.insert(t.portWwn);
        const CTargetElement& e = *t.element;
        w.Sample("velmora_target_info",
                 {{"target_port_wwn", t.portWwn},
                  {"target_node_wwn", JsonWwn(e.m_wwnNode)},
                  {"vendor", Trimmed(e, e.m_strVendorId)},
                  {"product", Trimmed(e, e.m_strProductId)},
                  {"revision", Trimmed(e, e.m_strRevision)}},
                 std::uint64_t{1});
    }
    w.Family(MetricFamilyNamed("velmora_lun_capacity_bytes"));
    QSet<QString> written;
    for (const PlacedTarget& t : items.targets) {
        const CTargetElement& e = *t.element;
        if (!e.m_bCapacityRead || !e.m_bFcpLunKnown)
            continue;
        const QString lun = FcpLunLabel(e.m_nFcpLun, f);
        written.insert(t.portWwn + QLatin1Char('/') + lun);
        w.Sample("velmora_lun_capacity_bytes", {{"target_port_wwn", t.portWwn}, {"fcp_lun", lun}},
                 static_cast<double>(e.m_nBlocks) * static_cast<double>(e.m_nBlockLength));
    }
    for (const LunCapacity& c : lunCapacities) {
        if (written.contains(c.targetPortWwn + QLatin1Char('/') + c.fcpLun))
            continue;
        w.Sample("velmora_lun_capacity_bytes", {{"target_port_wwn", c.targetPortWwn}, {"fcp_lun", c.fcpLun}},
                 static_cast<double>(c.bytes));
    }
}

SanMetricsSummary Summarise(const SanItems& items)
{
    SanMetricsSummary summary;
    summary.localAdapters = static_cast<int>(items.local.size());
    for (const PlacedAdapter& a : items.local) {
        summary.unreadSets += !a.element->m_bHbaValid + !a.element->m_bPortValid + !a.element->m_bStatsValid;
        summary.localPorts.insert(a.portWwn);
    }
    return summary;
}

}  // namespace

SanMetricsSummary WriteSanMetrics(QByteArray& out, const CElementTree& tree, const QString& localHostName,
                                  const CValueFormatter& formatter, const std::vector<LunCapacity>& lunCapacities,
                                  FabricScope scope)
{
    const SanItems items = CollectItems(tree, localHostName);
    CPromTextWriter w(out);
    WriteAdapterInfo(w, items);
    WritePortInfo(w, items, formatter);
    WritePortState(w, items);
    WriteCounters(w, items);
    WriteFcpPacketAborts(w, items);
    if (scope == FabricScope::WithFabric)
        WriteFabricAdapters(w, items);
    WriteTargets(w, items, formatter, lunCapacities);
    return Summarise(items);
}
