/*
 * Turns the argument list into a CliOptions value, an error text or a text to print. The Qt parser
 * is filled from the option table and splits the words; a chain of readers then checks them and
 * fills in the options. Each reader returns an error text, empty on success, and the first error
 * stops the chain. The options reach the caller only when the whole chain passed, so a half-filled
 * value never leaves ParseCliArguments.
 */
#include "clioptions.h"

#include "clicommands.h"
#include "exporteroptions.h"

#include "kavoapi.h"
#include "platform/productversion.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// The kernel's form in fc_host/port_name: "0x" and up to 16 digits, leading zeros dropped.
std::optional<WWN> ParseKernelWwn(const QString& text)
{
    // At most 16 digits are let through, so the conversion to 64 bits below cannot overflow.
    static const QRegularExpression pattern(QStringLiteral("^0[xX][0-9A-Fa-f]{1,16}$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    const std::uint64_t value = text.mid(2).toULongLong(nullptr, 16);
    WWN wwn;
    // Byte 0 takes the highest eight bits, which restores the dropped zeros: "0x1a2b" leaves bytes
    // 0 to 5 at zero and gives 1a in byte 6 and 2b in byte 7.
    for (int i = 0; i < 8; ++i)
        wwn.wwn[i] = static_cast<std::uint8_t>(value >> (8 * (7 - i)));
    return wwn;
}

}  // namespace

std::optional<WWN> ParseWwn(const QString& text)
{
    if (const std::optional<WWN> kernelForm = ParseKernelWwn(text))
        return kernelForm;
    // The group captures the first separator, possibly an empty one, and \1 demands the same
    // between the remaining bytes, so colons and dots cannot be mixed. The parts add up to 1 + 1 +
    // 6 = 8 bytes.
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
    // Tested before scaling to milliseconds, so that llround gets a value that fits its result;
    // the pattern alone allows numbers of any length.
    if (seconds > CliOptions::kMaxTimeoutSeconds)
        return std::nullopt;
    if (seconds == 0)
        return 0;
    // 2.5 becomes 2500. 0.0001 s would round to 0, which means no limit, so it is raised to 1.
    return std::max<std::int64_t>(1, std::llround(seconds * 1000));
}

namespace {

// Options the commands do not each take: accepted with any command, and before one.
struct GeneralOptions
{
    // The descriptions are empty because CliHelpText writes the help, not Qt.
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QString()};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")}, QString()};
};

void AddOptions(QCommandLineParser& parser, const GeneralOptions& general)
{
    parser.addOptions({general.help, general.version});
    for (const CliOptionSpec& spec : CliOptionSpecs()) {
        QStringList names{QString::fromLatin1(spec.name)};
        if (spec.shortName)
            names.prepend(QString::fromLatin1(spec.shortName));
        // Short name, long name and aliases belong to one Qt option, so asking for the long name
        // later finds the option however it was typed.
        names << ExporterOptionAliases(spec.option);
        // A value name makes the option consume a value; without one it is a plain switch.
        parser.addOption(spec.valueName ? QCommandLineOption(names, QString(), QString::fromLatin1(spec.valueName))
                                        : QCommandLineOption(names));
    }
}

QString Name(CliOption option)
{
    return QString::fromLatin1(CliOptionSpecOf(option).name);
}

// An option given to a command that does not take it would otherwise be ignored without a word.
QString RefuseForeignOptions(const QCommandLineParser& parser, const CliCommandSpec& command)
{
    for (const CliOptionSpec& spec : CliOptionSpecs()) {
        // The message gives the long name even when the short one was typed: "metrics -j" yields
        // "option --json does not apply to metrics".
        if (!CommandTakes(command, spec.option) && parser.isSet(QString::fromLatin1(spec.name)))
            return QStringLiteral("option --%1 does not apply to %2").arg(QLatin1StringView(spec.name), QLatin1StringView(command.name));
    }
    return {};
}

// path's two WWNs: the adapter port's, then the target's.
QString ReadPathArguments(const CliCommandSpec& command, const QStringList& arguments, CliOptions& options)
{
    if (arguments.size() != 2)
        return QString::fromLatin1(command.argumentNeeded);
    const auto port = ParseWwn(arguments[0]);
    if (!port)
        return QStringLiteral("not a port WWN: %1").arg(arguments[0]);
    const auto target = ParseWwn(arguments[1]);
    if (!target)
        return QStringLiteral("not a target port WWN: %1").arg(arguments[1]);
    // Stored after both have parsed, so an error leaves the options untouched.
    options.portWwn = *port;
    options.targetWwn = *target;
    return {};
}

// --state of path, which it needs: the two states a path can be set to.
QString ReadPathState(const QCommandLineParser& parser, CliOptions& options)
{
    // For other commands a given --state has already been refused by RefuseForeignOptions, which
    // runs earlier.
    if (options.command != CliOptions::Command::Path)
        return {};
    const QString name = Name(CliOption::State);
    if (!parser.isSet(name))
        return QStringLiteral("path needs --state marginal or --state online");
    const QString value = parser.value(name);
    if (value == QLatin1String("marginal"))
        options.pathState = KAVO_PATH_STATE_MARGINAL;
    else if (value == QLatin1String("online"))
        options.pathState = KAVO_PATH_STATE_ONLINE;
    else
        return QStringLiteral("--state takes marginal or online, not \"%1\"").arg(value);
    return {};
}

// The command's argument, when it takes one: the port WWN of show and stats.
QString ReadArguments(const CliCommandSpec& command, const QStringList& positional, CliOptions& options)
{
    // The first positional word is the command itself.
    const QStringList arguments = positional.mid(1);
    if (!command.argument && !arguments.isEmpty())
        return QStringLiteral("%1 takes no arguments: %2").arg(QLatin1StringView(command.name), arguments.join(QLatin1Char(' ')));
    if (!command.argument)
        return {};
    if (arguments.isEmpty())
        return QString::fromLatin1(command.argumentNeeded);
    // Must come before the check for a single argument, which would refuse path's second WWN.
    if (command.command == CliOptions::Command::Path)
        return ReadPathArguments(command, arguments, options);
    if (arguments.size() > 1)
        return QStringLiteral("%1 takes one %2, not: %3")
            .arg(QLatin1StringView(command.name), QLatin1StringView(command.argument), arguments.join(QLatin1Char(' ')));
    const auto wwn = ParseWwn(arguments[0]);
    if (!wwn)
        return QStringLiteral("not a port WWN: %1").arg(arguments[0]);
    options.portWwn = *wwn;
    return {};
}

QString ReadSharedOptions(const QCommandLineParser& parser, CliOptions& options)
{
    options.byFabric = parser.isSet(Name(CliOption::ByFabric));
    options.localOnly = parser.isSet(Name(CliOption::LocalOnly));
    options.json = parser.isSet(Name(CliOption::Json));
    options.verbose = parser.isSet(Name(CliOption::Verbose));
    options.topology = parser.value(Name(CliOption::Topology));
    const QString timeout = Name(CliOption::Timeout);
    // Without --timeout, timeoutMs keeps the default from CliOptions.
    if (!parser.isSet(timeout))
        return {};
    const auto timeoutMs = ParseTimeoutMs(parser.value(timeout));
    // The user's text is inserted last, so a percent sequence in it is not replaced by a later
    // arg.
    if (!timeoutMs)
        return QStringLiteral("--timeout takes seconds from 0 to %1, not \"%2\"").arg(CliOptions::kMaxTimeoutSeconds).arg(parser.value(timeout));
    options.timeoutMs = *timeoutMs;
    return {};
}

}  // namespace

