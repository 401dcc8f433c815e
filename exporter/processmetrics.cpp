#include "exporter/processmetrics.h"

#include "exporter/metricfamilies.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QList>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// /proc/self/stat is one line of a few hundred bytes; /proc/stat grows with the CPUs and the
// interrupts, a few hundred KiB on the largest machines.
constexpr qint64 kStatLimit = 4096;
constexpr qint64 kSystemStatLimit = 4 * 1024 * 1024;
// More descriptors than any limit lets a process have: counting stops there.
constexpr std::uint64_t kFdCountLimit = 1u << 24;

QByteArray ReadLimited(const QString& path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    QByteArray data = file.read(limit + 1);
    return data.size() > limit ? QByteArray() : data;
}

std::optional<std::uint64_t> Number(const QByteArray& text)
{
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok);
    return ok ? std::optional<std::uint64_t>(value) : std::nullopt;
}

// The fields after the command name, which is in parentheses and may hold anything, ")" too:
// the last ")" ends it. Field 3 of proc(5), the state, is the first of the list.
QList<QByteArray> FieldsAfterName(const QByteArray& stat)
{
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0 || stat.indexOf('(') < 0 || stat.indexOf('(') > close)
        return {};
    return stat.mid(close + 1).simplified().split(' ');
}

std::optional<std::uint64_t> Field(const QList<QByteArray>& fields, int procNumber)
{
    const qsizetype index = procNumber - 3;
    return index < fields.size() ? Number(fields[index]) : std::nullopt;
}

std::optional<std::uint64_t> BootTime(const QByteArray& systemStat)
{
    for (const QByteArray& line : systemStat.split('\n')) {
        if (line.startsWith("btime "))
            return Number(line.mid(6).trimmed());
    }
    return std::nullopt;
}

std::optional<std::uint64_t> CountOpenFds(const QString& procRoot)
{
    const QString dir = procRoot + QStringLiteral("/self/fd");
    if (!QDir(dir).exists())
        return std::nullopt;
    std::uint64_t count = 0;
    // The iterator's own descriptor is among them, as in every client library that counts so.
    QDirIterator it(dir, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext() && count < kFdCountLimit) {
        it.next();
        ++count;
    }
    return count;
}

std::optional<std::uint64_t> MaxFds()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

template <typename T>
void WriteOne(CPromTextWriter& w, const MetricFamily& family, const std::optional<T>& value)
{
    if (!value)
        return;
    w.Family(family);
    w.Sample(family.name, {}, *value);
}

}  // namespace

ProcessFigures ParseProcessStat(const QByteArray& stat, const QByteArray& systemStat, const ProcessClock& clock)
{
    ProcessFigures figures;
    const QList<QByteArray> fields = FieldsAfterName(stat);
    if (fields.size() < 22 || clock.ticksPerSecond <= 0 || clock.pageBytes <= 0)
        return figures;
    const auto ticks = static_cast<double>(clock.ticksPerSecond);
    const auto utime = Field(fields, 14), stime = Field(fields, 15);
    if (utime && stime)
        figures.cpuSeconds = static_cast<double>(*utime + *stime) / ticks;
    figures.virtualBytes = Field(fields, 23);
    if (const auto rss = Field(fields, 24))
        figures.residentBytes = *rss * static_cast<std::uint64_t>(clock.pageBytes);
    const auto start = Field(fields, 22);
    const auto boot = BootTime(systemStat);
    if (start && boot)
        figures.startTimeSeconds = static_cast<double>(*boot) + static_cast<double>(*start) / ticks;
    return figures;
}

ProcessFigures ReadProcessFigures(const QString& procRoot)
{
    const ProcessClock clock{sysconf(_SC_CLK_TCK), sysconf(_SC_PAGESIZE)};
    ProcessFigures figures = ParseProcessStat(ReadLimited(procRoot + QStringLiteral("/self/stat"), kStatLimit),
                                              ReadLimited(procRoot + QStringLiteral("/stat"), kSystemStatLimit), clock);
    figures.openFds = CountOpenFds(procRoot);
    figures.maxFds = MaxFds();
    return figures;
}

void WriteProcessMetrics(QByteArray& out, const ProcessFigures& figures)
{
    CPromTextWriter w(out);
    WriteOne(w, MetricFamilyNamed("process_cpu_seconds_total"), figures.cpuSeconds);
    WriteOne(w, MetricFamilyNamed("process_resident_memory_bytes"), figures.residentBytes);
    WriteOne(w, MetricFamilyNamed("process_virtual_memory_bytes"), figures.virtualBytes);
    WriteOne(w, MetricFamilyNamed("process_start_time_seconds"), figures.startTimeSeconds);
    WriteOne(w, MetricFamilyNamed("process_open_fds"), figures.openFds);
    WriteOne(w, MetricFamilyNamed("process_max_fds"), figures.maxFds);
}
