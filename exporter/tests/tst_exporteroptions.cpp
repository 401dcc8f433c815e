// The command lines of velmora-cli metrics, serve and stats.
#include "clioptions.h"

#include <QTest>

class TestExporterOptions : public QObject
{
    Q_OBJECT

private slots:
    void commandLines_data();
    void commandLines();
    void fabricScope_data();
    void fabricScope();
    void listenAddresses_data();
    void listenAddresses();
    void prometheusSpellings_data();
    void prometheusSpellings();
};

void TestExporterOptions::commandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");  // a part of the usage error; empty: accepted
    QTest::addColumn<qint64>("intervalMs");
    QTest::addColumn<qint64>("count");
    QTest::newRow("metrics") << QStringList{"metrics"} << QString() << qint64(0) << qint64(0);
    QTest::newRow("metrics to a file") << QStringList{"metrics", "--output", "/tmp/x.prom"} << QString() << qint64(0) << qint64(0);
    QTest::newRow("serve by default") << QStringList{"serve"} << QString() << qint64(60000) << qint64(0);
    QTest::newRow("serve every 2.5 s") << QStringList{"serve", "--interval", "2.5"} << QString() << qint64(2500) << qint64(0);
    QTest::newRow("serve too often") << QStringList{"serve", "--interval", "0.5"} << QStringLiteral("--interval takes seconds from 1")
                                     << qint64(0) << qint64(0);
    QTest::newRow("serve with --output") << QStringList{"serve", "--output", "x"} << QStringLiteral("option --output does not apply to serve")
                                         << qint64(0) << qint64(0);
    QTest::newRow("serve with an argument") << QStringList{"serve", "now"} << QStringLiteral("serve takes no arguments")
                                            << qint64(0) << qint64(0);
    QTest::newRow("serve on a bad address") << QStringList{"serve", "--listen", "localhost"}
                                            << QStringLiteral("--listen takes ADDRESS:PORT") << qint64(0) << qint64(0);
    QTest::newRow("stats") << QStringList{"stats", "10:00:00:00:c9:3c:02:7e"} << QString() << qint64(1000) << qint64(0);
    QTest::newRow("stats, 3 lines every 0.2 s") << QStringList{"stats", "10000000c93c027e", "--interval", "0.2", "--count", "3"}
                                                << QString() << qint64(200) << qint64(3);
    QTest::newRow("stats without WWN") << QStringList{"stats"} << QStringLiteral("stats needs the adapter's PORT_WWN")
                                       << qint64(0) << qint64(0);
    QTest::newRow("stats, no lines") << QStringList{"stats", "10000000c93c027e", "--count", "0"}
                                     << QStringLiteral("--count takes a number of lines from 1 on") << qint64(0) << qint64(0);
    QTest::newRow("stats, a negative interval") << QStringList{"stats", "10000000c93c027e", "--interval", "-1"}
                                                << QStringLiteral("--interval takes seconds") << qint64(0) << qint64(0);
    QTest::newRow("metrics with --interval") << QStringList{"metrics", "--interval", "5"}
                                             << QStringLiteral("option --interval does not apply to metrics") << qint64(0) << qint64(0);
}

void TestExporterOptions::commandLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    QFETCH(qint64, intervalMs);
    QFETCH(qint64, count);
    arguments.prepend(QStringLiteral("velmora-cli"));
    const CliParse parse = ParseCliArguments(arguments);
    if (!error.isEmpty()) {
        QVERIFY2(parse.error.contains(error), qPrintable(parse.error));
        QVERIFY(!parse.options);
        return;
    }
    QVERIFY2(parse.options, qPrintable(parse.error));
    QCOMPARE(parse.options->exporter.intervalMs, intervalMs);
    QCOMPARE(parse.options->exporter.count, count);
    // A server and a watch run until stopped: the one-shot commands' time limit is not theirs.
    if (arguments[1] != QLatin1String("metrics"))
        QCOMPARE(parse.options->timeoutMs, 0);
}

// What metrics and serve export: this host by default and with --local-only, the fabric's other
// hosts too with --fabric; both together would leave one ignored.
void TestExporterOptions::fabricScope_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("fabric");
    QTest::newRow("metrics") << QStringList{"metrics"} << QString() << false;
    QTest::newRow("metrics --local-only") << QStringList{"metrics", "--local-only"} << QString() << false;
    QTest::newRow("metrics --fabric") << QStringList{"metrics", "--fabric"} << QString() << true;
    QTest::newRow("serve") << QStringList{"serve"} << QString() << false;
    QTest::newRow("serve --local-only") << QStringList{"serve", "--local-only"} << QString() << false;
    QTest::newRow("serve --fabric") << QStringList{"serve", "--fabric", "--interval", "5"} << QString() << true;
    QTest::newRow("metrics, both") << QStringList{"metrics", "--fabric", "--local-only"}
                                   << QStringLiteral("--fabric and --local-only exclude each other") << false;
    QTest::newRow("serve, both") << QStringList{"serve", "--local-only", "--fabric"}
                                 << QStringLiteral("--fabric and --local-only exclude each other") << false;
    QTest::newRow("tree --fabric") << QStringList{"tree", "--fabric"} << QStringLiteral("option --fabric does not apply to tree") << false;
    QTest::newRow("stats --fabric") << QStringList{"stats", "10000000c93c027e", "--fabric"}
                                    << QStringLiteral("option --fabric does not apply to stats") << false;
}

