/*
 * Streams FC events to standard output until a stop signal, a failed write or the end of the
 * source. The reader's callbacks turn events into finished lines and park them in a mutex-guarded
 * buffer. The main loop empties that buffer every turn, writes the lines and then looks for a
 * reason to end. A stop leaves the exit code at 0, while the other two ends print a reason and
 * return kExitLibraryFailure.
 */
#include "eventscommand.h"

#include "clisession.h"
#include "model/fceventnames.h"
#include "model/fceventreader.h"
#include "model/jsonreport.h"
#include "model/treereport.h"
#include "servesignals.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <cerrno>
#include <mutex>
#include <vector>

namespace {

QString TimeText(const KavoFcEvent& event)
{
    // Fixed to UTC, so the host's time zone does not matter: 86400 seconds gives
    // 1970-01-02T00:00:00Z.
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(event.seconds), Qt::UTC).toString(Qt::ISODate);
}

QString PortText(const KavoFcEvent& event)
{
    return FcEventHasPort(event) ? CValueFormatter().FormatWwn(event.portWwn) : QString();
}

// Events handed over by the reader's thread, written by the main thread between turns of its
// event loop, where the stop signals are seen.
class PendingLines
{
public:
    void Add(std::span<const KavoFcEvent> events, bool json)
    {
        // The formatting is done here, on the calling thread, so the main thread only has finished
        // bytes to write.
        std::lock_guard lock(m_mutex);
        for (const KavoFcEvent& event : events)
            m_lines += json ? EventJsonLine(event) : EventTextLine(event);
    }
    void End(const QString& why)
    {
        std::lock_guard lock(m_mutex);
        m_ended = why;
    }
    QByteArray Take(QString& ended)
    {
        std::lock_guard lock(m_mutex);
        // Reason and lines are taken under one lock, so lines added before the end come out no
        // later than the reason. The reason is copied and stays set, while the lines are moved out
        // and so are written once.
        ended = m_ended;
        return std::exchange(m_lines, QByteArray());
    }

private:
    std::mutex m_mutex;
    QByteArray m_lines;
    QString m_ended;
};

}  // namespace

QByteArray EventTextLine(const KavoFcEvent& event)
{
    const QString port = FcEventHasPort(event) ? PortText(event)
                                               : QStringLiteral("host%1 (no adapter known)").arg(event.hostNumber);
    const QString kind = FpinKindLabel(event);
    // The three-argument arg() fills all places in one pass, so a percent sign inside a value is
    // not taken for a place marker.
    QString line = QStringLiteral("%1  %2  %3").arg(TimeText(event), port, FcEventText(event.eventCode));
    if (!kind.isEmpty())
        line += QStringLiteral(" (%1)").arg(kind);
    // The line break is added after escaping, or it would be escaped too.
    return EscapedForTerminal(line).toUtf8() + '\n';
}

QByteArray EventJsonLine(const KavoFcEvent& event)
{
    QJsonObject object{
        {QStringLiteral("time"), TimeText(event)},
        {QStringLiteral("seconds"), static_cast<qint64>(event.seconds)},
        {QStringLiteral("host"), static_cast<qint64>(event.hostNumber)},
        // As velmora-cli's other JSON writes WWNs: lower case, with colons.
        {QStringLiteral("portWwn"), FcEventHasPort(event) ? QJsonValue(JsonWwn(event.portWwn)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("event"), FcEventLabel(event.eventCode)},
        {QStringLiteral("code"), static_cast<qint64>(event.eventCode)},
        {QStringLiteral("number"), static_cast<qint64>(event.eventNumber)},
        {QStringLiteral("data"), static_cast<qint64>(event.eventData)},
        {QStringLiteral("dataLength"), static_cast<qint64>(event.dataLength)},
    };
    // The "fpin" member is left out, not set to null, when the event has no such label.
    const QString kind = FpinKindLabel(event);
    if (!kind.isEmpty())
        object.insert(QStringLiteral("fpin"), kind);
    // Compact output contains no line break of its own, so each line is one complete JSON object.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

int RunEventsCommand(const CliOptions& options)
{
    CCliSession session(options);
    // Before the library opens: a signal from then on ends the watch with exit code 0.
    const CStopSignals stop;
    if (!session.Open())
        return kExitLibraryFailure;
    // Declared before the reader, whose callbacks refer to it, so it is destroyed after the
    // reader.
    PendingLines pending;
    CFcEventReader reader([&](std::span<const KavoFcEvent> events) { pending.Add(events, options.json); },
                          [&](KAVO_STATUS status, const QString& problem) {
                              // Each branch gives a non-empty text, as the main loop takes an
                              // empty one to mean that the reader is still running.
                              pending.End(!problem.isEmpty() ? problem
                                          : status == KAVO_ERR_LINK_UNAVAILABLE
                                              ? QStringLiteral("the management library has closed")
                                              : QStringLiteral("this SAN posts no FC events (status %1)").arg(status));
                          });
    reader.Start();
    int exitCode = 0;
    while (!stop.Requested()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QString ended;
        const QByteArray lines = pending.Take(ended);
        // Every batch goes out at once: a reader piped to another program sees each event as it comes.
        if (!lines.isEmpty() && !WriteReport(lines)) {
            // errno still holds the error of the failed write here, as nothing in WriteReport
            // after that write changes it.
            exitCode = Fail(kExitLibraryFailure, QStringLiteral("the events could not be written: %1").arg(qt_error_string(errno)));
            break;
        }
        // Checked only after the lines of the same turn are written, so the last events are not
        // lost when the source ends.
        if (!ended.isEmpty()) {
            exitCode = Fail(kExitLibraryFailure, ended);
            break;
        }
        // processEvents returns at once when nothing is queued, so without this pause the loop
        // would keep a processor busy.
        QThread::msleep(20);
    }
    reader.Stop();
    session.Finish();
    return exitCode;
}
