// The exporter's account of its own refreshes, written after the SAN's metrics at each scrape.
#pragma once

#include <QByteArray>

#include <cstdint>

struct RefreshRecord
{
    double lastEndSeconds = 0;       // Unix time the last refresh ended; 0 before the first
    double lastDurationSeconds = 0;  // how long the last refresh took
    std::uint64_t refreshes = 0;     // refreshes ended
    std::uint64_t failures = 0;      // refreshes that could not read all of this host's adapters
    std::uint64_t lastPorts = 0;     // this host's adapter ports the last refresh found
};

// The refreshes' account, the build's identity and the process metrics (read from /proc now).
void WriteExporterMetrics(QByteArray& out, const RefreshRecord& record);
