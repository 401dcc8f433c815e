// velmora-cli's table of commands and their options: the parser refuses an option its command
// does not take, the help of one command names its options only, and the shell completion and
// the manual page offer each command what the table gives it.
#include "clicommands.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <algorithm>

namespace {

// Eight hex bytes joined by colons. It stands in wherever a command needs its positional argument,
// and the rows for show and stats that expect no error depend on the parser accepting it.
const QString kWwn = QStringLiteral("10:00:00:00:c9:3c:02:7e");

// Turns a list into a set so that QCOMPARE ignores order. It also drops repeats, so a comparison
// made through it says nothing about either.
QSet<QString> SetOf(const QStringList& words)
{
    return {words.cbegin(), words.cend()};
}

// What the completion offers for the words typed, the last being the one completed.
QStringList Completion(const QStringList& words)
{
    QProcess bash;
    // The word after the script becomes $0, the completion file $1, and shift leaves only the
    // typed words in "$@". For velmora-cli tree -- that makes COMP_WORDS three long and COMP_CWORD
    // 2, the index of the last word, as bash would set them on a Tab press.
    bash.start(QStringLiteral("bash"),
               QStringList{QStringLiteral("-c"),
                           QStringLiteral("source \"$1\"; shift; COMP_WORDS=(\"$@\"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1));"
                                          " _velmora_cli; printf '%s\\n' \"${COMPREPLY[@]}\""),
                           QStringLiteral("bash"), QStringLiteral(VELMORA_SOURCE_DIR "/packaging/velmora-cli.bash")}
                   + words);
    // A failure comes back as a list of one word, not as an empty list, because
    // completionSkipsTheValuesOfOptions takes an empty list for success. The text carries bash's
    // own message into the failed comparison.
    if (!bash.waitForFinished(30000) || bash.exitCode() != 0)
        return {QStringLiteral("bash failed: ") + QString::fromUtf8(bash.readAllStandardError())};
    // With an empty COMPREPLY, printf still prints one newline. Skipping empty parts turns that
    // into an empty list.
    return QString::fromUtf8(bash.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The manual page's lines from the section heading `name` to the next one.
QStringList ManualSection(const QString& name)
{
    // An unreadable file and a missing heading both give an empty list, so callers must fail on
    // one: the synopsis test checks for it, and the options test compares with a set that is never
    // empty.
    QFile file(QStringLiteral(VELMORA_SOURCE_DIR "/packaging/velmora-cli.1"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // The whole line has to equal the heading, so a longer heading that merely begins with the
    // name is not taken.
    const qsizetype start = lines.indexOf(QStringLiteral(".SH ") + name);
    if (start < 0)
        return {};
    qsizetype end = start + 1;
    while (end < lines.size() && !lines[end].startsWith(QLatin1String(".SH ")))
        ++end;
    return lines.mid(start + 1, end - start - 1);
}

// The options a piece of roff names, as typed: "\-\-by\-fabric" is --by-fabric.
QSet<QString> RoffOptions(const QString& roff)
{
    // Matches only hyphens written as \-, either a long name with its inner hyphens or a single
    // letter. The \b keeps \-j from being found at the start of a longer word.
    static const QRegularExpression option(QStringLiteral(R"(\\-(?:\\-[a-z]+(?:\\-[a-z]+)*|[a-z]\b))"));
    QSet<QString> found;
    for (auto it = option.globalMatch(roff); it.hasNext();)
        found.insert(it.next().captured().remove(QLatin1Char('\\')));
    return found;
}

// Keeps the order of the table, which the completion test relies on when it compares the offered
// commands as a list.
QStringList CommandNames()
{
    QStringList names;
    for (const CliCommandSpec& spec : CliCommandSpecs())
        names << QString::fromLatin1(spec.name);
    return names;
}

// The options every command takes: those the completion offers before a command.
QStringList SharedOptionWords()
{
    QSet<QString> shared;
    bool first = true;
    for (const CliCommandSpec& spec : CliCommandSpecs()) {
        const QSet<QString> words = SetOf(CommandOptionWords(spec));
        // The first command seeds the set; intersecting from an empty set would leave it empty for
        // good.
        shared = first ? words : shared.intersect(words);
        first = false;
    }
    return shared.values();
}

}  // namespace

// Qt Test runs the private slots as tests, while optionsOfTheCommand_data only supplies rows to
// the slot it is named after. The other tests compute what they expect from the tables, so an
// option added to a command there must also appear in the help, the completion and the manual
// page.
class TestCliCommands : public QObject
{
    Q_OBJECT

private slots:
    void optionsOfTheCommand_data();
    void optionsOfTheCommand();
    void helpOfOneCommandNamesItsOptionsOnly();
    void completionOffersEachCommandItsOwnOptions();
    void completionSkipsTheValuesOfOptions();
    void manualPageSynopsisListsEachCommandsOptions();
    void manualPageDescribesEveryOption();
};

void TestCliCommands::optionsOfTheCommand_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");  // empty: accepted
    // The message gives the long name however the option was typed: metrics -j is refused as
    // --json.
    const auto refused = [](const char* option, const char* command) {
        return QStringLiteral("option --%1 does not apply to %2").arg(QLatin1String(option), QLatin1String(command));
    };
    QTest::newRow("tree --output") << QStringList{"tree", "--output", "tree.txt"} << refused("output", "tree");
    QTest::newRow("metrics --json") << QStringList{"metrics", "--json"} << refused("json", "metrics");
    QTest::newRow("metrics -j") << QStringList{"metrics", "-j"} << refused("json", "metrics");
    QTest::newRow("list --by-fabric") << QStringList{"list", "--by-fabric"} << refused("by-fabric", "list");
    QTest::newRow("show --listen") << QStringList{"show", kWwn, "--listen", ":8000"} << refused("listen", "show");
    QTest::newRow("tree --interval") << QStringList{"tree", "--interval", "5"} << refused("interval", "tree");
    QTest::newRow("serve --timeout") << QStringList{"serve", "--timeout", "5"} << refused("timeout", "serve");
    QTest::newRow("stats --local-only") << QStringList{"stats", kWwn, "--local-only"} << refused("local-only", "stats");
    QTest::newRow("metrics --count") << QStringList{"metrics", "--count", "2"} << refused("count", "metrics");
    // The option is read before its command is known, yet the error must still name list.
    QTest::newRow("option before the command") << QStringList{"--web-config", "web.yml", "list"} << refused("web-config", "list");
    // The value is no number either, but the expected error is about the command, so that check
    // has to win over the one on the value.
    QTest::newRow("refused before its bad value") << QStringList{"tree", "--count", "many"} << refused("count", "tree");

    QTest::newRow("tree, all its options") << QStringList{"tree", "--by-fabric", "--local-only", "-j", "--timeout", "5",
                                                          "--topology", "san.json", "--verbose"}
                                           << QString();
    // A timeout of zero is accepted.
    QTest::newRow("show, all its options") << QStringList{"show", kWwn, "--by-fabric", "--local-only", "--json", "--timeout", "0", "--verbose"}
                                           << QString();
    QTest::newRow("list, all its options") << QStringList{"list", "--local-only", "--json", "--topology", "san.json"} << QString();
    QTest::newRow("metrics, all its options") << QStringList{"metrics", "--output", "m.prom", "--timeout", "60", "--verbose"}
                                              << QString();
    QTest::newRow("serve, all its options") << QStringList{"serve", "--listen", ":8000", "--interval", "2", "--web-config",
                                                           "web.yml", "--topology", "san.json", "--verbose"}
                                            << QString();
    QTest::newRow("stats, all its options") << QStringList{"stats", kWwn, "--interval", "0.5", "--count", "3", "-j", "--verbose"}
                                            << QString();
    // Unlike --web-config above, --topology is taken by stats, so its place before the command
    // does no harm.
    QTest::newRow("shared option before the command") << QStringList{"--topology", "san.json", "stats", kWwn} << QString();
}

void TestCliCommands::optionsOfTheCommand()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    const CliParse parse = ParseCliArguments(QStringList{"velmora-cli"} + arguments);
    QVERIFY(parse.helpText.isEmpty());
    if (error.isEmpty()) {
        QVERIFY2(parse.options, qPrintable(parse.error));
        return;
    }
    QVERIFY(!parse.options);
    QCOMPARE(parse.error, error);
    const QStringList commands = CommandNames();
    // Takes the first argument that equals a command name: for --web-config web.yml list it passes
    // over two words and finds list. Each refused row must therefore contain a command, or the end
    // iterator would be dereferenced, and no earlier value may equal a command name.
    QCOMPARE(parse.command, *std::find_if(arguments.cbegin(), arguments.cend(), [&](const QString& word) { return commands.contains(word); }));
}

void TestCliCommands::helpOfOneCommandNamesItsOptionsOnly()
{
    // The lookbehind stops a match from starting inside a hyphenated word, so velmora-cli does not
    // yield -cli and --by-fabric is found once, whole.
    static const QRegularExpression optionName(QStringLiteral("(?<![\\w-])--?[a-z][a-z-]*"));
    const auto optionsIn = [](const QString& text) {
        QSet<QString> found;
        for (auto it = optionName.globalMatch(text); it.hasNext();)
            found.insert(it.next().captured());
        return found;
    };
    const QSet<QString> help{QStringLiteral("-h"), QStringLiteral("--help")};
    for (const CliCommandSpec& spec : CliCommandSpecs()) {
        const CliParse parse = ParseCliArguments({QStringLiteral("velmora-cli"), QString::fromLatin1(spec.name), QStringLiteral("--help")});
        QVERIFY(parse.helpText.startsWith(QStringLiteral("Usage: velmora-cli %1").arg(QLatin1String(spec.name))));
        // Equal sets mean that a missing option fails and so does a foreign one, even if the help
        // only mentions it in a description.
        QCOMPARE(optionsIn(parse.helpText), SetOf(CommandOptionWords(spec)) | help);
    }
    const QString all = ParseCliArguments({QStringLiteral("velmora-cli"), QStringLiteral("-h")}).helpText;
    // The line start, the indent and the trailing space tie the match to the list of commands, so
    // a name used in running text does not count.
    for (const QString& name : CommandNames())
        QVERIFY2(all.contains(QStringLiteral("\n  ") + name + QLatin1Char(' ')), qPrintable(name));
    // The version options are expected in the general help only, not in the help of a single
    // command.
    QSet<QString> every = help | QSet<QString>{QStringLiteral("-v"), QStringLiteral("--version")};
    for (const CliCommandSpec& spec : CliCommandSpecs())
        every |= SetOf(CommandOptionWords(spec));
    QCOMPARE(optionsIn(all), every);
}

void TestCliCommands::completionOffersEachCommandItsOwnOptions()
{
    const QSet<QString> help{QStringLiteral("-h"), QStringLiteral("--help")};
    for (const CliCommandSpec& spec : CliCommandSpecs()) {
        QStringList typed{QStringLiteral("velmora-cli"), QString::fromLatin1(spec.name)};
        // The positional argument is filled in first, so the word being completed comes after it.
        if (spec.argument)
            typed << kWwn;
        QCOMPARE(SetOf(Completion(typed + QStringList{QStringLiteral("-")})), SetOf(CommandOptionWords(spec)) | help);
        QStringList longOnly;
        for (const QString& word : CommandOptionWords(spec) + QStringList{QStringLiteral("--help")}) {
            if (word.startsWith(QLatin1String("--")))
                longOnly << word;
        }
        // A single hyphen has to bring up short and long options, a double one the long options
        // alone.
        QCOMPARE(SetOf(Completion(typed + QStringList{QStringLiteral("--")})), SetOf(longOnly));
    }
    const QSet<QString> beforeACommand =
        SetOf(SharedOptionWords()) | help | QSet<QString>{QStringLiteral("-v"), QStringLiteral("--version")};
    QCOMPARE(SetOf(Completion({QStringLiteral("velmora-cli"), QStringLiteral("-")})), beforeACommand);
    // The empty last word stands for a cursor after a space. This compares lists, so the commands
    // must come in table order without repeats.
    QCOMPARE(Completion({QStringLiteral("velmora-cli"), QString()}), CommandNames());
}

// Each option that takes a value has it skipped when the completion looks for the command.
void TestCliCommands::completionSkipsTheValuesOfOptions()
{
    const CliCommandSpec& tree = *FindCliCommand(QStringLiteral("tree"));
    for (const CliOptionSpec& spec : CliOptionSpecs()) {
        // A flag without a value is left out, since the word after it would rightly be read as the
        // command.
        if (!spec.valueName)
            continue;
        const QString option = QStringLiteral("--%1").arg(QLatin1String(spec.name));
        const QSet<QString> treeOptions =
            SetOf(CommandOptionWords(tree).filter(QRegularExpression(QStringLiteral("^--")))) | QSet<QString>{QStringLiteral("--help")};
        // The loop also covers options that tree does not take. If "value" were mistaken for the
        // command, tree's options would not be what comes back.
        QCOMPARE(SetOf(Completion({QStringLiteral("velmora-cli"), option, QStringLiteral("value"), QStringLiteral("tree"), QStringLiteral("--")})),
                 treeOptions);
        // Nothing is offered for the value itself but files, where it is a file.
        const QStringList value = Completion({QStringLiteral("velmora-cli"), QStringLiteral("tree"), option, QStringLiteral("--")});
        // The -- sits where the value belongs, so offering tree's long options would mean the
        // completion had missed that. A bash failure also lands here, as a non-empty list.
        QVERIFY2(value.isEmpty(), qPrintable(option + QLatin1String(": ") + value.join(QLatin1Char(' '))));
    }
}

void TestCliCommands::manualPageSynopsisListsEachCommandsOptions()
{
    const QStringList synopsis = ManualSection(QStringLiteral("SYNOPSIS"));
    QVERIFY(!synopsis.isEmpty());
    // One block per command, from its ".B velmora-cli NAME" line to the next such line.
    QMap<QString, QString> blocks;
    QString current;
    for (const QString& line : synopsis) {
        if (line.startsWith(QLatin1String(".B velmora-cli")))
            current = line.section(QLatin1Char(' '), 2, 2);
        blocks[current] += line + QLatin1Char('\n');
    }
    for (const CliCommandSpec& spec : CliCommandSpecs()) {
        const QString name = QString::fromLatin1(spec.name);
        QVERIFY2(blocks.contains(name), qPrintable(name));
        // Help options are not added to the expected set here, unlike in the completion test, so
        // the block must match the table's words exactly.
        QCOMPARE(RoffOptions(blocks.value(name)), SetOf(CommandOptionWords(spec)));
        if (spec.argument)
            QVERIFY2(blocks.value(name).contains(QLatin1String(spec.argument)), qPrintable(name));
    }
}

void TestCliCommands::manualPageDescribesEveryOption()
{
    const QStringList options = ManualSection(QStringLiteral("OPTIONS"));
    QSet<QString> described;
    for (qsizetype i = 0; i + 1 < options.size(); ++i) {
        // In man macros the line after .TP is the tag of the entry. Reading only that line keeps
        // options mentioned in descriptions from counting as described, and the loop bound keeps i
        // + 1 inside the list.
        if (options[i] == QLatin1String(".TP"))
            described |= RoffOptions(options[i + 1]);
    }
    QSet<QString> expected{QStringLiteral("-h"), QStringLiteral("--help"), QStringLiteral("-v"), QStringLiteral("--version")};
    for (const CliCommandSpec& spec : CliCommandSpecs())
        expected |= SetOf(CommandOptionWords(spec));
    // Works both ways: an entry for an option that no command takes fails just as a missing entry
    // does.
    QCOMPARE(described, expected);
}

// The guiless main creates a QCoreApplication, so no display is needed. The moc include below it
// is required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestCliCommands)
#include "tst_clicommands.moc"
