#include "exporteroptions.h"

#include "clioptions.h"

#include <QCommandLineParser>

namespace {

constexpr std::int64_t kMinServeIntervalMs = 1000;
constexpr std::int64_t kMinStatsIntervalMs = 100;
constexpr std::int64_t kMaxIntervalSeconds = 24 * 3600;

QString ReadInterval(const QCommandLineParser& parser, const ExporterOptionSet& set, std::int64_t minimumMs,
                     std::int64_t& intervalMs)
{
    if (!parser.isSet(set.interval))
        return {};
    const auto parsed = ParseTimeoutMs(parser.value(set.interval));
    if (!parsed || *parsed < minimumMs || *parsed > kMaxIntervalSeconds * 1000)
        return QStringLiteral("--interval takes seconds from %1 to %2, not \"%3\"")
            .arg(QString::number(static_cast<double>(minimumMs) / 1000))
            .arg(kMaxIntervalSeconds)
            .arg(parser.value(set.interval));
    intervalMs = *parsed;
    return {};
}

// Options that belong to another command are refused rather than ignored.
QString RefuseForeign(const QCommandLineParser& parser, const QString& command,
                      std::initializer_list<const QCommandLineOption*> foreign)
{
    for (const QCommandLineOption* option : foreign) {
        if (parser.isSet(*option))
            return QStringLiteral("--%1 does not go with %2").arg(option->names().constLast(), command);
    }
    return {};
}

QString ReadMetrics(const QCommandLineParser& parser, const ExporterOptionSet& set, CliOptions& options)
{
    options.command = CliOptions::Command::Metrics;
    options.exporter.output = parser.value(set.output);
    return RefuseForeign(parser, QStringLiteral("metrics"), {&set.listen, &set.interval, &set.webConfig, &set.count});
}

QString ReadServe(const QCommandLineParser& parser, const ExporterOptionSet& set, CliOptions& options)
{
    options.command = CliOptions::Command::Serve;
    // A server runs until told to stop: the one-shot commands' time limit does not apply.
    options.timeoutMs = 0;
    if (QString refused = RefuseForeign(parser, QStringLiteral("serve"), {&set.output, &set.count}); !refused.isEmpty())
        return refused;
    ExporterOptions& e = options.exporter;
    if (parser.isSet(set.listen) && !ParseListenAddress(parser.value(set.listen), e.address, e.port))
        return QStringLiteral("--listen takes ADDRESS:PORT, for example 127.0.0.1:%1 or [::1]:%1, not \"%2\"")
            .arg(ExporterOptions::kDefaultPort)
            .arg(parser.value(set.listen));
    e.intervalMs = ExporterOptions::kDefaultServeIntervalMs;
    e.webConfig = parser.value(set.webConfig);
    return ReadInterval(parser, set, kMinServeIntervalMs, e.intervalMs);
}

QString ReadStats(const QCommandLineParser& parser, const ExporterOptionSet& set, const QStringList& positional,
                  CliOptions& options)
{
    options.command = CliOptions::Command::Stats;
    options.timeoutMs = 0;
    if (positional.size() != 2)
        return QStringLiteral("stats needs the adapter's PORT_WWN");
    const auto wwn = ParseWwn(positional[1]);
    if (!wwn)
        return QStringLiteral("not a port WWN: %1").arg(positional[1]);
    options.portWwn = *wwn;
    if (QString refused = RefuseForeign(parser, QStringLiteral("stats"), {&set.output, &set.listen, &set.webConfig});
        !refused.isEmpty())
        return refused;
    ExporterOptions& e = options.exporter;
    e.intervalMs = ExporterOptions::kDefaultStatsIntervalMs;
    if (parser.isSet(set.count)) {
        bool ok = false;
        e.count = parser.value(set.count).toLongLong(&ok);
        if (!ok || e.count < 1 || e.count > 1000000000)
            return QStringLiteral("--count takes a number of lines from 1 on, not \"%1\"").arg(parser.value(set.count));
    }
    return ReadInterval(parser, set, kMinStatsIntervalMs, e.intervalMs);
}

}  // namespace

ExporterOptionSet AddExporterOptions(QCommandLineParser& parser)
{
    ExporterOptionSet set{
        QCommandLineOption(QStringLiteral("output"), QStringLiteral("metrics: write FILE atomically instead of standard output."),
                           QStringLiteral("FILE")),
        QCommandLineOption(QStringLiteral("listen"),
                           QStringLiteral("serve: the address to listen on (default 127.0.0.1:%1).").arg(ExporterOptions::kDefaultPort),
                           QStringLiteral("ADDR:PORT")),
        QCommandLineOption(QStringLiteral("interval"),
                           QStringLiteral("serve: refresh the metrics every SECONDS (default 60); stats: a line every SECONDS (default 1)."),
                           QStringLiteral("SECONDS")),
        QCommandLineOption(QStringLiteral("web-config"),
                           QStringLiteral("serve: TLS and basic authentication from FILE, in Prometheus' web configuration format."),
                           QStringLiteral("FILE")),
        QCommandLineOption(QStringLiteral("count"), QStringLiteral("stats: stop after N lines."), QStringLiteral("N")),
    };
    parser.addOptions({set.output, set.listen, set.interval, set.webConfig, set.count});
    return set;
}

QString ExporterCommandsHelp()
{
    return QStringLiteral(
        "  metrics         print the SAN's metrics in Prometheus' text format\n"
        "  serve           answer Prometheus' scrapes at http://ADDR:PORT/metrics\n"
        "  stats PORT_WWN  one adapter's counters over time, a line per interval");
}

bool IsExporterCommand(const QString& name)
{
    return name == QLatin1String("metrics") || name == QLatin1String("serve") || name == QLatin1String("stats");
}

QString ReadExporterCommand(const QCommandLineParser& parser, const ExporterOptionSet& set,
                            const QStringList& positional, CliOptions& options)
{
    const QString command = positional.value(0);
    if (command == QLatin1String("stats"))
        return ReadStats(parser, set, positional, options);
    if (positional.size() != 1)
        return QStringLiteral("%1 takes no arguments: %2").arg(command, positional.mid(1).join(QLatin1Char(' ')));
    return command == QLatin1String("metrics") ? ReadMetrics(parser, set, options) : ReadServe(parser, set, options);
}

bool ParseListenAddress(const QString& text, QHostAddress& address, quint16& port)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    QString host = text.left(colon);
    bool ok = false;
    const uint number = text.mid(colon + 1).toUInt(&ok);
    if (!ok || number == 0 || number > 65535)
        return false;
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    else if (host.contains(QLatin1Char(':')))
        return false;  // IPv6 goes in brackets
    QHostAddress parsed(host.isEmpty() ? QStringLiteral("127.0.0.1") : host);
    if (parsed.isNull())
        return false;
    address = parsed;
    port = static_cast<quint16>(number);
    return true;
}