CliParse ParseCliArguments(const QStringList& arguments)
{
    QCommandLineParser parser;
    const GeneralOptions general;
    AddOptions(parser, general);

    CliParse result;
    // parse() reports a failure back, where process() would print it and end the program.
    if (!parser.parse(arguments)) {
        result.error = parser.errorText();
        return result;
    }
    const QStringList positional = parser.positionalArguments();
    // value(0) is an empty string when no word was given, which matches no command and gives null.
    const CliCommandSpec* command = FindCliCommand(positional.value(0));
    // Asked before the command is checked, so "--help" works alone and "show --help" works without
    // a WWN. An unknown command gets the general help.
    if (parser.isSet(general.help)) {
        result.helpText = CliHelpText(command);
        return result;
    }
    if (parser.isSet(general.version)) {
        result.helpText = QStringLiteral("velmora-cli %1\n").arg(platform::productVersionText());
        return result;
    }
    if (!command) {
        result.error = positional.isEmpty() ? QStringLiteral("no command given (tree, show, list, metrics, serve, stats or path)")
                                            : QStringLiteral("unknown command: %1").arg(positional[0]);
        return result;
    }
    CliOptions options;
    options.command = command->command;
    // Set before the checks, so an error from them carries its command.
    result.command = QString::fromLatin1(command->name);
    // Foreign options are refused first; the later readers can then query options without asking
    // whether the command takes them.
    result.error = RefuseForeignOptions(parser, *command);
    if (result.error.isEmpty())
        result.error = ReadArguments(*command, positional, options);
    if (result.error.isEmpty())
        result.error = ReadSharedOptions(parser, options);
    if (result.error.isEmpty())
        result.error = ReadExporterOptions(parser, options);
    if (result.error.isEmpty())
        result.error = ReadPathState(parser, options);
    if (result.error.isEmpty())
        result.options = options;
    return result;
}
