// The SAN of a completed discovery pass as Prometheus metrics: this host's ports with their
// counters, state and speed, its adapters' identity, the capacity of the LUNs they reach, and, when
// asked for, the identity of every adapter of another host that the fabric registers. Reads the
// element tree, grouped by host, on the thread that owns it.
#pragma once

#include "exporter/luncapacities.h"
#include "model/elementtree.h"
#include "model/valueformatter.h"

#include <QByteArray>
#include <QSet>
#include <QString>

// What a refresh exports: this host's adapters, targets and LUNs, or those and every other
// host's adapter the fabric registers. Each host exports its own; one or two per fabric may
// export the fabric's, which costs name-server and FDMI queries and series in fabric size.
enum class FabricScope { ThisHost, WithFabric };

struct SanMetricsSummary
{
    int localAdapters = 0;   // adapters under the local host's item
    int unreadSets = 0;      // attribute sets of local adapters that could not be read
    QSet<QString> localPorts;  // the port WWNs of the local adapters, as the metrics label them
};

// Appends the SAN's metric families to `out`. Adapters under the item named `localHostName` are
// this host's; all others are other hosts' adapters the fabric registers, written with
// FabricScope::WithFabric only. The LUN capacities are those discovery read (one LUN per target)
// and `lunCapacities`, each (target, LUN) once.
SanMetricsSummary WriteSanMetrics(QByteArray& out, const CElementTree& tree, const QString& localHostName,
                                  const CValueFormatter& formatter, const std::vector<LunCapacity>& lunCapacities = {},
                                  FabricScope scope = FabricScope::WithFabric);
