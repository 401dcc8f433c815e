// velmora-cli's metrics against the real engine: Debian's promtool checks the text, and Debian's
// prometheus scrapes three `velmora-cli serve` on three simulated SANs and answers what
// velmora-cli's JSON of the same SANs says. Everything listens on loopback and is stopped at the
// end, also when a check fails (the processes belong to the test object).
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <memory>
#include <vector>

#include <sys/prctl.h>

#include <csignal>

namespace {

const QString kFabric = QStringLiteral("10:00:00:05:1e:aa:00:01");

QJsonObject Adapter(const QString& portWwn, QJsonObject extra)
{
    extra.insert(QStringLiteral("portWwn"), portWwn);
    extra.insert(QStringLiteral("nodeWwn"), QStringLiteral("2") + portWwn.mid(1));
    extra.insert(QStringLiteral("fabricWwn"), kFabric);
    extra.insert(QStringLiteral("typeCode"), 1);
    return extra;
}

QJsonObject Port(const QString& wwn, const QString& firmware, int state, int linkFailures)
{
    return Adapter(wwn, {{QStringLiteral("firmwareVersion"), firmware},
                         {QStringLiteral("portState"), state},
                         {QStringLiteral("statistics"), QJsonObject{{QStringLiteral("linkFailures"), linkFailures},
                                                                     {QStringLiteral("txFrames"), QJsonObject{{QStringLiteral("rate"), 1000}}}}}});
}

// One host of the fleet with its ports, and a peer host on the fabric that runs no exporter.
// Faults: the peer's adapter does not give its HBA attributes, and every statistics read waits.
QJsonObject FleetSan(const QString& host, const QJsonArray& ports, const QString& peerWwn)
{
    const QJsonObject peer{{QStringLiteral("name"), host + QStringLiteral("-peer")},
                           {QStringLiteral("adapters"), QJsonArray{Adapter(peerWwn, {})}}};
    const QJsonArray faults{QJsonObject{{QStringLiteral("op"), QStringLiteral("GetHBAAttributes")},
                                        {QStringLiteral("wwn"), peerWwn},
                                        {QStringLiteral("status"), 2}},
                            QJsonObject{{QStringLiteral("op"), QStringLiteral("GetPortStatistics")}, {QStringLiteral("delayMs"), 20}}};
    return {{QStringLiteral("localHost"), host},
            {QStringLiteral("adapterTypes"), QJsonObject{{QStringLiteral("1"), QStringLiteral("KV-2160")}}},
            {QStringLiteral("hosts"), QJsonArray{QJsonObject{{QStringLiteral("name"), host}, {QStringLiteral("adapters"), ports}}, peer}},
            {QStringLiteral("faults"), faults}};
}

// A server this test starts ends with it, even when the test itself is killed (a time-out).
void EndWithTheTest(QProcess& process)
{
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

}  // namespace

class TestPrometheus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void promtoolAcceptsTheMetrics();
    void prometheusAnswersAsTheJsonSays();

private:
    QString WriteSan(const QString& host, const QJsonArray& ports, const QString& peerWwn);
    QJsonObject TreeJson(const QString& topology);
    bool StartExporter(const QString& topology, quint16 port, const QStringList& options = {});
    bool StartPrometheus(const QList<quint16>& targets);
    QJsonArray Query(const QString& promql);
    QJsonArray QueryWhenComplete(const QString& promql, int series);

    QTemporaryDir m_dir;
    QString m_prometheus, m_promtool;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    quint16 m_prometheusPort = 0;
    QNetworkAccessManager m_network;
    QStringList m_sans;
};

void TestPrometheus::initTestCase()
{
    m_prometheus = QStandardPaths::findExecutable(QStringLiteral("prometheus"));
    m_promtool = QStandardPaths::findExecutable(QStringLiteral("promtool"));
    if (m_prometheus.isEmpty() || m_promtool.isEmpty())
        QSKIP("Debian's prometheus is not installed (scripts/install-deps.sh installs it)");
    QVERIFY(m_dir.isValid());
    m_sans = {WriteSan(QStringLiteral("fleet-a"), {Port(QStringLiteral("10:00:00:00:c9:00:0a:01"), QStringLiteral("2.10"), 2, 0),
                                                   Port(QStringLiteral("10:00:00:00:c9:00:0a:02"), QStringLiteral("2.10"), 6, 17)},
                       QStringLiteral("10:00:00:00:c9:00:0a:99")),
              WriteSan(QStringLiteral("fleet-b"), {Port(QStringLiteral("10:00:00:00:c9:00:0b:01"), QStringLiteral("2.10"), 2, 3),
                                                   Port(QStringLiteral("10:00:00:00:c9:00:0b:02"), QStringLiteral("2.12"), 2, 0)},
                       QStringLiteral("10:00:00:00:c9:00:0b:99")),
              WriteSan(QStringLiteral("fleet-c"), {Port(QStringLiteral("10:00:00:00:c9:00:0c:01"), QStringLiteral("2.12"), 3, 5)},
                       QStringLiteral("10:00:00:00:c9:00:0c:99"))};
}

