// The exporter's metric families: the table is sound, what `velmora-cli metrics` prints is the
// table, and docs/monitoring.md lists exactly those families with their types.
#include "exporter/metricfamilies.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

QString TypeName(CPromTextWriter::Type type)
{
    return type == CPromTextWriter::Type::Counter ? QStringLiteral("counter") : QStringLiteral("gauge");
}

// Each family's type as the HELP and TYPE lines of the text give it.
QMap<QString, QString> PrintedFamilies(const QByteArray& text)
{
    QMap<QString, QString> families;
    static const QRegularExpression typeLine(QStringLiteral("^# TYPE (\\S+) (\\S+)$"), QRegularExpression::MultilineOption);
    for (auto it = typeLine.globalMatch(QString::fromUtf8(text)); it.hasNext();) {
        const auto match = it.next();
        families.insert(match.captured(1), match.captured(2));
    }
    return families;
}

// The families the "What is measured" section's tables name, its subsections' included, with the
// type its first table gives (empty for the counters' table, which gives none).
QMap<QString, QString> DocumentedFamilies(const QString& markdown)
{
    QMap<QString, QString> families;
    const qsizetype start = markdown.indexOf(QStringLiteral("\n## What is measured"));
    if (start < 0)
        return families;
    static const QRegularExpression heading(QStringLiteral("\n## "));  // its subsections belong to it
    const qsizetype end = markdown.indexOf(heading, start + 1);
    static const QRegularExpression name(QStringLiteral("`((?:velmora|process)_[a-z_]+)`"));
    static const QRegularExpression typed(QStringLiteral("^\\| `([a-z_]+)` \\| (counter|gauge) \\|"));
    for (const QString& line : markdown.mid(start, end - start).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1Char('|')))
            continue;
        const auto row = typed.match(line);
        for (auto it = name.globalMatch(line); it.hasNext();) {
            const QString family = it.next().captured(1);
            families.insert(family, row.hasMatch() && row.captured(1) == family ? row.captured(2) : families.value(family));
        }
    }
    return families;
}

}  // namespace

class TestMetricFamilies : public QObject
{
    Q_OBJECT

private slots:
    void tableFollowsTheNamingRules();
    void metricsPrintsTheTableAndTheDocumentListsIt();
};

void TestMetricFamilies::tableFollowsTheNamingRules()
{
    static const QRegularExpression valid(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    QSet<QString> seen;
    for (const MetricFamily& family : MetricFamilies()) {
        const QString name = QString::fromLatin1(family.name);
        QVERIFY2(valid.match(name).hasMatch(), family.name);
        QVERIFY2(!seen.contains(name), family.name);
        seen.insert(name);
        QVERIFY2(QByteArray(family.help).endsWith('.'), family.name);
        // Counters end in _total and nothing else does; _info series are gauges.
        QCOMPARE(name.endsWith(QLatin1String("_total")), family.type == CPromTextWriter::Type::Counter);
        QVERIFY2(name.startsWith(QLatin1String("velmora_")) || name.startsWith(QLatin1String("process_")), family.name);
    }
}

void TestMetricFamilies::metricsPrintsTheTableAndTheDocumentListsIt()
{
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KAVO_BACKEND"), QStringLiteral("sim"));  // the demo SAN
    environment.remove(QStringLiteral("KAVO_TOPOLOGY"));
    cli.setProcessEnvironment(environment);
    cli.start(QStringLiteral(VELMORA_CLI_PATH), {QStringLiteral("metrics"), QStringLiteral("--fabric")});
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 0);
    const QMap<QString, QString> printed = PrintedFamilies(cli.readAllStandardOutput());

    QMap<QString, QString> table;
    QMap<QString, QString> everyFamily;  // serve's own too
    for (const MetricFamily& family : MetricFamilies()) {
        everyFamily.insert(QString::fromLatin1(family.name), TypeName(family.type));
        if (!family.serveOnly)
            table.insert(QString::fromLatin1(family.name), TypeName(family.type));
    }
    QCOMPARE(printed, table);

    QFile document(QStringLiteral(VELMORA_SOURCE_DIR "/docs/monitoring.md"));
    QVERIFY(document.open(QIODevice::ReadOnly));
    const QMap<QString, QString> documented = DocumentedFamilies(QString::fromUtf8(document.read(1 << 20)));
    const QSet<QString> tableNames(everyFamily.keyBegin(), everyFamily.keyEnd());
    const QSet<QString> documentedNames(documented.keyBegin(), documented.keyEnd());
    QCOMPARE(tableNames - documentedNames, QSet<QString>{});
    QCOMPARE(documentedNames - tableNames, QSet<QString>{});
    for (auto it = documented.cbegin(); it != documented.cend(); ++it) {
        if (!it.value().isEmpty())
            QVERIFY2(it.value() == everyFamily.value(it.key()), qPrintable(it.key() + QStringLiteral(": ") + it.value()));
    }
}

QTEST_GUILESS_MAIN(TestMetricFamilies)
#include "tst_metricfamilies.moc"
