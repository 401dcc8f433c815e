// velmora-cli events and serve's event metrics as processes, on a simulated SAN whose topology
// posts events shortly after the start.
#include "expositiontext.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

namespace {

const QByteArray kSan = R"({"localHost": "alpha", "adapterTypes": {"1": "KV-2160"},
  "hosts": [{"name": "alpha", "adapters": [
     {"portWwn": "10:00:00:00:c9:00:00:01", "nodeWwn": "20:00:00:00:c9:00:00:01", "typeCode": 1},
     {"portWwn": "10:00:00:00:c9:00:00:02", "nodeWwn": "20:00:00:00:c9:00:00:02", "typeCode": 1}]}],
  "events": [
     {"afterMs": 300, "adapter": "10:00:00:00:c9:00:00:01", "event": "link_down"},
     {"afterMs": 600, "adapter": "10:00:00:00:c9:00:00:01", "event": "link_up"},
     {"afterMs": 700, "adapter": "10:00:00:00:c9:00:00:02", "event": "fpin", "fpin": "delivery"},
     {"afterMs": 800, "host": 5, "event": "rscn", "data": 66048},
     {"afterMs": 900, "adapter": "10:00:00:00:c9:00:00:02", "event": "flap", "periodMs": 100, "count": 3}]})";

QByteArray Scrape(quint16 port)
{
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    if (!client.waitForConnected(10000))
        return {};
    client.write("GET /metrics HTTP/1.1\r\n\r\n");
    QByteArray answer;
    while (client.state() == QAbstractSocket::ConnectedState && client.waitForReadyRead(10000))
        answer += client.readAll();
    return answer + client.readAll();
}

}  // namespace

class TestEventsProcess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void eventsPrintsAJsonLinePerEventUntilStopped_data();
    void eventsPrintsAJsonLinePerEventUntilStopped();
    void serveCountsTheEvents();

private:
    QTemporaryDir m_dir;
    QString m_san;
};

void TestEventsProcess::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_san = m_dir.filePath(QStringLiteral("san.json"));
    QFile file(m_san);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kSan);
}

void TestEventsProcess::eventsPrintsAJsonLinePerEventUntilStopped_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
}

void TestEventsProcess::eventsPrintsAJsonLinePerEventUntilStopped()
{
    QFETCH(int, signal);
    QProcess cli;
    cli.start(QStringLiteral(VELMORA_CLI_PATH), {QStringLiteral("events"), QStringLiteral("--json"), QStringLiteral("--topology"), m_san});
    QByteArray out;
    // Ten events: each line comes as its event does, not at the end.
    while (out.count('\n') < 10 && cli.waitForReadyRead(20000))
        out += cli.readAllStandardOutput();
    QCOMPARE(cli.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(cli.processId()), signal);
    QVERIFY(cli.waitForFinished(20000));
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.exitCode(), 0);
    out += cli.readAllStandardOutput();
    const QList<QByteArray> lines = out.trimmed().split('\n');
    QCOMPARE(lines.size(), 10);
    QStringList events;
    for (const QByteArray& line : lines) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        QVERIFY2(!object.isEmpty(), line.constData());
        QVERIFY2(object.value("time").toString().endsWith(QLatin1Char('Z')), line.constData());
        events << object.value("event").toString();
    }
    QCOMPARE(events, (QStringList{"link_down", "link_up", "fpin", "rscn", "link_down", "link_up", "link_down", "link_up",
                                  "link_down", "link_up"}));
    const QJsonObject first = QJsonDocument::fromJson(lines[0]).object();
    QCOMPARE(first.value("portWwn").toString(), QStringLiteral("10:00:00:00:c9:00:00:01"));
    QCOMPARE(first.value("host").toInt(), 0);
    QCOMPARE(first.value("code").toInt(), 3);  // FCH_EVT_LINKDOWN
    QCOMPARE(QJsonDocument::fromJson(lines[2]).object().value("fpin").toString(), QStringLiteral("delivery"));
    const QJsonObject unknown = QJsonDocument::fromJson(lines[3]).object();
    QVERIFY(unknown.value("portWwn").isNull());
    QCOMPARE(unknown.value("host").toInt(), 5);
    QCOMPARE(unknown.value("data").toInt(), 66048);
}

void TestEventsProcess::serveCountsTheEvents()
{
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    QProcess serve;
    serve.start(QStringLiteral(VELMORA_CLI_PATH), {QStringLiteral("serve"), QStringLiteral("--listen"),
                                                   QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--topology"), m_san});
    QVERIFY(serve.waitForStarted());
    // Between passes (one a minute) the counts come as the events do.
    const QByteArray flapping = "velmora_fc_events_total{port_wwn=\"10:00:00:00:c9:00:00:02\",host_number=\"1\",event=\"link_down\"}";
    QMap<QByteArray, QByteArray> samples;
    QVERIFY(QTest::qWaitFor([&] {
        samples = ExpositionSamples(Scrape(port));
        return samples.value(flapping) == "3";
    }, 30000));
    QCOMPARE(samples.value("velmora_fc_events_total{port_wwn=\"10:00:00:00:c9:00:00:01\",host_number=\"0\",event=\"link_down\"}"), QByteArray("1"));
    QCOMPARE(samples.value("velmora_fc_events_total{port_wwn=\"10:00:00:00:c9:00:00:02\",host_number=\"1\",event=\"fpin_delivery\"}"), QByteArray("1"));
    QCOMPARE(samples.value("velmora_fc_events_total{port_wwn=\"\",host_number=\"5\",event=\"rscn\"}"), QByteArray("1"));
    QVERIFY(samples.value("velmora_fc_event_last_timestamp_seconds{port_wwn=\"10:00:00:00:c9:00:00:02\",host_number=\"1\",event=\"link_down\"}").toLongLong() > 1700000000);
    QCOMPARE(samples.value("velmora_fc_event_source_up"), QByteArray("1"));
    QCOMPARE(samples.value("velmora_fc_events_dropped_total{reason=\"malformed\"}"), QByteArray("0"));
    // The SAN's own metrics are still there.
    const QList<QByteArray> names = samples.keys();
    QVERIFY(std::any_of(names.begin(), names.end(), [](const QByteArray& name) { return name.startsWith("velmora_port_up{"); }));
    serve.terminate();
    QVERIFY(serve.waitForFinished(30000));
    QCOMPARE(serve.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestEventsProcess)
#include "tst_eventsprocess.moc"