// The processes go first: their destructors kill what still runs.
void TestPrometheus::cleanupTestCase()
{
    for (auto& process : m_processes) {
        process->terminate();
        process->waitForFinished(10000);
    }
    m_processes.clear();
}

QString TestPrometheus::WriteSan(const QString& host, const QJsonArray& ports, const QString& peerWwn)
{
    const QString path = m_dir.filePath(host + QStringLiteral(".json"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(FleetSan(host, ports, peerWwn)).toJson());
    return path;
}

QJsonObject TestPrometheus::TreeJson(const QString& topology)
{
    QProcess cli;
    cli.start(QStringLiteral(VELMORA_CLI_PATH), {QStringLiteral("tree"), QStringLiteral("--json"), QStringLiteral("--topology"), topology});
    if (!cli.waitForFinished(60000) || cli.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(cli.readAllStandardOutput()).object();
}

bool TestPrometheus::StartExporter(const QString& topology, quint16 port, const QStringList& options)
{
    auto process = std::make_unique<QProcess>();
    EndWithTheTest(*process);
    process->setReadChannel(QProcess::StandardError);
    process->start(QStringLiteral(VELMORA_CLI_PATH),
                   QStringList{QStringLiteral("serve"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port),
                               QStringLiteral("--interval"), QStringLiteral("1"), QStringLiteral("--topology"), topology}
                       + options);
    QByteArray said;
    while (!said.contains("serving metrics at") && process->waitForReadyRead(30000))
        said += process->readAllStandardError();
    const bool started = said.contains("serving metrics at http://127.0.0.1:" + QByteArray::number(port) + "/metrics");
    m_processes.push_back(std::move(process));
    return started;
}

bool TestPrometheus::StartPrometheus(const QList<quint16>& targets)
{
    QStringList addresses;
    for (const quint16 port : targets)
        addresses.append(QStringLiteral("'127.0.0.1:%1'").arg(port));
    const QString config = m_dir.filePath(QStringLiteral("prometheus.yml"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QStringLiteral("global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n"
                              "scrape_configs:\n  - job_name: velmora\n    static_configs:\n      - targets: [%1]\n")
                   .arg(addresses.join(QStringLiteral(", ")))
                   .toUtf8());
    file.close();
    m_prometheusPort = FreePort();
    auto process = std::make_unique<QProcess>();
    EndWithTheTest(*process);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(m_prometheus, {QStringLiteral("--config.file=") + config,
                                  QStringLiteral("--storage.tsdb.path=") + m_dir.filePath(QStringLiteral("data")),
                                  QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(m_prometheusPort),
                                  QStringLiteral("--log.level=warn")});
    const bool started = process->waitForStarted(10000);
    m_processes.push_back(std::move(process));
    return started;
}

QJsonArray TestPrometheus::Query(const QString& promql)
{
    QUrl url(QStringLiteral("http://127.0.0.1:%1/api/v1/query").arg(m_prometheusPort));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("query"), promql);
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setTransferTimeout(5000);
    std::unique_ptr<QNetworkReply> reply(m_network.get(request));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    if (!finished.wait(10000) || reply->error() != QNetworkReply::NoError)
        return {};
    return QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("data")).toObject().value(QStringLiteral("result")).toArray();
}

// Asks again until the answer has `series` series: the scrapes take a few seconds to come in.
// Gives up after 60 s, well within the test's own time limit.
QJsonArray TestPrometheus::QueryWhenComplete(const QString& promql, int series)
{
    QElapsedTimer clock;
    clock.start();
    QJsonArray result;
    while (!clock.hasExpired(60000)) {
        result = Query(promql);
        if (result.size() == series)
            return result;
        QTest::qWait(500);
    }
    return result;
}

void TestPrometheus::promtoolAcceptsTheMetrics()
{
    const QStringList scopes{QStringLiteral("--local-only"), QStringLiteral("--fabric")};
    for (const QString& san : m_sans) {
        for (const QString& scope : scopes) {
            QProcess metrics;
            metrics.start(QStringLiteral(VELMORA_CLI_PATH), {QStringLiteral("metrics"), scope, QStringLiteral("--topology"), san});
            QVERIFY(metrics.waitForFinished(60000));
            QCOMPARE(metrics.exitCode(), 0);
            const QByteArray text = metrics.readAllStandardOutput();
            QVERIFY(text.contains("velmora_port_link_failures_total{"));
            QCOMPARE(text.contains("velmora_fabric_adapter_info{"), scope == QLatin1String("--fabric"));
            QProcess promtool;
            promtool.start(m_promtool, {QStringLiteral("check"), QStringLiteral("metrics")});
            promtool.write(text);
            promtool.closeWriteChannel();
            QVERIFY(promtool.waitForFinished(60000));
            const QByteArray said = promtool.readAllStandardOutput() + promtool.readAllStandardError();
            QVERIFY2(promtool.exitCode() == 0 && said.trimmed().isEmpty(), said.constData());
        }
    }
}

void TestPrometheus::prometheusAnswersAsTheJsonSays()
{
    QList<quint16> ports;
    // One host per fabric reports the fabric's other hosts; here the first.
    for (const QString& san : m_sans) {
        ports.append(FreePort());
        const QStringList options = ports.size() == 1 ? QStringList{QStringLiteral("--fabric")} : QStringList{};
        QVERIFY2(StartExporter(san, ports.last(), options), qPrintable(san));
    }
    QVERIFY(StartPrometheus(ports));
    QCOMPARE(QueryWhenComplete(QStringLiteral("up == 1"), 3).size(), 3);

    // Every local port's link failures, as the JSON of the same SAN has them; the other hosts'
    // adapters have identity only. Firmware versions counted over the fleet's local adapters.
    QMap<QString, double> linkFailures;
    QMap<QString, int> firmware;
    QSet<QString> hostsWithAPortDown;
    for (int i = 0; i < m_sans.size(); ++i) {
        const QJsonObject tree = TreeJson(m_sans[i]).value(QStringLiteral("tree")).toObject();
        QVERIFY(!tree.isEmpty());
        const QString localHost = QStringLiteral("fleet-%1").arg(QLatin1Char('a' + i));
        for (const QJsonValue host : tree.value(QStringLiteral("children")).toArray()) {
            if (host[QStringLiteral("name")].toString() != localHost)
                continue;
            for (const QJsonValue adapter : host[QStringLiteral("children")].toArray()) {
                const QString wwn = adapter[QStringLiteral("port")][QStringLiteral("portWwn")].toString();
                linkFailures[wwn] = adapter[QStringLiteral("statistics")][QStringLiteral("linkFailures")].toDouble();
                ++firmware[adapter[QStringLiteral("hba")][QStringLiteral("firmwareVersion")].toString()];
                if (adapter[QStringLiteral("port")][QStringLiteral("state")][QStringLiteral("name")].toString() != QLatin1String("online"))
                    hostsWithAPortDown.insert(localHost);
            }
        }
    }
    QCOMPARE(linkFailures.size(), 5);

    const QJsonArray failures = QueryWhenComplete(QStringLiteral("velmora_port_link_failures_total"), 5);
    QMap<QString, double> scraped;
    for (const QJsonValue series : failures)
        scraped[series[QStringLiteral("metric")][QStringLiteral("port_wwn")].toString()] =
            series[QStringLiteral("value")][1].toString().toDouble();
    QCOMPARE(scraped, linkFailures);

    QMap<QString, int> counted;
    for (const QJsonValue series : QueryWhenComplete(QStringLiteral("count by (firmware_version) (velmora_adapter_info)"), firmware.size()))
        counted[series[QStringLiteral("metric")][QStringLiteral("firmware_version")].toString()] =
            series[QStringLiteral("value")][1].toString().toInt();
    QCOMPARE(counted, firmware);

    // The fleet question: which hosts have a port down.
    QSet<QString> answered;
    const QString portDown = QStringLiteral("count by (host) ((velmora_port_up == 0) * on (instance, port_wwn) group_left (host) velmora_port_info)");
    for (const QJsonValue series : QueryWhenComplete(portDown, static_cast<int>(hostsWithAPortDown.size())))
        answered.insert(series[QStringLiteral("metric")][QStringLiteral("host")].toString());
    QCOMPARE(answered, hostsWithAPortDown);
    QCOMPARE(answered, (QSet<QString>{QStringLiteral("fleet-a"), QStringLiteral("fleet-c")}));

    // Only the exporter with --fabric reports its fabric's other host, whose identity could not be read.
    const QJsonArray fabricAdapters = QueryWhenComplete(QStringLiteral("velmora_fabric_adapter_info"), 1);
    QCOMPARE(fabricAdapters.size(), 1);
    QCOMPARE(fabricAdapters[0][QStringLiteral("metric")][QStringLiteral("instance")].toString(),
             QStringLiteral("127.0.0.1:%1").arg(ports.first()));
    QCOMPARE(QueryWhenComplete(QStringLiteral("velmora_build_info"), 3).size(), 3);

    // SIGTERM ends each exporter cleanly.
    for (std::size_t i = 0; i < 3; ++i) {
        QProcess& exporter = *m_processes[i];
        exporter.terminate();
        QVERIFY(exporter.waitForFinished(30000));
        QCOMPARE(exporter.exitStatus(), QProcess::NormalExit);
        QCOMPARE(exporter.exitCode(), 0);
    }
}

QTEST_GUILESS_MAIN(TestPrometheus)
#include "tst_prometheus.moc"
