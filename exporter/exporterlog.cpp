#include "exporter/exporterlog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

Q_LOGGING_CATEGORY(lcExporter, "velmora.exporter", QtInfoMsg)

namespace {

// The priorities of syslog(3), which journald takes from a "<N>" prefix.
int SyslogPriority(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return 7;
    case QtInfoMsg: return 6;
    case QtWarningMsg: return 4;
    case QtCriticalMsg: return 3;
    case QtFatalMsg: return 2;
    }
    return 6;
}

bool g_journal = false;

void WriteMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    const QByteArray line = ExporterLogLine(type, message, g_journal);
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    std::fflush(stderr);
}

}  // namespace

QByteArray ExporterLogLine(QtMsgType type, const QString& message, bool journal)
{
    QByteArray line;
    if (journal)
        line += '<' + QByteArray::number(SyslogPriority(type)) + '>';
    QString text = message;
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    line += "velmora-cli: " + text.toUtf8() + '\n';
    return line;
}

bool StandardErrorIsJournal()
{
    // systemd sets it to the device and inode of the stream it gives the service; a program
    // started from there with another standard error must not take its lines for the journal's.
    const QByteArray stream = qgetenv("JOURNAL_STREAM");
    const qsizetype colon = stream.indexOf(':');
    if (stream.size() > 64 || colon <= 0)
        return false;
    bool deviceOk = false, inodeOk = false;
    const qulonglong device = stream.left(colon).toULongLong(&deviceOk);
    const qulonglong inode = stream.mid(colon + 1).toULongLong(&inodeOk);
    struct stat status {};
    if (!deviceOk || !inodeOk || fstat(STDERR_FILENO, &status) != 0)
        return false;
    return static_cast<qulonglong>(status.st_dev) == device && static_cast<qulonglong>(status.st_ino) == inode;
}

void InstallExporterLogHandler()
{
    g_journal = StandardErrorIsJournal();
    qInstallMessageHandler(WriteMessage);
}
