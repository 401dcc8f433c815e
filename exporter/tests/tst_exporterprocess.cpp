// velmora-cli's monitoring commands as processes: stats' lines, metrics' atomic file, a taken port.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

#include <functional>

namespace {

// One local adapter whose transmitted frames grow by 1000 a second and whose link failures stay.
const QByteArray kSan = R"({"localHost": "alpha", "adapterTypes": {"1": "KV-2160"},
  "hosts": [{"name": "alpha", "adapters": [{"portWwn": "10:00:00:00:c9:00:00:01", "nodeWwn": "20:00:00:00:c9:00:00:01",
    "typeCode": 1, "statistics": {"txFrames": {"rate": 1000}, "linkFailures": 4, "invalidCrcs": "unsupported"}}]}]})";

// Listening on port 0 lets the system choose an unused port. The probe closes when the function
// returns, so the process started next can bind that number. 0 means the listen failed, and the
// caller has to check for it.
quint16 FreePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// One GET /metrics; the body, or empty when the answer is not 200.
QByteArray Scrape(quint16 port)
{
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    if (!client.waitForConnected(10000))
        return {};
    client.write("GET /metrics HTTP/1.1\r\nHost: localhost\r\n\r\n");
    QByteArray answer;
    // Reading goes on until the server closes the connection or stays silent for 10 s, because one
    // read may return just part of the answer.
    while (client.state() == QAbstractSocket::ConnectedState && client.waitForReadyRead(10000))
        answer += client.readAll();
    // The last bytes can arrive together with the close. The loop then stops on the changed state
    // while they are still buffered, so they are collected here.
    answer += client.readAll();
    const qsizetype body = answer.indexOf("\r\n\r\n");
    // The blank line ends the headers, and its four characters are skipped. A missing blank line
    // gives -1 and therefore an empty body, which SampleValue turns into -1, so pollers simply try
    // again.
    return answer.startsWith("HTTP/1.1 200 ") && body > 0 ? answer.mid(body + 4) : QByteArray();
}

// A sample's value in the text; -1 when it has none.
double SampleValue(const QByteArray& text, const QByteArray& sample)
{
    // The newline in front ties the match to the start of a line, and the space behind it to the
    // end of the name and labels. Asking for a bare name therefore does not find the same name
    // with labels.
    const qsizetype at = text.indexOf("\n" + sample + ' ');
    if (at < 0)
        return -1;
    // Skips the newline, the sample's name and the space. In "a\nb 5\n" the sample "b" is found at
    // 1, so the value starts at 1 + 1 + 1 + 1 = 4, the "5", and runs to the next newline.
    const qsizetype start = at + 1 + sample.size() + 1;
    return text.mid(start, text.indexOf('\n', start) - start).toDouble();
}

QByteArray ReadWhole(const QString& path)
{
    // Reads at most 1 MiB. A file that cannot be opened gives the same empty result as an empty
    // one.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(1 << 20) : QByteArray();
}

}  // namespace

// Each test starts the built command line program and judges it by exit status, output and files.
// Qt Test runs the slots in the order declared here, and that order matters:
// metricsReplacesItsFileWhole expects exactly two files in m_dir, so a test that leaves more files
// there has to come after it or use a directory of its own.
class TestExporterProcess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void statsPrintsALinePerInterval();
    // Qt Test calls the slot with the _data suffix first, then runs the slot of the same name once
    // for each row it added.
    void statsSaysWhyItCannotWatch_data();
    void statsSaysWhyItCannotWatch();
    void metricsReplacesItsFileWhole();
    void metricsReplacesNoDeviceFifoOrDirectory_data();
    void metricsReplacesNoDeviceFifoOrDirectory();
    void metricsCarryTheTimeoutAndAbortsWhereSysfsHasThem();
    void serveSaysWhenThePortIsTaken();
    void serveEndsOnSigtermWhileThePassHangs();
    void serveCountsAndLogsAPortThatVanishes();
    void serveRefusesAWebConfiguration_data();
    void serveRefusesAWebConfiguration();
    void serveReadsItsWebConfigurationAgainOnSighup();

private:
    QByteArray Run(const QStringList& arguments, int& exitCode, QByteArray* errors = nullptr);

    // Shared by the tests and removed with its contents when the test object is destroyed.
    QTemporaryDir m_dir;
    // Path of the SAN description that initTestCase writes and Run hands to the program.
    QString m_san;
};

