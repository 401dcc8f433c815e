// The capacity of every LUN this host's adapters reach, for the exporter: discovery reads the
// capacity of the LUN each target was found through only, so the refresh asks READ CAPACITY of
// the others that REPORT LUNS gave. Runs on the thread that owns the tree, after a pass.
#pragma once

#include "model/elementtree.h"
#include "model/valueformatter.h"

#include <QString>

#include <cstdint>
#include <vector>

struct LunCapacity
{
    QString targetPortWwn;  // 50:0d:1a:30:00:03:40:01
    QString fcpLun;         // sixteen hex digits, as the target's FCP LUN is written
    std::uint64_t bytes = 0;
};

// The LUNs under the targets of the adapters under the item named `localHostName`, each (target
// port, LUN) once, through the first adapter that answers for it; a LUN whose READ CAPACITY fails
// on every adapter is left out.
std::vector<LunCapacity> ReadLunCapacities(const CElementTree& tree, const QString& localHostName,
                                           const CValueFormatter& formatter);

// The FCP LUN label as the metrics write it: the formatted LUN without its spaces.
QString FcpLunLabel(std::uint64_t fcpLun, const CValueFormatter& formatter);
