// Every metric family the exporter writes, once: name, type and help. The writers name a family by
// MetricFamilyNamed, which the compiler resolves, so a family missing from the table (or a name
// spelt wrong) does not build. One row per family; docs/monitoring.md lists the same names, which
// a test holds against what `velmora-cli metrics` prints.
#pragma once

#include "exporter/promtext.h"

#include <span>
#include <string_view>

struct MetricFamily
{
    const char* name;
    CPromTextWriter::Type type;
    const char* help;
    // Written by serve alone (what it gathers between passes); `metrics` has nothing to give.
    bool serveOnly = false;
};

namespace metricfamilies {

using enum CPromTextWriter::Type;

inline constexpr MetricFamily kTable[] = {
    // This host's adapters and ports.
    {"velmora_adapter_info", Gauge, "This host's adapter ports: identity of the adapter (value 1)."},
    {"velmora_port_info", Gauge, "This host's ports: port and node WWN, fabric, port id, type, symbolic name (value 1)."},
    {"velmora_port_state", Gauge,
     "Port state as the HBA API numbers it: 1 unknown, 2 online, 3 offline, 4 bypassed, 5 diagnostics, 6 link down, "
     "7 error, 8 loopback."},
    {"velmora_port_up", Gauge, "1 when the port is online, 0 otherwise."},
    {"velmora_port_speed_bytes_per_second", Gauge,
     "Current link speed in bytes per second (8 Gbit/s is 1e9); 0 when none is established."},
    {"velmora_port_max_speed_bytes_per_second", Gauge,
     "Highest speed the port supports, in bytes per second (8 Gbit/s is 1e9)."},
    {"velmora_port_dev_loss_timeout_seconds", Gauge,
     "How long the host waits for a lost remote port before it removes its devices (dev_loss_tmo)."},
    {"velmora_port_time_since_reset_seconds", Gauge, "Seconds since the port's counters were last reset."},
    // The Port Statistics page's counters.
    {"velmora_port_originator_exchanges_total", Counter, "Exchanges this port originated (Ex Count Orig)."},
    {"velmora_port_responder_exchanges_total", Counter, "Exchanges this port responded to (Ex Count Resp)."},
    {"velmora_port_tx_sequences_total", Counter, "Sequences transmitted."},
    {"velmora_port_rx_sequences_total", Counter, "Sequences received."},
    {"velmora_port_tx_frames_total", Counter, "Frames transmitted."},
    {"velmora_port_rx_frames_total", Counter, "Frames received."},
    {"velmora_port_tx_words_total", Counter, "Transmission words transmitted."},
    {"velmora_port_rx_words_total", Counter, "Transmission words received."},
    {"velmora_port_lip_total", Counter, "Loop initialisation primitives (LIP Count)."},
    {"velmora_port_nos_total", Counter, "Not Operational Sequences (NOS Count)."},
    {"velmora_port_error_frames_total", Counter, "Frames received in error."},
    {"velmora_port_dumped_frames_total", Counter, "Frames dumped."},
    {"velmora_port_link_failures_total", Counter, "Link failures."},
    {"velmora_port_loss_of_sync_total", Counter, "Losses of synchronisation."},
    {"velmora_port_loss_of_signal_total", Counter, "Losses of signal."},
    {"velmora_port_primitive_sequence_protocol_errors_total", Counter, "Primitive sequence protocol errors."},
    {"velmora_port_invalid_tx_words_total", Counter, "Invalid transmission words."},
    {"velmora_port_invalid_crc_total", Counter, "Frames received with an invalid CRC."},
    {"velmora_port_tx_bytes_total", Counter, "Bytes transmitted (Tx KB Count times 1024)."},
    {"velmora_port_rx_bytes_total", Counter, "Bytes received (Rx KB Count times 1024)."},
    {"velmora_port_fcp_packet_aborts_total", Counter, "FCP exchanges the driver aborted."},
    // Fabric Performance Impact Notifications and congestion signals, where the kernel keeps them.
    {"velmora_port_fpin_total", Counter,
     "Fabric Performance Impact Notifications this port received, by type: congestion, link_integrity, delivery."},
    {"velmora_port_fpin_events_total", Counter,
     "Events the port's notifications reported, by type and cause (credit_stall, oversubscription, invalid_crc, "
     "timeout...)."},
    {"velmora_port_congestion_signals_total", Counter, "Congestion signals (warning, alarm) the port's link partner sent."},
    {"velmora_remote_port_fpin_total", Counter,
     "Fabric Performance Impact Notifications about a remote port that the adapter port received, by type."},
    {"velmora_remote_port_fpin_events_total", Counter,
     "Events the notifications about a remote port reported, by type and cause."},
    {"velmora_path_state", Gauge,
     "State of the path to a target through a port: 2 online, 6 marginal (multipath should not prefer it), 4 blocked, "
     "5 not present, 3 offline, 7 deleted, 1 unknown."},
    // The adapters' FC events, counted by serve between passes.
    {"velmora_fc_events_total", Counter,
     "FC events the adapter's port posted since the exporter started, by kind (an FPIN with its descriptor's kind).", true},
    {"velmora_fc_event_last_timestamp_seconds", Gauge, "Unix time of the last such event.", true},
    {"velmora_fc_events_dropped_total", Counter,
     "FC events not counted: messages malformed, events lost to a flood (the queue was full), events of series beyond "
     "the exporter's limit.", true},
    {"velmora_fc_event_source_up", Gauge,
     "1 while the library listens to the adapters' FC events (root or CAP_NET_ADMIN on Linux), else 0.", true},
    // Other hosts' adapters, with --fabric only.
    {"velmora_fabric_adapter_info", Gauge, "Adapters of other hosts that the fabric registers: host and identity (value 1)."},
    // What this host's adapters reach.
    {"velmora_target_info", Gauge, "SCSI targets this host's adapters reach: INQUIRY identity (value 1)."},
    {"velmora_lun_capacity_bytes", Gauge, "Capacity of a target's logical unit in bytes (READ CAPACITY)."},
    // The exporter itself.
    {"velmora_exporter_last_refresh_timestamp_seconds", Gauge,
     "Unix time the last refresh of the SAN's metrics ended; 0 before the first."},
    {"velmora_exporter_last_refresh_duration_seconds", Gauge, "How long the last refresh (a discovery pass) took."},
    {"velmora_exporter_last_refresh_ports", Gauge, "This host's adapter ports the last refresh found."},
    {"velmora_exporter_refreshes_total", Counter, "Refreshes ended."},
    {"velmora_exporter_refresh_failures_total", Counter,
     "Refreshes that could not read every adapter of this host or all of its attribute sets, or that lost ports the "
     "refresh before had."},
    {"velmora_build_info", Gauge, "The exporter's version and the Qt it runs on (value 1)."},
    // The standard process metrics, as Prometheus' client libraries name them.
    {"process_cpu_seconds_total", Counter, "Total user and system CPU time spent in seconds."},
    {"process_resident_memory_bytes", Gauge, "Resident memory size in bytes."},
    {"process_virtual_memory_bytes", Gauge, "Virtual memory size in bytes."},
    {"process_start_time_seconds", Gauge, "Start time of the process since unix epoch in seconds."},
    {"process_open_fds", Gauge, "Number of open file descriptors."},
    {"process_max_fds", Gauge, "Maximum number of open file descriptors."},
};

}  // namespace metricfamilies

// The family of that name; resolved while compiling, so a name not in the table is a build error.
consteval const MetricFamily& MetricFamilyNamed(std::string_view name)
{
    for (const MetricFamily& family : metricfamilies::kTable) {
        if (name == family.name)
            return family;
    }
    throw "not a metric family of the table";
}

inline std::span<const MetricFamily> MetricFamilies()
{
    return metricfamilies::kTable;
}