void TestExporterProcess::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_san = m_dir.filePath(QStringLiteral("san.json"));
    // The file is closed, and so flushed, when this function returns, before a test starts a
    // process that reads it.
    QFile file(m_san);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kSan);
}

// Runs one command to its end against the shared SAN; callers pass only the command's own
// arguments, since the topology option is appended here. Standard error is handed over only when
// asked for. It suits commands that finish by themselves; the tests of a running serve keep their
// own QProcess.
QByteArray TestExporterProcess::Run(const QStringList& arguments, int& exitCode, QByteArray* errors)
{
    QProcess cli;
    cli.start(QStringLiteral(VELMORA_CLI_PATH), arguments + QStringList{QStringLiteral("--topology"), m_san});
    // On a timeout exitCode and errors keep what the caller put there, which is why callers start
    // with -1. The returned text is not empty, so a check for empty output fails as well.
    if (!cli.waitForFinished(60000))
        return "did not end";
    exitCode = cli.exitCode();
    if (errors)
        *errors = cli.readAllStandardError();
    return cli.readAllStandardOutput();
}

void TestExporterProcess::statsPrintsALinePerInterval()
{
    int exitCode = -1;
    const QByteArray out = Run({QStringLiteral("stats"), QStringLiteral("10:00:00:00:c9:00:00:01"), QStringLiteral("--interval"),
                                QStringLiteral("0.5"), QStringLiteral("--count"), QStringLiteral("2"), QStringLiteral("--json")},
                               exitCode);
    QCOMPARE(exitCode, 0);
    // Without the trim, the newline that ends the last line would yield an empty third entry.
    const QList<QByteArray> lines = out.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    for (const QByteArray& line : lines) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        QVERIFY2(!object.isEmpty(), line.constData());
        QCOMPARE(object.value(QStringLiteral("reset")).toBool(), false);
        // 1000 frames a second, whatever the interval took; generous bounds for a busy machine.
        const double rate = object.value(QStringLiteral("txFramesPerSecond")).toDouble();
        QVERIFY2(rate > 500 && rate < 1500, line.constData());
        // linkFailures stays at 4 in the SAN, so the change over an interval is 4 - 4 = 0. The
        // default of -1 makes a missing or non-numeric value fail instead of passing as 0.
        QCOMPARE(object.value(QStringLiteral("changes"))[QStringLiteral("linkFailures")].toInt(-1), 0);
        // A counter the adapter does not support has to appear as an explicit null. A missing key
        // would be undefined, for which isNull() is false.
        QVERIFY(object.value(QStringLiteral("changes"))[QStringLiteral("invalidCrcs")].isNull());
    }
    const QByteArray text = Run({QStringLiteral("stats"), QStringLiteral("10:00:00:00:c9:00:00:01"), QStringLiteral("--interval"),
                                 QStringLiteral("0.1"), QStringLiteral("--count"), QStringLiteral("1")},
                                exitCode);
    QCOMPARE(exitCode, 0);
    // One heading line and one line for the single interval.
    QCOMPARE(text.count('\n'), 2);
    QVERIFY(text.startsWith("TIME "));
}

void TestExporterProcess::statsSaysWhyItCannotWatch_data()
{
    QTest::addColumn<QString>("wwn");
    QTest::addColumn<QByteArray>("faults");
    QTest::addColumn<QByteArray>("said");
    // The argument is written with colons and lower-case digits, while the expected message has
    // the program's own form with dots and capitals.
    QTest::newRow("no such port") << "10:00:00:00:c9:00:00:99" << QByteArray("[]")
                                  << QByteArray("velmora-cli: no adapter with port WWN 10.00.00.00.C9.00.00.99\n");
    // This WWN does exist in the SAN, but as the adapter's node name, so the row shows that only a
    // port WWN selects an adapter.
    QTest::newRow("the adapter's node WWN") << "20:00:00:00:c9:00:00:01" << QByteArray("[]")
                                            << QByteArray("velmora-cli: no adapter with port WWN 20.00.00.00.C9.00.00.01\n");
    QTest::newRow("the adapter, its statistics failing")
        << "10:00:00:00:c9:00:00:01" << QByteArray(R"([{"op": "GetPortStatistics", "status": 254}])")
        << QByteArray("velmora-cli: the statistics of port WWN 10.00.00.00.C9.00.00.01 could not be read\n");
}

