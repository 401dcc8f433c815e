// One port's counters between two readings, as velmora-cli stats prints them: the change of each
// counter, frames and megabytes per second, and the errors of the interval.
#pragma once

#include <QByteArray>
#include <QDateTime>

#include <array>
#include <cstdint>
#include <optional>

struct PortReading
{
    std::array<std::uint64_t, 21> counters{};  // 0x401 to 0x415; all ones: not kept
    double atSeconds = 0;                      // a steady clock's reading
};

struct PortChange
{
    double seconds = 0;                                     // between the two readings
    std::array<std::optional<std::uint64_t>, 21> changes{};  // none for a counter not kept
    bool reset = false;  // the counters went back (a reset): no changes, no rates
    std::optional<double> txFramesPerSecond, rxFramesPerSecond;
    std::optional<double> txMegabytesPerSecond, rxMegabytesPerSecond;  // 10^6 bytes, from the KB counts
    std::optional<std::uint64_t> errors;  // the error counters' changes added up
};

PortChange ChangeBetween(const PortReading& before, const PortReading& after);
// "TIME  TX FRAMES/S ..." and one line per change, aligned under it.
QByteArray StatsTextHeader();
QByteArray StatsTextLine(const QDateTime& at, const PortChange& change);
// One JSON object per line (JSON Lines), counters by the names of velmora-cli's JSON.
QByteArray StatsJsonLine(const QDateTime& at, const PortChange& change);
