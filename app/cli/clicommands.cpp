/*
 * Holds the command line's vocabulary as constant tables and derives the help from them. Each
 * command row carries a bit mask of the options it takes; CommandTakes tests that mask, and the
 * help, the option word list and the parser's refusals all rest on it. Help text is gathered as
 * pairs of left and right column, then Columns measures, wraps and joins them. A null command
 * means the general help throughout, a non-null one the help of that command alone.
 */
#include "clicommands.h"

#include "exporteroptions.h"

#include <QLatin1StringView>

#include <algorithm>
#include <array>

namespace {

// Sets one bit per option, at the position of its enum value: list's LocalOnly, Json, Timeout,
// Topology and Verbose are values 1 to 5, giving 2 + 4 + 8 + 16 + 32 = 62. The mask has 32 bits,
// so enum values must stay below 32.
constexpr std::uint32_t Bits(std::initializer_list<CliOption> options)
{
    std::uint32_t bits = 0;
    for (const CliOption option : options)
        bits |= 1u << static_cast<unsigned>(option);
    return bits;
}

// The defaults the texts name.
static_assert(CliOptions::kDefaultTimeoutMs == 3600 * 1000);
// The port is spelled out in the text of --listen, so changing the constant alone stops the build
// here.
static_assert(ExporterOptions::kDefaultPort == 19137);
// The texts speak of seconds: 60000 ms is the "default 60" of serve, 1000 ms the "default 1" of
// stats.
static_assert(ExporterOptions::kDefaultServeIntervalMs == 60000 && ExporterOptions::kDefaultStatsIntervalMs == 1000);

// Row order is the order of the help, of CommandOptionWords and of the parser's checks; it is
// independent of the enum, where Fabric comes near the end. Every CliOption needs a row, because
// CliOptionSpecOf dereferences its search result without testing for the end.
constexpr std::array kOptions{
    CliOptionSpec{CliOption::ByFabric, "by-fabric", nullptr, nullptr, "Group the adapters by fabric instead of by host."},
    CliOptionSpec{CliOption::LocalOnly, "local-only", nullptr, nullptr, "Discover this host's adapters only."},
    CliOptionSpec{CliOption::Fabric, "fabric", nullptr, nullptr,
                  "Export also the other hosts' adapters that the fabric registers (asks its name server and FDMI)."},
    CliOptionSpec{CliOption::Json, "json", "j", nullptr, "Print JSON."},
    CliOptionSpec{CliOption::Timeout, "timeout", nullptr, "SECONDS",
                  "Give up after SECONDS (a fraction allowed; 0: no limit; default 3600) with exit code 1."},
    CliOptionSpec{CliOption::Topology, "topology", nullptr, "FILE", "Answer from the simulated SAN described in FILE."},
    CliOptionSpec{CliOption::Verbose, "verbose", nullptr, nullptr,
                  "Say on stderr what the management library was asked and how long it took."},
    CliOptionSpec{CliOption::Output, "output", nullptr, "FILE", "Write the metrics to FILE atomically instead of standard output."},
    CliOptionSpec{CliOption::Listen, "listen", nullptr, "ADDR:PORT", "Listen on ADDR:PORT (default 127.0.0.1:19137)."},
    CliOptionSpec{CliOption::Interval, "interval", nullptr, "SECONDS",
                  "serve: run a pass every SECONDS (default 60); stats: a line every SECONDS (default 1)."},
    CliOptionSpec{CliOption::WebConfig, "web-config", nullptr, "FILE",
                  "TLS and basic authentication from FILE, in Prometheus' web configuration format."},
    CliOptionSpec{CliOption::Count, "count", nullptr, "N", "Stop after N lines."},
    CliOptionSpec{CliOption::State, "state", nullptr, "STATE",
                  "marginal: multipath stops preferring the path; online: it is a path like the others again."},
};

using O = CliOption;
using C = CliOptions::Command;
// To give a command another option, add its bit here; the help and the parser's refusal follow. A
// row with an argument also needs the error text after it, which is what the user sees when the
// argument is left out.
constexpr std::array kCommands{
    CliCommandSpec{C::Tree, "tree", nullptr, nullptr, "run one discovery pass and print the element tree",
                   Bits({O::ByFabric, O::LocalOnly, O::Json, O::Timeout, O::Topology, O::Verbose})},
    CliCommandSpec{C::Show, "show", "PORT_WWN", "show needs the PORT_WWN of an adapter or a target",
                   "print one adapter as its pages show it, or one target with its LUNs",
                   // Grouped by fabric, the adapter's pages name its host.
                   Bits({O::ByFabric, O::LocalOnly, O::Json, O::Timeout, O::Topology, O::Verbose})},
    CliCommandSpec{C::List, "list", nullptr, nullptr,
                   "print one line per adapter: host, port WWN, model, firmware, state, speed",
                   Bits({O::LocalOnly, O::Json, O::Timeout, O::Topology, O::Verbose})},
    CliCommandSpec{C::Metrics, "metrics", nullptr, nullptr, "print the SAN's metrics in Prometheus' text format",
                   Bits({O::LocalOnly, O::Fabric, O::Output, O::Timeout, O::Topology, O::Verbose})},
    // A server and a watch run until stopped: the one-shot commands' time limit is not theirs.
    CliCommandSpec{C::Serve, "serve", nullptr, nullptr, "answer Prometheus' scrapes at http://ADDR:PORT/metrics",
                   Bits({O::LocalOnly, O::Fabric, O::Listen, O::Interval, O::WebConfig, O::Topology, O::Verbose})},
    CliCommandSpec{C::Stats, "stats", "PORT_WWN", "stats needs the adapter's PORT_WWN",
                   "one adapter's counters over time, a line per interval",
                   Bits({O::Interval, O::Count, O::Json, O::Topology, O::Verbose})},
    CliCommandSpec{C::Path, "path", "PORT_WWN TARGET_WWN", "path needs the adapter's PORT_WWN and the TARGET_WWN",
                   "set the path to a target through an adapter Marginal or back Online (root only)",
                   Bits({O::State, O::Timeout, O::Topology, O::Verbose})},
    CliCommandSpec{C::Events, "events", nullptr, nullptr,
                   "print the adapters' FC events as they come (link up and down, RSCN, FPIN...) until stopped",
                   Bits({O::Json, O::Topology, O::Verbose})},
};

// Where an option means something of its own to one command, its help says that only.
struct CommandWording
{
    // Command and option together are the key; Description takes the first row that matches both.
    CliOptions::Command command;
    CliOption option;
    const char* description;
};

// Pairs without a row keep the text of kOptions. For stats, --interval reads "Print a line every
// SECONDS (default 1)." instead of the general text that explains serve and stats side by side.
constexpr std::array kWordings{
    CommandWording{C::Metrics, O::LocalOnly, "Export this host's adapters, targets and LUNs only, asking the fabric nothing (the default)."},
    CommandWording{C::Serve, O::LocalOnly, "Export this host's adapters, targets and LUNs only, asking the fabric nothing (the default)."},
    CommandWording{C::Serve, O::Interval, "Run a discovery pass for the metrics every SECONDS (default 60)."},
    CommandWording{C::Stats, O::Interval, "Print a line every SECONDS (default 1)."},
    CommandWording{C::Stats, O::Json, "Print each line as a JSON object."},
    CommandWording{C::Events, O::Json, "Print each event as a JSON object on a line of its own."},
};

// With a null command no special wording can match, so the general help shows the text that covers
// all commands.
QString Description(const CliCommandSpec* command, const CliOptionSpec& spec)
{
    for (const CommandWording& wording : kWordings) {
        if (command && wording.command == command->command && wording.option == spec.option)
            return QString::fromLatin1(wording.description);
    }
    return QString::fromLatin1(spec.description);
}

// Gives "-j, --json" for an option with a short name and "--timeout <SECONDS>" for one that takes
// a value.
QString OptionColumn(const CliOptionSpec& spec)
{
    QString column = spec.shortName ? QStringLiteral("-%1, --%2").arg(QLatin1StringView(spec.shortName), QLatin1StringView(spec.name))
                                    : QStringLiteral("--%1").arg(QLatin1StringView(spec.name));
    if (spec.valueName)
        column += QStringLiteral(" <%1>").arg(QLatin1StringView(spec.valueName));
    return column;
}

// Gives "show PORT_WWN" or plain "tree"; used both in the command list and in a command's usage
// line.
QString CommandColumn(const CliCommandSpec& spec)
{
    return spec.argument ? QStringLiteral("%1 %2").arg(QLatin1StringView(spec.name), QLatin1StringView(spec.argument))
                         : QString::fromLatin1(spec.name);
}

// Which commands take the option, for the help of all of them: "(tree, show, list)".
QString TakenBy(CliOption option)
{
    QStringList names;
    for (const CliCommandSpec& command : kCommands) {
        if (CommandTakes(command, option))
            names << QString::fromLatin1(command.name);
    }
    // When every row of kCommands matched, as for --topology, the list of names is replaced by
    // "(every command)"; --by-fabric gives "(tree, show)". The cast makes both sides of the
    // comparison signed.
    return names.size() == static_cast<qsizetype>(kCommands.size()) ? QStringLiteral("(every command)")
                                                                      : QStringLiteral("(%1)").arg(names.join(QStringLiteral(", ")));
}

// Words onto lines of at most `width` characters (a longer word has a line of its own).
QStringList Wrapped(const QString& text, qsizetype width)
{
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The 1 is the space before the word. At width 20, a line of 12 characters still takes a
        // word of 7 (12 + 1 + 7 = 20), while one of 8 starts a new line. The test for an empty
        // line lets an overlong word through without leaving a blank line before it.
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    // Added even when the text was empty, so the result has at least one line and Columns may call
    // first() on it.
    lines << line;
    return lines;
}

// Two columns, the first as wide as its widest entry, the second wrapped to fit a terminal of 80.
QString Columns(const std::vector<std::pair<QString, QString>>& rows)
{
    // One less than the terminal's 80, so a full line does not touch the last column.
    constexpr qsizetype kLineWidth = 79;
    qsizetype width = 0;
    for (const auto& [left, right] : rows)
        width = std::max(width, left.size());
    // Two spaces of margin, the first column, two spaces of gap: the same spacing as the format
    // string below, which is why continuation lines start exactly under the second column. A first
    // column of 20 gives an indent of 24 and leaves 55 characters for the text.
    const qsizetype indent = 2 + width + 2;
    QString text;
    for (const auto& [left, right] : rows) {
        // The floor of 20 keeps the wrap width positive when the first column is very wide; lines
        // may then run past kLineWidth.
        const QStringList lines = Wrapped(right, std::max<qsizetype>(20, kLineWidth - indent));
        // Both texts go in with a single arg call, so a percent sequence inside one of them is not
        // taken for a placeholder.
        text += QStringLiteral("  %1  %2\n").arg(left.leftJustified(width), lines.first());
        for (qsizetype i = 1; i < lines.size(); ++i)
            text += QString(indent, QLatin1Char(' ')) + lines[i] + QLatin1Char('\n');
    }
    return text;
}

QString OptionsHelp(const CliCommandSpec* command)
{
    std::vector<std::pair<QString, QString>> rows;
    for (const CliOptionSpec& spec : kOptions) {
        if (command && !CommandTakes(*command, spec.option))
            continue;
        QString description = Description(command, spec);
        // A single command's help lists just what it takes, so the names of the commands matter
        // only in the general help.
        if (!command)
            description += QLatin1Char(' ') + TakenBy(spec.option);
        rows.emplace_back(OptionColumn(spec), description);
    }
    // Help and version have no row in kOptions, since the parser adds them apart from the
    // commands' options; their lines are written by hand.
    rows.emplace_back(QStringLiteral("-h, --help"), command ? QStringLiteral("Print this help.")
                                                            : QStringLiteral("Print this help; after a command, that command's only."));
    if (!command)
        rows.emplace_back(QStringLiteral("-v, --version"), QStringLiteral("Print the version."));
    return Columns(rows);
}

}  // namespace