void TestExporterProcess::statsSaysWhyItCannotWatch()
{
    QFETCH(QString, wwn);
    QFETCH(QByteArray, faults);
    QFETCH(QByteArray, said);
    QJsonObject san = QJsonDocument::fromJson(kSan).object();
    // The faults join a copy of the shared SAN. The rows with "[]" add an empty list, so nothing
    // fails there except the lookup of the WWN.
    san.insert(QStringLiteral("faults"), QJsonDocument::fromJson(faults).array());
    QTemporaryDir dir;  // not m_dir, whose files a later test counts
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("san.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(san).toJson()) > 0);
    // Closed explicitly because the QFile lives until the end of the test, and the process must
    // find the whole text on disk.
    file.close();
    QProcess cli;
    cli.start(QStringLiteral(VELMORA_CLI_PATH), {QStringLiteral("stats"), wwn, QStringLiteral("--count"), QStringLiteral("1"),
                                                 QStringLiteral("--topology"), path});
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 1);
    // Nothing goes to standard output on failure, not even the heading, so a script reading it
    // gets no half table.
    QCOMPARE(cli.readAllStandardOutput(), QByteArray());
    const QByteArray errors = cli.readAllStandardError();
    QVERIFY2(errors.endsWith(said), errors.constData());
}

// node_exporter's fibrechannel collector reports fc_host's dev_loss_tmo and the FCP packet
// aborts; a capture's copy with both added shows them, the capture itself (which has neither)
// shows no such series rather than a made-up value.
void TestExporterProcess::metricsCarryTheTimeoutAndAbortsWhereSysfsHasThem()
{
    const QString capture = QStringLiteral(VELMORA_SYSFS_CAPTURES "/lpfc-fabric-4ports");
    const QString copy = m_dir.filePath(QStringLiteral("lpfc-copy"));
    // The test adds files to the tree, so it works on a copy and leaves the capture as it is for
    // the comparison below and for other users.
    QCOMPARE(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), capture, copy}), 0);
    const QString host = copy + QStringLiteral("/sys/class/fc_host/host2/");
    const auto write = [](const QString& path, const QByteArray& text) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    };
    QVERIFY(write(host + QStringLiteral("dev_loss_tmo"), "30\n"));
    // The counter is written in hexadecimal, and the metric is expected in decimal: 0x11 is 16 + 1
    // = 17. The timeout above is plain decimal and is expected unchanged as 30.
    QVERIFY(write(host + QStringLiteral("statistics/fcp_packet_aborts"), "0x11\n"));
    // Run is not used here because it would pass a topology file. The environment instead points
    // the program at the sysfs and device trees under root. A timeout or a bad status gives the
    // text "failed", which holds no metric.
    const auto metricsOf = [](const QString& root) {
        QProcess cli;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KAVO_BACKEND"), QStringLiteral("linux"));
        environment.insert(QStringLiteral("KAVO_SYSFS_ROOT"), root + QStringLiteral("/sys"));
        environment.insert(QStringLiteral("KAVO_DEV_DIR"), root + QStringLiteral("/dev"));
        cli.setProcessEnvironment(environment);
        cli.start(QStringLiteral(VELMORA_CLI_PATH), {QStringLiteral("metrics")});
        return cli.waitForFinished(60000) && cli.exitCode() == 0 ? cli.readAllStandardOutput() : QByteArray("failed");
    };
    const QByteArray added = metricsOf(copy);
    QVERIFY2(added.contains("\nvelmora_port_dev_loss_timeout_seconds{port_wwn=\"10:00:00:00:c9:ac:c0:5e\"} 30\n"), added.constData());
    QVERIFY(added.contains("\nvelmora_port_fcp_packet_aborts_total{port_wwn=\"10:00:00:00:c9:ac:c0:5e\"} 17\n"));
    const QByteArray original = metricsOf(capture);
    // This has to hold before the two absences below mean anything: the text "failed" would lack
    // those series too.
    QVERIFY(original.contains("\nvelmora_port_up{port_wwn=\"10:00:00:00:c9:ac:c0:5e\"} 1\n"));
    QVERIFY(!original.contains("velmora_port_dev_loss_timeout_seconds{"));
    QVERIFY(!original.contains("velmora_port_fcp_packet_aborts_total{"));
}

