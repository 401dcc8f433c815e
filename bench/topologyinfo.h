// What the bench needs to know of a topology file to judge a pass: the latencies, which adapters
// are local, and how many records a pass should bring. The library has already refused a file
// that does not load, so this reader trusts the format.
#pragma once

#include <QString>

#include <cstdint>
#include <unordered_set>

struct TopologyInfo
{
    bool ok = false;
    QString error;
    int localLatencyMs = 0;
    int remoteLatencyMs = 0;
    std::int64_t hosts = 0;
    std::int64_t adapters = 0;
    std::int64_t mappedLuns = 0;  // (adapter, target, LUN) triples over all adapters
    // Local adapters plus the managed remote ones on a fabric of a local adapter.
    std::int64_t expectedRecords = 0;
    std::unordered_set<std::uint64_t> localAdapters;
};

// localHostName: the name the library gives the local host when the file names none.
TopologyInfo ReadTopologyInfo(const QString& path, const QString& localHostName);
