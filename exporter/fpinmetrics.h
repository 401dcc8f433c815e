// The fabric notification counters and path states of this host's ports, for the exporter: the
// adapter ports' FPIN counters and congestion signals, each target port's counters as the adapter
// port that sees it counts them, and one state per path (target through adapter). The counters
// are read from the library after a pass, on the thread that owns the tree; the path states are
// those the pass read.
#pragma once

#include "model/elementtree.h"
#include "model/fpincounters.h"

#include <QByteArray>
#include <QString>

#include <vector>

struct FpinPortReading
{
    QString portWwn;        // the adapter port: 10:00:00:00:c9:3c:11:a0
    QString remotePortWwn;  // empty for the adapter port's own counters
    CFpinCounters counters;
};

// The counters of the adapters under the item named `localHostName` and of the targets under
// them; a port whose counters cannot be read, or that keeps none, is left out.
std::vector<FpinPortReading> ReadFpinCounters(const CElementTree& tree, const QString& localHostName);

// Appends the metric families: velmora_port_fpin_total, velmora_port_fpin_events_total,
// velmora_port_congestion_signals_total, their velmora_remote_port_* kin and velmora_path_state.
void WriteFpinMetrics(QByteArray& out, const CElementTree& tree, const QString& localHostName,
                      const std::vector<FpinPortReading>& readings);