void TestExporterProcess::metricsReplacesItsFileWhole()
{
    const QString path = m_dir.filePath(QStringLiteral("velmora.prom"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // The old content is long and unlike metrics, so remains of it would show up in the checks of
    // the first and the last line below.
    old.write(QByteArray(100000, 'x'));
    old.close();
    int exitCode = -1;
    QVERIFY(Run({QStringLiteral("metrics"), QStringLiteral("--output"), path}, exitCode).isEmpty());
    QCOMPARE(exitCode, 0);
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    QVERIFY(text.startsWith("# HELP velmora_adapter_info "));
    QVERIFY(text.contains("\nvelmora_port_link_failures_total{port_wwn=\"10:00:00:00:c9:00:00:01\"} 4\n"));
    QVERIFY(text.contains("\nvelmora_exporter_refresh_failures_total 0\n"));
    // The process metrics come last.
    QVERIFY2(QRegularExpression(QStringLiteral("\nprocess_max_fds [0-9]+\n$")).match(QString::fromUtf8(text)).hasMatch(),
             text.right(200).constData());
    // Nothing left beside it.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files).size(), 2);
    QByteArray errors;
    // The directory "none" does not exist, so the output cannot be created there.
    Run({QStringLiteral("metrics"), QStringLiteral("--output"), m_dir.filePath(QStringLiteral("none/velmora.prom"))}, exitCode, &errors);
    QCOMPARE(exitCode, 1);
    QVERIFY2(errors.contains("none/velmora.prom could not be written"), errors.constData());
}

void TestExporterProcess::metricsReplacesNoDeviceFifoOrDirectory_data()
{
    // The kind does double duty: it decides what the test creates, and it is the word expected in
    // the error message.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("FIFO") << "FIFO" << false;
    QTest::newRow("directory") << "directory" << false;
    QTest::newRow("link to a FIFO") << "FIFO" << true;
    QTest::newRow("link to a directory") << "directory" << true;
}

// The names a careless --output gives: refused with a line and status 2, left as they were.
// (Devices are refused the same way; tst_platform shows it without putting one at risk.)
void TestExporterProcess::metricsReplacesNoDeviceFifoOrDirectory()
{
    QFETCH(QString, kind);
    QFETCH(bool, throughLink);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target"));
    if (kind == QLatin1String("FIFO"))
        QVERIFY(::mkfifo(QFile::encodeName(target).constData(), 0600) == 0);
    else
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("target")));
    // What is passed to --output, and the name the message must repeat. For a link the message
    // gives the link's own path but the kind of what it points to.
    QString named = target;
    if (throughLink) {
        named = dir.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(target, named));
    }
    int exitCode = -1;
    QByteArray errors;
    Run({QStringLiteral("metrics"), QStringLiteral("--output"), named}, exitCode, &errors);
    QCOMPARE(exitCode, 2);
    QVERIFY2(errors.contains(QStringLiteral("%1 is a %2; only a regular file is replaced").arg(named, kind).toUtf8()),
             errors.constData());
    const QFileInfo after(target);
    // Qt has no direct question for a FIFO here, so it is recognised as something that exists and
    // is neither a directory nor a regular file.
    QCOMPARE(kind == QLatin1String("FIFO") ? !after.isDir() && !after.isFile() && after.exists() : after.isDir(), true);
    QCOMPARE(QFileInfo(named).isSymLink(), throughLink);
    // QDir::System is needed because QDir leaves FIFOs out of a listing otherwise. The count is
    // the target, plus the link if there is one, so a leftover temporary file would fail it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size(), throughLink ? 2 : 1);
}

