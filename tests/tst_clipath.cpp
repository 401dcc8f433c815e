// velmora-cli path, run as a process: the two changes a path allows, each refusal with its reason
// and exit status, on a simulated SAN and on a synthetic sysfs tree whose port_state it writes.
#include "sanfixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace san;

namespace {

// Limit for one whole run, 60 s. waitForFinished gives false past it, and RunCli then returns a
// default Run whose exit code -1 equals no status the tests expect.
constexpr int kRunMs = 60000;
const QString kAdapter = QStringLiteral("10:00:00:00:c9:00:00:01");
const QString kRemote = QStringLiteral("10:00:00:00:c9:00:00:03");
const QString kTarget = QStringLiteral("50:0a:09:81:00:00:00:01");

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the program to its end and blocks meanwhile. QProcess reads both streams into its own
// buffers while it waits, so the child can't stall on a full pipe. The environment passed replaces
// the child's whole environment, so a caller starts from systemEnvironment() and adds to it.
Run RunCli(const QStringList& arguments, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess cli;
    cli.setProcessEnvironment(environment);
    cli.start(QStringLiteral(VELMORA_CLI_PATH), arguments);
    if (!cli.waitForFinished(kRunMs))
        return {};
    return {cli.exitCode(), QString::fromUtf8(cli.readAllStandardOutput()), QString::fromUtf8(cli.readAllStandardError())};
}

// alpha's adapter sees the target through a path in `state`; beta is another host, which this
// library does not manage.
QJsonObject San(const QString& state, const QJsonArray& faults)
{
    // The mapping points at the target by its port WWN, and the "targets" list below must hold the
    // same WWN and LUN 0. Only `state` and `faults` vary between rows.
    const QJsonObject mapping{{QStringLiteral("target"), kTarget}, {QStringLiteral("luns"), QJsonArray{0}},
                              {QStringLiteral("pathState"), state}};
    QJsonObject topology = Topology(QStringLiteral("alpha"),
                                    {Host(QStringLiteral("alpha"), {Adapter(kAdapter, QJsonValue::Null,
                                                                            {{QStringLiteral("mappings"), QJsonArray{mapping}}})}),
                                     Host(QStringLiteral("beta"), {Adapter(kRemote, QJsonValue::Null)}, {{QStringLiteral("managed"), false}})});
    topology.insert(QStringLiteral("targets"),
                    QJsonArray{QJsonObject{{QStringLiteral("portWwn"), kTarget},
                                           {QStringLiteral("nodeWwn"), QStringLiteral("50:0a:09:80:00:00:00:01")},
                                           {QStringLiteral("luns"), QJsonArray{QJsonObject{{QStringLiteral("lun"), 0},
                                                                                             {QStringLiteral("blocks"), 8}}}}}});
    topology.insert(QStringLiteral("faults"), faults);
    return topology;
}

// A list with one fault: the operation that sets a path's state answers with `status`. Discovery
// is not named in it, so the run still finds the adapter and target before the change is refused.
QJsonArray Fault(int status)
{
    return {QJsonObject{{QStringLiteral("op"), QStringLiteral("SetTargetPathState")}, {QStringLiteral("status"), status}}};
}

// `to` must not exist yet: cp then makes it the copy itself, whereas into an existing directory it
// would put the tree one level deeper and the paths built from `to` would miss. A cp that can't
// start gives a negative result, which also counts as failure.
bool CopyTree(const QString& from, const QString& to)
{
    // cp keeps the class links as links, as the kernel makes them.
    return QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), from, to}) == 0;
}

}  // namespace

class TestCliPath : public QObject
{
    Q_OBJECT

private slots:
    // When this check fails, Qt Test runs none of the test functions, so they may rely on the
    // directory being there.
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void simulatedPaths_data();
    void simulatedPaths();
    void sysfsPathWrittenAndShown();

private:
    QTemporaryDir m_dir;
    // Incremented before use, so the rows write san1.json, san2.json and so on, and no row reads
    // another's topology.
    int m_files = 0;
};

