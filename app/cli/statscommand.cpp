#include "statscommand.h"

#include "clisession.h"
#include "exporter/portrates.h"
#include "model/element.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace {

// The port's statistics as the Port Statistics page reads them; none when the read fails, with the
// library's status in `status`.
std::optional<PortReading> Read(CAdapterElement& scratch, const WWN& wwn, const QElapsedTimer& clock,
                                std::int32_t* status = nullptr)
{
    const std::int32_t read = scratch.RefreshPortStatistics(wwn);
    if (status)
        *status = read;
    if (read != KAVO_OK || !scratch.m_bStatsValid)
        return std::nullopt;
    PortReading reading;
    std::copy(scratch.m_anStats.begin(), scratch.m_anStats.end(), reading.counters.begin());
    reading.atSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    return reading;
}

}  // namespace

int RunStatsCommand(const CliOptions& options)
{
    CCliSession session(options);
    if (!session.Open())
        return kExitLibraryFailure;
    // The statistics are read straight from the library by port WWN, as the page's timer does:
    // no discovery pass is needed to watch one port.
    CAdapterElement scratch(nullptr);
    QElapsedTimer clock;
    clock.start();
    std::int32_t status = KAVO_OK;
    std::optional<PortReading> previous = Read(scratch, options.portWwn, clock, &status);
    const QString wwnText = session.Formatter().FormatWwn(options.portWwn);
    // As show says it: the WWN was mistyped, or is a target's, not that a read went wrong.
    if (status == KAVO_ERR_ILLEGAL_WWN)
        return Fail(kExitLibraryFailure, QStringLiteral("no adapter with port WWN %1").arg(wwnText));
    if (!previous)
        return Fail(kExitLibraryFailure, QStringLiteral("the statistics of port WWN %1 could not be read").arg(wwnText));
    if (!options.json && !WriteReport(StatsTextHeader()))
        return Fail(kExitLibraryFailure, QStringLiteral("the report could not be written: %1").arg(qt_error_string(errno)));
    for (std::int64_t line = 0; options.exporter.count == 0 || line < options.exporter.count; ++line) {
        // Lines keep to the interval's beat however long a read takes.
        const std::int64_t dueMs = (line + 1) * options.exporter.intervalMs;
        QThread::msleep(static_cast<unsigned long>(std::max<std::int64_t>(0, dueMs - clock.elapsed())));
        const std::optional<PortReading> current = Read(scratch, options.portWwn, clock);
        if (!current)
            return Fail(kExitLibraryFailure, QStringLiteral("the statistics of port WWN %1 could no longer be read").arg(wwnText));
        const PortChange change = ChangeBetween(*previous, *current);
        const QDateTime now = QDateTime::currentDateTime();
        if (!WriteReport(options.json ? StatsJsonLine(now, change) : StatsTextLine(now, change)))
            return Fail(kExitLibraryFailure, QStringLiteral("the report could not be written: %1").arg(qt_error_string(errno)));
        previous = current;
    }
    return 0;
}