void TestExporterProcess::serveSaysWhenThePortIsTaken()
{
    // Stays in scope, and so keeps listening, for as long as the command runs.
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
    int exitCode = -1;
    QByteArray errors;
    Run({QStringLiteral("serve"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(taken.serverPort())}, exitCode, &errors);
    QCOMPARE(exitCode, 1);
    QVERIFY2(errors.contains(QStringLiteral("cannot listen on 127.0.0.1:%1: the port is taken").arg(taken.serverPort()).toUtf8()),
             errors.constData());
}

void TestExporterProcess::serveEndsOnSigtermWhileThePassHangs()
{
    // The statistics read hangs until the library exits: the first pass never ends.
    QByteArray hanging = kSan;
    // Puts the fault list in front of the "hosts" key. The quotes belong to the search text, so
    // "localHost" is not touched.
    hanging.replace("\"hosts\"", "\"faults\": [{\"op\": \"GetPortStatistics\", \"hang\": true}], \"hosts\"");
    const QString san = m_dir.filePath(QStringLiteral("hanging.json"));
    QFile file(san);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(hanging);
    file.close();
    quint16 port = 0;
    {
        // The inner block closes the probe before serve is started, which could not bind the port
        // otherwise.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    QProcess serve;
    // waitForReadyRead() watches only the current read channel, which is standard output by
    // default. The start message comes on standard error, so without this the loop below would not
    // wake for it.
    serve.setReadChannel(QProcess::StandardError);
    serve.start(QStringLiteral(VELMORA_CLI_PATH), {QStringLiteral("serve"), QStringLiteral("--listen"),
                                                   QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--topology"), san});
    QByteArray said;
    while (!said.contains("serving metrics at") && serve.waitForReadyRead(30000))
        said += serve.readAllStandardError();
    QVERIFY2(said.contains("serving metrics at"), said.constData());
    // Scrapes are answered meanwhile: not yet.
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(client.waitForConnected(10000));
    client.write("GET /metrics HTTP/1.1\r\n\r\n");
    QByteArray answer;
    while (client.state() == QAbstractSocket::ConnectedState && client.waitForReadyRead(10000))
        answer += client.readAll();
    QVERIFY2((answer + client.readAll()).startsWith("HTTP/1.1 503 "), answer.constData());
    // Sends SIGTERM, as terminate() does on Unix.
    serve.terminate();
    QVERIFY(serve.waitForFinished(30000));
    // A process killed by the signal itself would report CrashExit, so this together with status 0
    // shows that serve handled SIGTERM and shut down, although the read was still hanging.
    QCOMPARE(serve.exitStatus(), QProcess::NormalExit);
    QCOMPARE(serve.exitCode(), 0);
    QVERIFY(serve.readAllStandardError().contains("velmora-cli: stopped"));
}

// This host's sysfs loses a port while serve runs: the refresh after counts a failure and the
// ports gauge drops, and one warning says which port, with the journal's priority under systemd.
void TestExporterProcess::serveCountsAndLogsAPortThatVanishes()
{
    const QString copy = m_dir.filePath(QStringLiteral("vanishing"));
    QCOMPARE(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), QStringLiteral(VELMORA_SYSFS_CAPTURES "/lpfc-8g-16g"), copy}), 0);
    const QString log = m_dir.filePath(QStringLiteral("vanishing.log"));
    // The log must exist before serve starts, because its device and inode numbers go into the
    // environment below.
    QFile(log).open(QIODevice::WriteOnly);
    struct stat logStatus {};
    QCOMPARE(stat(QFile::encodeName(log).constData(), &logStatus), 0);
    const quint16 port = FreePort();
    QVERIFY(port != 0);
    QProcess serve;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KAVO_BACKEND"), QStringLiteral("linux"));
    environment.insert(QStringLiteral("KAVO_SYSFS_ROOT"), copy + QStringLiteral("/sys"));
    environment.insert(QStringLiteral("KAVO_DEV_DIR"), copy + QStringLiteral("/dev"));
    // systemd sets JOURNAL_STREAM to the device and inode of the stream it connected to the
    // journal. Giving the log file's own numbers makes standard error look like that stream, which
    // is what brings the "<4>" prefix expected at the end.
    environment.insert(QStringLiteral("JOURNAL_STREAM"), QStringLiteral("%1:%2").arg(logStatus.st_dev).arg(logStatus.st_ino));
    serve.setProcessEnvironment(environment);
    serve.setStandardErrorFile(log, QIODevice::Append);
    serve.start(QStringLiteral(VELMORA_CLI_PATH), {QStringLiteral("serve"), QStringLiteral("--listen"),
                                                   QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--interval"),
                                                   QStringLiteral("1")});
    QVERIFY(serve.waitForStarted(10000));
    // Scrapes about every 200 ms until the condition holds. After 60 s it returns the last text
    // anyway, so the caller's own comparison reports what was wrong. Until the server answers with
    // 200 the text is empty and its samples read as -1, which keeps the wait going.
    const auto scrapeUntil = [port](const std::function<bool(const QByteArray&)>& done) {
        QElapsedTimer clock;
        clock.start();
        QByteArray text = Scrape(port);
        while (!done(text) && !clock.hasExpired(60000)) {
            QTest::qWait(200);
            text = Scrape(port);
        }
        return text;
    };
    const QByteArray before = scrapeUntil([](const QByteArray& t) { return SampleValue(t, "velmora_exporter_refreshes_total") >= 1; });
    QCOMPARE(SampleValue(before, "velmora_exporter_last_refresh_ports"), 2.0);
    QCOMPARE(SampleValue(before, "velmora_exporter_refresh_failures_total"), 0.0);
    // Taken before the port is removed, so the later wait counts from here: with 1 it ends once
    // the total reaches 4. A refresh already under way at the removal may still have seen the
    // port.
    const double refreshes = SampleValue(before, "velmora_exporter_refreshes_total");

    // QFile::remove() does not remove directories, so this takes away just the host9 entry of the
    // class in the copy.
    QVERIFY(QFile::remove(copy + QStringLiteral("/sys/class/fc_host/host9")));
    // Two refreshes later, one has started after the port went.
    const QByteArray after = scrapeUntil(
        [refreshes](const QByteArray& t) { return SampleValue(t, "velmora_exporter_refreshes_total") >= refreshes + 3; });
    QCOMPARE(SampleValue(after, "velmora_exporter_last_refresh_ports"), 1.0);
    QVERIFY(SampleValue(after, "velmora_exporter_refresh_failures_total") >= 1);
    // The remaining port still has a sample, whatever its state. SampleValue's -1 for a missing
    // sample is what separates it from the vanished port in the next check.
    QVERIFY(SampleValue(after, "velmora_port_up{port_wwn=\"10:00:00:90:fa:53:4c:d0\"}") >= 0);
    QCOMPARE(SampleValue(after, "velmora_port_up{port_wwn=\"10:00:00:90:fa:53:4c:d1\"}"), -1.0);
    serve.terminate();
    QVERIFY(serve.waitForFinished(30000));
    QCOMPARE(serve.exitCode(), 0);
    // Read only after serve has ended, so the log is complete.
    const QByteArray said = ReadWhole(log);
    const QByteArray warning = "<4>velmora-cli: 1 of this host's adapter ports that the refresh before found is gone: "
                               "10:00:00:90:fa:53:4c:d1\n";
    // Exactly once: the later refreshes find the port missing too but must not repeat the warning.
    QVERIFY2(said.count(warning) == 1, said.constData());
}

namespace {

bool WriteFile(const QString& path, const QByteArray& text)
{
    // The file is closed on return, so its text is on disk before a caller sends the signal that
    // makes serve read it.
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// The status line of one scrape with these credentials.
QByteArray ScrapeAs(quint16 port, const QByteArray& credentials)
{
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    if (!client.waitForConnected(10000))
        return "not connected";
    // Basic authentication carries "user:password" in base64, so callers pass the credentials in
    // that plain form.
    client.write("GET /metrics HTTP/1.1\r\nAuthorization: Basic " + credentials.toBase64() + "\r\n\r\n");
    QByteArray answer;
    while (client.state() == QAbstractSocket::ConnectedState && client.waitForReadyRead(10000))
        answer += client.readAll();
    answer += client.readAll();
    return answer.left(answer.indexOf("\r\n"));
}

// Reads standard error until it holds `text` (at most 30 s).
bool SaysSoon(QProcess& process, QByteArray& said, const QByteArray& text)
{
    // What was read is kept in `said` across calls, so text that came along with an earlier
    // message is found at once. The 30 s apply to each wait for new output, not to the sum of
    // them.
    while (!said.contains(text) && process.waitForReadyRead(30000))
        said += process.readAllStandardError();
    return said.contains(text);
}

}  // namespace

// A configuration that would start and then fail every client ends the start with status 2.
void TestExporterProcess::serveRefusesAWebConfiguration_data()
{
    QTest::addColumn<QByteArray>("yaml");
    QTest::addColumn<QByteArray>("reason");
    // The paths are joined in at compile time from a macro. Each file can be read by itself here;
    // only the pair does not match.
    QTest::newRow("a key of another certificate")
        << QByteArray("tls_server_config:\n  cert_file: " VELMORA_EXPORTER_TEST_DATA "/server.crt\n  key_file: " VELMORA_EXPORTER_TEST_DATA "/other.key\n")
        << QByteArray("is not the key of the certificate");
    QTest::newRow("allowed names, nothing verified")
        << QByteArray("tls_server_config:\n  cert_file: " VELMORA_EXPORTER_TEST_DATA "/server.crt\n  key_file: " VELMORA_EXPORTER_TEST_DATA "/server.key\n"
                      "  client_allowed_sans: [prometheus]\n")
        << QByteArray("client_allowed_sans needs");
}

void TestExporterProcess::serveRefusesAWebConfiguration()
{
    QFETCH(QByteArray, yaml);
    QFETCH(QByteArray, reason);
    const QString config = m_dir.filePath(QStringLiteral("refused.yml"));
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(yaml);
    file.close();
    int exitCode = -1;
    QByteArray errors;
    Run({QStringLiteral("serve"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:1"), QStringLiteral("--web-config"), config},
        exitCode, &errors);
    // Status 2, not the 1 of a port that cannot be listened on: the configuration is judged as a
    // usage error, and the reason must be named.
    QCOMPARE(exitCode, 2);
    QVERIFY2(errors.contains(reason), errors.constData());
}

// SIGHUP reads the file again for the connections to come; a file that cannot be used leaves the
// previous configuration serving; serve does not end. Prometheus' flag spellings start it.
void TestExporterProcess::serveReadsItsWebConfigurationAgainOnSighup()
{
    const QByteArray hash = "$2b$04$LPdAj8X4wOtvPOvD6f9NXOMTByseYHsumc7eheOvJGPB8mEFWe5Tu";  // "s3cret"
    const QString config = m_dir.filePath(QStringLiteral("web.yml"));
    QVERIFY(WriteFile(config, "basic_auth_users:\n  alice: " + hash + "\n"));
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    QProcess serve;
    serve.setReadChannel(QProcess::StandardError);
    serve.start(QStringLiteral(VELMORA_CLI_PATH),
                {QStringLiteral("serve"), QStringLiteral("--web.listen-address"), QStringLiteral("127.0.0.1:%1").arg(port),
                 QStringLiteral("--web.config.file"), config, QStringLiteral("--topology"), m_san});
    QByteArray said;
    QVERIFY2(SaysSoon(serve, said, "serving metrics at"), said.constData());
    // The first refresh ends soon after the start.
    QTRY_COMPARE_WITH_TIMEOUT(ScrapeAs(port, "alice:s3cret"), QByteArray("HTTP/1.1 200 OK"), 30000);

    // Only the user changes and the hash stays, so the 401 for alice below can come only from the
    // new list of users.
    QVERIFY(WriteFile(config, "basic_auth_users:\n  bob: " + hash + "\n"));
    // QProcess itself offers just SIGTERM and SIGKILL, so SIGHUP is sent directly by process id.
    QVERIFY(::kill(static_cast<pid_t>(serve.processId()), SIGHUP) == 0);
    QVERIFY2(SaysSoon(serve, said, "reloaded"), said.constData());
    QVERIFY(ScrapeAs(port, "alice:s3cret").startsWith("HTTP/1.1 401 "));
    QCOMPARE(ScrapeAs(port, "bob:s3cret"), QByteArray("HTTP/1.1 200 OK"));

    // A plain password stands where a bcrypt hash is required, so this file is readable but cannot
    // be used.
    QVERIFY(WriteFile(config, "basic_auth_users:\n  bob: s3cret\n"));
    QVERIFY(::kill(static_cast<pid_t>(serve.processId()), SIGHUP) == 0);
    // "not reloaded" cannot be satisfied by the "reloaded" already in `said`, so this really waits
    // for the second answer.
    QVERIFY2(SaysSoon(serve, said, "not reloaded"), said.constData());
    QVERIFY2(said.contains("not a bcrypt hash"), said.constData());
    QCOMPARE(ScrapeAs(port, "bob:s3cret"), QByteArray("HTTP/1.1 200 OK"));
    // The default action of SIGHUP ends a process, so still running after two of them shows that
    // serve handles the signal.
    QCOMPARE(serve.state(), QProcess::Running);

    serve.terminate();
    QVERIFY(serve.waitForFinished(30000));
    QCOMPARE(serve.exitCode(), 0);
}

// The main function creates a QCoreApplication without a GUI, so the test needs no display but
// still has the event loop that the waits rely on.
QTEST_GUILESS_MAIN(TestExporterProcess)
#include "tst_exporterprocess.moc"