void TestExporterOptions::fabricScope()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    QFETCH(bool, fabric);
    arguments.prepend(QStringLiteral("velmora-cli"));
    const CliParse parse = ParseCliArguments(arguments);
    if (!error.isEmpty()) {
        QVERIFY2(parse.error.contains(error), qPrintable(parse.error));
        QVERIFY(!parse.options);
        return;
    }
    QVERIFY2(parse.options, qPrintable(parse.error));
    QCOMPARE(parse.options->exporter.fabric, fabric);
}

void TestExporterOptions::listenAddresses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::newRow("IPv4") << QStringLiteral("0.0.0.0:9999") << true << QStringLiteral("0.0.0.0") << 9999;
    QTest::newRow("IPv6 in brackets") << QStringLiteral("[::1]:19137") << true << QStringLiteral("::1") << 19137;
    QTest::newRow("port only: loopback") << QStringLiteral(":8000") << true << QStringLiteral("127.0.0.1") << 8000;
    QTest::newRow("IPv6 without brackets") << QStringLiteral("::1:19137") << false << QString() << 0;
    QTest::newRow("port 0") << QStringLiteral("127.0.0.1:0") << false << QString() << 0;
    QTest::newRow("port too big") << QStringLiteral("127.0.0.1:65536") << false << QString() << 0;
    QTest::newRow("a name") << QStringLiteral("localhost:80") << false << QString() << 0;
    QTest::newRow("no port") << QStringLiteral("127.0.0.1") << false << QString() << 0;
}

void TestExporterOptions::listenAddresses()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, address);
    QFETCH(int, port);
    QHostAddress parsedAddress;
    quint16 parsedPort = 0;
    QCOMPARE(ParseListenAddress(text, parsedAddress, parsedPort), valid);
    if (valid) {
        QCOMPARE(parsedAddress, QHostAddress(address));
        QCOMPARE(int(parsedPort), port);
    }
}

// Prometheus' exporters' flags beside ours, for the same settings; both with two values is unclear.
void TestExporterOptions::prometheusSpellings_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("webConfig");
    QTest::addColumn<int>("port");
    QTest::newRow("ours") << QStringList{"serve", "--listen", ":9000", "--web-config", "a.yml"} << QString() << QStringLiteral("a.yml") << 9000;
    QTest::newRow("theirs") << QStringList{"serve", "--web.listen-address", "127.0.0.1:9001", "--web.config.file", "b.yml"}
                            << QString() << QStringLiteral("b.yml") << 9001;
    QTest::newRow("theirs with =") << QStringList{"serve", "--web.listen-address=:9002", "--web.config.file=c.yml"} << QString()
                                   << QStringLiteral("c.yml") << 9002;
    QTest::newRow("both, the same") << QStringList{"serve", "--listen", ":9003", "--web.listen-address", ":9003"} << QString()
                                    << QString() << 9003;
    QTest::newRow("both, two addresses") << QStringList{"serve", "--listen", ":9004", "--web.listen-address", ":9005"}
                                         << QStringLiteral("--listen (or --web.listen-address) is given 2 times with different values")
                                         << QString() << 0;
    QTest::newRow("both, two files") << QStringList{"serve", "--web-config", "a.yml", "--web.config.file", "b.yml"}
                                     << QStringLiteral("--web-config (or --web.config.file) is given 2 times") << QString() << 0;
    QTest::newRow("theirs, a bad address") << QStringList{"serve", "--web.listen-address", "localhost"}
                                           << QStringLiteral("--listen takes ADDRESS:PORT") << QString() << 0;
    QTest::newRow("theirs, not for metrics") << QStringList{"metrics", "--web.config.file", "a.yml"}
                                             << QStringLiteral("option --web-config does not apply to metrics") << QString() << 0;
}

void TestExporterOptions::prometheusSpellings()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    QFETCH(QString, webConfig);
    QFETCH(int, port);
    arguments.prepend(QStringLiteral("velmora-cli"));
    const CliParse parse = ParseCliArguments(arguments);
    if (!error.isEmpty()) {
        QVERIFY2(parse.error.contains(error), qPrintable(parse.error));
        return;
    }
    QVERIFY2(parse.options, qPrintable(parse.error));
    QCOMPARE(parse.options->exporter.webConfig, webConfig);
    QCOMPARE(int(parse.options->exporter.port), port);
}

QTEST_GUILESS_MAIN(TestExporterOptions)
#include "tst_exporteroptions.moc"
