// The standard process metrics of Prometheus' client libraries, read from Linux's /proc: CPU
// time, memory, start time and file descriptors. Each file is read with a size limit; a value that
// cannot be read or parsed leaves its sample out rather than giving a wrong one.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

struct ProcessFigures
{
    std::optional<double> cpuSeconds;
    std::optional<std::uint64_t> residentBytes;
    std::optional<std::uint64_t> virtualBytes;
    std::optional<double> startTimeSeconds;
    std::optional<std::uint64_t> openFds;
    std::optional<std::uint64_t> maxFds;
};

struct ProcessClock
{
    long ticksPerSecond = 100;   // sysconf(_SC_CLK_TCK)
    long pageBytes = 4096;       // sysconf(_SC_PAGESIZE)
};

// The figures from `stat` (/proc/self/stat) and `systemStat` (/proc/stat, for the boot time).
ProcessFigures ParseProcessStat(const QByteArray& stat, const QByteArray& systemStat, const ProcessClock& clock);
// This process's figures, from procRoot ("/proc" but in tests).
ProcessFigures ReadProcessFigures(const QString& procRoot = QStringLiteral("/proc"));
void WriteProcessMetrics(QByteArray& out, const ProcessFigures& figures);
