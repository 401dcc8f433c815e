/*
 * Checks the monitoring commands' option values and stores them in the exporter options. Each
 * reading step returns an empty string on success or the text of a usage error, and the first
 * error is passed straight up. Defaults go in before the matching option is read, because an
 * absent option leaves its field as it stands. Commands that run on also get their time limit set
 * to zero here, which CRunDeadline takes as no limit.
 */
#include "exporteroptions.h"

#include "clicommands.h"
#include "clioptions.h"

#include <QCommandLineParser>

namespace {

constexpr std::int64_t kMinServeIntervalMs = 1000;
constexpr std::int64_t kMinStatsIntervalMs = 100;
constexpr std::int64_t kMaxIntervalSeconds = 24 * 3600;

const QString kInterval = QStringLiteral("interval");

// Leaves intervalMs untouched when the option is absent or refused, so the caller must store its
// default first.
QString ReadInterval(const QCommandLineParser& parser, std::int64_t minimumMs, std::int64_t& intervalMs)
{
    if (!parser.isSet(kInterval))
        return {};
    const auto parsed = ParseTimeoutMs(parser.value(kInterval));
    // Both bounds are allowed. The upper one is 24 * 3600 = 86400 s, compared as 86400000 ms. The
    // lower one depends on the command: 500 ms passes for stats (100) but not for serve (1000).
    // The message shows it in seconds, so 100 becomes 0.1.
    if (!parsed || *parsed < minimumMs || *parsed > kMaxIntervalSeconds * 1000)
        return QStringLiteral("--interval takes seconds from %1 to %2, not \"%3\"")
            .arg(QString::number(static_cast<double>(minimumMs) / 1000))
            .arg(kMaxIntervalSeconds)
            .arg(parser.value(kInterval));
    intervalMs = *parsed;
    return {};
}

// --local-only is what metrics and serve do anyway; with --fabric it would be ignored.
QString ReadFabricScope(const QCommandLineParser& parser, const CliOptions& options, ExporterOptions& e)
{
    e.fabric = parser.isSet(QStringLiteral("fabric"));
    if (e.fabric && options.localOnly)
        return QStringLiteral("--fabric and --local-only exclude each other (--local-only is the default)");
    return {};
}

// One value of an option that has two spellings: given twice with two values, it is unclear which was meant.
QString OneValue(const QCommandLineParser& parser, const QString& name, QString& value)
{
    QStringList values = parser.values(name);
    // The same value given twice counts as one and is accepted; only differing values are an
    // error.
    values.removeDuplicates();
    // Any name other than "listen" gets the spellings of the web-config option in the message, so
    // a third option read through here needs its own case.
    if (values.size() > 1)
        return QStringLiteral("--%1 (or %2) is given %3 times with different values: give it once")
            .arg(name, QStringLiteral("--") + ExporterOptionAliases(name == QLatin1String("listen") ? CliOption::Listen : CliOption::WebConfig).join(QStringLiteral(", --")))
            .arg(values.size());
    value = values.isEmpty() ? QString() : values.first();
    return {};
}

QString ReadServe(const QCommandLineParser& parser, ExporterOptions& e)
{
    const QString listen = QStringLiteral("listen");
    QString address, webConfig;
    if (QString problem = OneValue(parser, listen, address); !problem.isEmpty())
        return problem;
    if (QString problem = OneValue(parser, QStringLiteral("web-config"), webConfig); !problem.isEmpty())
        return problem;
    // Without --listen, address and port keep the defaults of ExporterOptions. The test is isSet,
    // not an empty address, so an empty value given explicitly is still refused, as it has no
    // colon.
    if (parser.isSet(listen) && !ParseListenAddress(address, e.address, e.port))
        return QStringLiteral("--listen takes ADDRESS:PORT, for example 127.0.0.1:%1 or [::1]:%1, not \"%2\"")
            .arg(ExporterOptions::kDefaultPort)
            .arg(address);
    e.intervalMs = ExporterOptions::kDefaultServeIntervalMs;
    e.webConfig = webConfig;
    return ReadInterval(parser, kMinServeIntervalMs, e.intervalMs);
}

QString ReadStats(const QCommandLineParser& parser, ExporterOptions& e)
{
    e.intervalMs = ExporterOptions::kDefaultStatsIntervalMs;
    const QString count = QStringLiteral("count");
    if (parser.isSet(count)) {
        // An explicit 0 is refused, because a count of 0 stands for no limit and is what the field
        // holds when the option is absent.
        bool ok = false;
        e.count = parser.value(count).toLongLong(&ok);
        if (!ok || e.count < 1 || e.count > 1000000000)
            return QStringLiteral("--count takes a number of lines from 1 on, not \"%1\"").arg(parser.value(count));
    }
    return ReadInterval(parser, kMinStatsIntervalMs, e.intervalMs);
}

}  // namespace

QString ReadExporterOptions(const QCommandLineParser& parser, CliOptions& options)
{
    // The switch names each command and has no default, so a compiler that checks enum switches
    // can point out a newly added command that is not handled here.
    switch (options.command) {
    case CliOptions::Command::Metrics:
        // Metrics is a one-shot command and keeps the time limit it came with.
        options.exporter.output = parser.value(QStringLiteral("output"));
        return ReadFabricScope(parser, options, options.exporter);
    case CliOptions::Command::Serve: {
        // A server and a watch run until told to stop: the one-shot commands' time limit does not apply.
        options.timeoutMs = 0;
        const QString problem = ReadFabricScope(parser, options, options.exporter);
        return problem.isEmpty() ? ReadServe(parser, options.exporter) : problem;
    }
    case CliOptions::Command::Stats:
        options.timeoutMs = 0;
        return ReadStats(parser, options.exporter);
    case CliOptions::Command::Events:
        options.timeoutMs = 0;  // runs until stopped
        return {};
    case CliOptions::Command::Tree:
    case CliOptions::Command::Show:
    case CliOptions::Command::List:
    case CliOptions::Command::Path:
        break;
    }
    return {};
}

QStringList ExporterOptionAliases(CliOption option)
{
    // The names carry no leading dashes; OneValue adds them for its message.
    switch (option) {
    case CliOption::Listen: return {QStringLiteral("web.listen-address")};
    case CliOption::WebConfig: return {QStringLiteral("web.config.file")};
    default: return {};
    }
}

bool ParseListenAddress(const QString& text, QHostAddress& address, quint16& port)
{
    // The last colon parts host and port, as an IPv6 address has colons of its own: "[::1]:9000"
    // splits into "[::1]" and "9000".
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    QString host = text.left(colon);
    bool ok = false;
    const uint number = text.mid(colon + 1).toUInt(&ok);
    // Checked before the cast to 16 bits below, which would turn 65536 into 0.
    if (!ok || number == 0 || number > 65535)
        return false;
    // Brackets are stripped, so "[::1]" becomes "::1". Without them "::1:9000" could be read as an
    // address alone or as one with a port, so it is refused.
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    else if (host.contains(QLatin1Char(':')))
        return false;  // IPv6 goes in brackets
    // QHostAddress parses numeric addresses and looks up no names, so "localhost:9000" ends as a
    // null address and is refused.
    QHostAddress parsed(host.isEmpty() ? QStringLiteral("127.0.0.1") : host);
    if (parsed.isNull())
        return false;
    // The results are stored only after every check has passed, so a refused text leaves the
    // caller's values unchanged.
    address = parsed;
    port = static_cast<quint16>(number);
    return true;
}