// Exit code 0 covers a change made and a path already in the wanted state, 1 a refusal, 2 a wrong
// argument. The values of each row must follow the order and types of the columns, as QFETCH takes
// them by name and type.
void TestCliPath::simulatedPaths_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("adapter");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<QJsonArray>("faults");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");  // on stdout when the exit code is 0, else on stderr
    const QString a = kAdapter, t = kTarget;
    // WWNs go in with colons and in lower case and come out with dots and in upper case. This row
    // spells out the whole end of the line; the next two give only its tail, as the text is
    // compared with endsWith.
    QTest::newRow("online to marginal") << "online" << a << t << "marginal" << QJsonArray() << 0
                                        << "50.0A.09.81.00.00.00.01 through 10.00.00.00.C9.00.00.01: Marginal (was Online)\n";
    QTest::newRow("marginal to online") << "marginal" << a << t << "online" << QJsonArray() << 0 << ": Online (was Marginal)\n";
    QTest::newRow("already marginal") << "marginal" << a << t << "marginal" << QJsonArray() << 0 << ": already Marginal\n";
    QTest::newRow("blocked") << "blocked" << a << t << "online" << QJsonArray() << 1
                             << "the path is Blocked: the kernel makes a path Online only from Marginal";
    QTest::newRow("not present") << "not-present" << a << t << "marginal" << QJsonArray() << 1
                                 << "the path is Not Present: the kernel makes a path Marginal only from Online";
    QTest::newRow("unknown adapter") << "online" << "10:00:00:00:c9:00:00:99" << t << "marginal" << QJsonArray() << 1
                                     << "no adapter port with port WWN 10.00.00.00.C9.00.00.99";
    // This WWN is in the topology, but under beta, whose "managed" is false, so the reason differs
    // from the one for an unknown port.
    QTest::newRow("another host's adapter") << "online" << kRemote << t << "marginal" << QJsonArray() << 1
                                            << "is another host's adapter";
    QTest::newRow("unknown target") << "online" << a << "50:0a:09:81:00:00:00:77" << "marginal" << QJsonArray() << 1
                                    << "sees no target with port WWN 50.0A.09.81.00.00.00.77";
    // Online to Marginal is a change the rules allow, so this refusal and the next come from the
    // faulted operation itself. The two statuses must lead to two different reasons.
    QTest::newRow("kernel refuses") << "online" << a << t << "marginal" << Fault(KAVO_ERR_NOT_SUPPORTED) << 1
                                    << "the kernel refused to set the path Marginal";
    QTest::newRow("no rights") << "online" << a << t << "marginal" << Fault(KAVO_ERR_AUTHENTICATION) << 1
                               << "setting a path's state needs root";
    QTest::newRow("not a state") << "online" << a << t << "offline" << QJsonArray() << 2
                                 << "--state takes marginal or online, not \"offline\"";
}

void TestCliPath::simulatedPaths()
{
    QFETCH(QString, initial);
    QFETCH(QString, adapter);
    QFETCH(QString, target);
    QFETCH(QString, wanted);
    QFETCH(QJsonArray, faults);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    const QString topology = m_dir.filePath(QStringLiteral("san%1.json").arg(++m_files));
    QFile file(topology);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(San(initial, faults)).toJson());
    // Closing writes out what QFile still buffers; the program opens the file only after that.
    file.close();
    const Run run = RunCli({QStringLiteral("path"), adapter, target, QStringLiteral("--state"), wanted,
                            QStringLiteral("--topology"), topology});
    QCOMPARE(run.exitCode, exitCode);
    // The report must end with the expected text, while stderr needs only to contain the reason,
    // since other lines may stand around it.
    if (exitCode == 0)
        QVERIFY2(run.out.endsWith(said), qPrintable(run.out));
    else
        QVERIFY2(run.err.contains(said), qPrintable(run.err));
}

// The Online path of the synthetic tree set Marginal: "Marginal" written to its port_state, and
// show of the target then gives it so; the Blocked path is refused and its file left alone.
void TestCliPath::sysfsPathWrittenAndShown()
{
    const QString tree = m_dir.filePath(QStringLiteral("tree"));
    // The test works on a copy because the program writes to port_state, and the source tree's
    // data must stay as it is for the next run.
    QVERIFY(CopyTree(QStringLiteral(VELMORA_SOURCE_DIR "/tests/data/sysfs-synthetic/fpin-marginal"), tree));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KAVO_BACKEND"), QStringLiteral("linux"));
    environment.insert(QStringLiteral("KAVO_SYSFS_ROOT"), tree + QStringLiteral("/sys"));
    environment.insert(QStringLiteral("KAVO_DEV_DIR"), tree + QStringLiteral("/dev"));
    const QString port = QStringLiteral("21:00:00:24:ff:3d:d4:e2"), target = QStringLiteral("50:06:01:60:3e:e0:a1:c3");
    const Run set = RunCli({QStringLiteral("path"), port, target, QStringLiteral("--state"), QStringLiteral("marginal")}, environment);
    QCOMPARE(set.exitCode, 0);
    QVERIFY2(set.out.endsWith(QStringLiteral(": Marginal (was Online)\n")), qPrintable(set.out));
    QFile state(tree + QStringLiteral("/sys/class/fc_remote_ports/rport-3:0-1/port_state"));
    QVERIFY(state.open(QIODevice::ReadOnly));
    QVERIFY(state.readAll().startsWith("Marginal"));
    // A second process knows nothing of the first one's change, so the state it shows has to come
    // from the tree's files.
    const Run shown = RunCli({QStringLiteral("show"), target, QStringLiteral("--json")}, environment);
    QCOMPARE(shown.exitCode, 0);
    const QJsonObject path = QJsonDocument::fromJson(shown.out.toUtf8()).object().value(QStringLiteral("paths")).toArray()[0].toObject();
    QCOMPARE(path.value(QStringLiteral("state")).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("marginal"));

    const QString blocked = tree + QStringLiteral("/sys/class/fc_remote_ports/rport-5:0-0/port_state");
    const Run refused = RunCli({QStringLiteral("path"), QStringLiteral("10:00:00:90:fa:1b:2c:3d"), QStringLiteral("50:06:01:60:3e:e0:a1:b2"),
                                QStringLiteral("--state"), QStringLiteral("online")},
                               environment);
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("the path is Blocked")), qPrintable(refused.err));
    QFile left(blocked);
    QVERIFY(left.open(QIODevice::ReadOnly));
    // Compared byte for byte with the newline: even the same word written back without it would be
    // noticed.
    QCOMPARE(left.readAll(), QByteArray("Blocked\n"));
}

QTEST_GUILESS_MAIN(TestCliPath)
#include "tst_clipath.moc"
