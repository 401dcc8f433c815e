#include "clioptions.h"

#include "exporteroptions.h"

#include "platform/productversion.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// The kernel's form in fc_host/port_name: "0x" and up to 16 digits, leading zeros dropped.
std::optional<WWN> ParseKernelWwn(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^0[xX][0-9A-Fa-f]{1,16}$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    const std::uint64_t value = text.mid(2).toULongLong(nullptr, 16);
    WWN wwn;
    for (int i = 0; i < 8; ++i)
        wwn.wwn[i] = static_cast<std::uint8_t>(value >> (8 * (7 - i)));
    return wwn;
}

}  // namespace

std::optional<WWN> ParseWwn(const QString& text)
{
    if (const std::optional<WWN> kernelForm = ParseKernelWwn(text))
        return kernelForm;
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9A-Fa-f]{2}(?:([:.]?)[0-9A-Fa-f]{2})(?:\\1[0-9A-Fa-f]{2}){6}$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    QString digits = text;
    digits.remove(QLatin1Char(':')).remove(QLatin1Char('.'));
    WWN wwn;
    for (int i = 0; i < 8; ++i)
        wwn.wwn[i] = static_cast<std::uint8_t>(digits.mid(2 * i, 2).toUInt(nullptr, 16));
    return wwn;
}

std::optional<std::int64_t> ParseTimeoutMs(const QString& text)
{
    // Digits only: no sign, exponent, "inf" or "nan", which toDouble would take.
    static const QRegularExpression pattern(QStringLiteral("^(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    const double seconds = text.toDouble();
    if (seconds > CliOptions::kMaxTimeoutSeconds)
        return std::nullopt;
    if (seconds == 0)
        return 0;
    return std::max<std::int64_t>(1, std::llround(seconds * 1000));
}

CliParse ParseCliArguments(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Discovers the Fibre Channel adapters this host reaches and prints them.\n\n"
        "Commands:\n"
        "  tree            run one discovery pass and print the element tree\n"
        "  show PORT_WWN   print one adapter as its pages show it, or one target with its LUNs\n"
        "  list            print one line per adapter: host, port WWN, model, firmware, state, speed\n") + ExporterCommandsHelp());
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("tree, show, list, metrics, serve or stats"));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption byFabric(QStringLiteral("by-fabric"), QStringLiteral("Group adapters by fabric instead of by host."));
    const QCommandLineOption localOnly(QStringLiteral("local-only"), QStringLiteral("Discover this host's adapters only."));
    const QCommandLineOption json({QStringLiteral("j"), QStringLiteral("json")}, QStringLiteral("Print JSON."));
    const QCommandLineOption topology(QStringLiteral("topology"),
                                      QStringLiteral("Serve the simulated SAN described in FILE."),
                                      QStringLiteral("FILE"));
    const QCommandLineOption timeout(
        QStringLiteral("timeout"),
        QStringLiteral("Give up after SECONDS (a fraction allowed; 0: no limit; default %1) with exit code 1.")
            .arg(CliOptions::kDefaultTimeoutMs / 1000),
        QStringLiteral("SECONDS"));
    const QCommandLineOption verbose(QStringLiteral("verbose"),
                                     QStringLiteral("Say on stderr what the management library was asked and how long it took."));
    parser.addOptions({byFabric, localOnly, json, topology, timeout, verbose});
    const ExporterOptionSet exporterOptions = AddExporterOptions(parser);

    CliParse result;
    if (!parser.parse(arguments)) {
        result.error = parser.errorText();
        return result;
    }
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        result.helpText = parser.helpText();
        return result;
    }
    if (parser.isSet(version)) {
        result.helpText = QStringLiteral("velmora-cli %1\n").arg(platform::productVersionText());
        return result;
    }
    const QStringList positional = parser.positionalArguments();
    CliOptions options;
    options.byFabric = parser.isSet(byFabric);
    options.localOnly = parser.isSet(localOnly);
    options.json = parser.isSet(json);
    options.verbose = parser.isSet(verbose);
    options.topology = parser.value(topology);
    if (parser.isSet(timeout)) {
        const auto timeoutMs = ParseTimeoutMs(parser.value(timeout));
        if (!timeoutMs) {
            result.error = QStringLiteral("--timeout takes seconds from 0 to %1, not \"%2\"")
                               .arg(CliOptions::kMaxTimeoutSeconds)
                               .arg(parser.value(timeout));
            return result;
        }
        options.timeoutMs = *timeoutMs;
    }
    if (IsExporterCommand(positional.value(0))) {
        result.error = ReadExporterCommand(parser, exporterOptions, positional, options);
        if (result.error.isEmpty())
            result.options = options;
        return result;
    }
    if (positional.value(0) == QLatin1String("tree") && positional.size() == 1) {
        options.command = CliOptions::Command::Tree;
    } else if (positional.value(0) == QLatin1String("list") && positional.size() == 1) {
        options.command = CliOptions::Command::List;
    } else if (positional.value(0) == QLatin1String("show") && positional.size() == 2) {
        const auto wwn = ParseWwn(positional[1]);
        if (!wwn) {
            result.error = QStringLiteral("not a port WWN: %1").arg(positional[1]);
            return result;
        }
        options.command = CliOptions::Command::Show;
        options.portWwn = *wwn;
    } else if (positional.value(0) == QLatin1String("show") && positional.size() == 1) {
        result.error = QStringLiteral("show needs the PORT_WWN of an adapter or a target");
        return result;
    } else {
        result.error = positional.isEmpty() ? QStringLiteral("no command given (tree, show, list, metrics, serve or stats)")
                                            : QStringLiteral("unknown command or arguments: %1").arg(positional.join(QLatin1Char(' ')));
        return result;
    }
    result.options = options;
    return result;
}
