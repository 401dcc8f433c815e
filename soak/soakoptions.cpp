#include "soakoptions.h"

#include <QCommandLineParser>
#include <QTextStream>

namespace {

bool ReadNumber(const QCommandLineParser& parser, const QString& name, qint64 min, qint64& out)
{
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    const qint64 value = parser.value(name).toLongLong(&ok);
    if (!ok || value < min) {
        QTextStream(stderr) << "--" << name << ": expected a whole number of at least " << min << '\n';
        return false;
    }
    out = value;
    return true;
}

}  // namespace

std::optional<SoakOptions> ParseSoakOptions(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Drives the main window against a simulated SAN with random faults: passes back to back, random "
        "selections, tabs, grouping, downloads and resets, then closes the window in the middle of a pass."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("topology"), QStringLiteral("The SAN (a topology file)."), QStringLiteral("file")},
        {QStringLiteral("firmware-dir"), QStringLiteral("Firmware images to download."), QStringLiteral("dir")},
        {QStringLiteral("seconds"), QStringLiteral("Drive this long, then close (default 600)."), QStringLiteral("n")},
        {QStringLiteral("seed"), QStringLiteral("Seed of the driver's choices (default 1)."), QStringLiteral("n")},
        {QStringLiteral("stall-seconds"), QStringLiteral("Reopen the window when a pass runs this long (180)."),
         QStringLiteral("n")},
        {QStringLiteral("hung-seconds"), QStringLiteral("Fail when the GUI thread is stuck this long (300)."),
         QStringLiteral("n")},
        {QStringLiteral("fast-pauses"), QStringLiteral("Cut the program's own pauses to at most this many ms."),
         QStringLiteral("ms")},
        {QStringLiteral("rss-every"), QStringLiteral("Sample memory after every n passes (100)."), QStringLiteral("n")},
        {QStringLiteral("no-show"), QStringLiteral("Do not show the window.")},
        {QStringLiteral("fabric"), QStringLiteral("The Linux backend on a synthetic sysfs tree of the SAN's local host, "
                                                  "its fabrics emulated with faults.")},
        {QStringLiteral("fabric-fault-rate"),
         QStringLiteral("With --fabric: the chance a fabric request is rejected, times out, is busy or is bent (0.05)."),
         QStringLiteral("p")},
    });
    if (!parser.parse(arguments)) {
        QTextStream(stderr) << parser.errorText() << '\n';
        return std::nullopt;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        QTextStream(stdout) << parser.helpText();
        SoakOptions help;
        help.helpOnly = true;
        return help;
    }
    SoakOptions options;
    options.topology = parser.value(QStringLiteral("topology"));
    options.firmwareDir = parser.value(QStringLiteral("firmware-dir"));
    options.show = !parser.isSet(QStringLiteral("no-show"));
    options.fabric = parser.isSet(QStringLiteral("fabric"));
    if (parser.isSet(QStringLiteral("fabric-fault-rate"))) {
        bool ok = false;
        options.fabricFaultRate = parser.value(QStringLiteral("fabric-fault-rate")).toDouble(&ok);
        if (!ok || !(options.fabricFaultRate >= 0 && options.fabricFaultRate <= 1)) {
            QTextStream(stderr) << "--fabric-fault-rate: expected a chance from 0 to 1\n";
            return std::nullopt;
        }
    }
    qint64 seconds = options.seconds, seed = 1, stall = options.stallSeconds, hung = options.hungSeconds,
           fast = options.fastPausesMs, rssEvery = options.rssEveryPasses;
    if (!ReadNumber(parser, QStringLiteral("seconds"), 1, seconds) || !ReadNumber(parser, QStringLiteral("seed"), 0, seed) ||
        !ReadNumber(parser, QStringLiteral("stall-seconds"), 1, stall) ||
        !ReadNumber(parser, QStringLiteral("hung-seconds"), 1, hung) ||
        !ReadNumber(parser, QStringLiteral("fast-pauses"), 0, fast) ||
        !ReadNumber(parser, QStringLiteral("rss-every"), 1, rssEvery))
        return std::nullopt;
    if (options.topology.isEmpty()) {
        QTextStream(stderr) << "--topology is required\n";
        return std::nullopt;
    }
    options.seconds = static_cast<int>(seconds);
    options.seed = static_cast<std::uint64_t>(seed);
    options.stallSeconds = static_cast<int>(stall);
    options.hungSeconds = static_cast<int>(hung);
    options.fastPausesMs = static_cast<int>(fast);
    options.rssEveryPasses = static_cast<int>(rssEvery);
    return options;
}