std::span<const CliOptionSpec> CliOptionSpecs()
{
    return kOptions;
}

std::span<const CliCommandSpec> CliCommandSpecs()
{
    return kCommands;
}

// Precondition: the option has a row in kOptions. The reference points into that table and stays
// valid for the whole run.
const CliOptionSpec& CliOptionSpecOf(CliOption option)
{
    return *std::find_if(kOptions.begin(), kOptions.end(), [option](const CliOptionSpec& spec) { return spec.option == option; });
}

// The match is exact and case-sensitive, so "Tree" and an empty name both give null. The caller
// does not own the row returned.
const CliCommandSpec* FindCliCommand(const QString& name)
{
    const auto it = std::find_if(kCommands.begin(), kCommands.end(),
                                 [&name](const CliCommandSpec& spec) { return name == QLatin1StringView(spec.name); });
    return it == kCommands.end() ? nullptr : &*it;
}

// Stats has the mask 4 + 16 + 32 + 256 + 1024 = 1332; the Timeout bit, 8, is not in it, so the
// result is false.
bool CommandTakes(const CliCommandSpec& command, CliOption option)
{
    return (command.options & (1u << static_cast<unsigned>(option))) != 0;
}

QStringList CommandOptionWords(const CliCommandSpec& command)
{
    QStringList words;
    for (const CliOptionSpec& spec : kOptions) {
        if (!CommandTakes(command, spec.option))
            continue;
        // The short form comes directly before its long one, so list gives "--local-only", "-j",
        // "--json", "--timeout" and so on.
        if (spec.shortName)
            words << QStringLiteral("-%1").arg(QLatin1StringView(spec.shortName));
        words << QStringLiteral("--%1").arg(QLatin1StringView(spec.name));
    }
    return words;
}

QString CliHelpText(const CliCommandSpec* command)
{
    if (command) {
        QString usage = QStringLiteral("Usage: velmora-cli %1 [options]\n").arg(CommandColumn(*command));
        QString summary = QString::fromLatin1(command->summary);
        // Summaries are stored in lower case without a full stop, as the command list shows them;
        // here one becomes a sentence. This indexes the first character, so a summary must not be
        // empty.
        summary[0] = summary[0].toUpper();
        return usage + summary + QStringLiteral(".\n\nOptions:\n") + OptionsHelp(command);
    }
    std::vector<std::pair<QString, QString>> commands;
    for (const CliCommandSpec& spec : kCommands)
        commands.emplace_back(CommandColumn(spec), QString::fromLatin1(spec.summary));
    // Commands and options go through Columns separately, so each list gets a first column as wide
    // as its own entries need.
    return QStringLiteral("Usage: velmora-cli COMMAND [options]\n"
                          "Discovers the Fibre Channel adapters this host reaches and prints them.\n\n"
                          "Commands:\n")
           + Columns(commands) + QStringLiteral("\nOptions:\n") + OptionsHelp(nullptr)
           + QStringLiteral("\nAn option its command does not take is refused (exit code 2).\n");
}
