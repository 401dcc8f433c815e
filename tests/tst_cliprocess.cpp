// The real velmora-cli as a process against simulated SANs: how it ends on signals and at its time
// limit while the library hangs, what its text output makes of hostile names, which adapter show
// finds, and capacities past 64 bits.
#include "sanfixture.h"
#include "testutil.h"
#include "tst_linux_sysfstree.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

using namespace san;

namespace {

constexpr int kPromptMs = 10000;  // generous: an end on a signal takes milliseconds
// Also the limit of Start's wait for the "showing" line and of the waits for output to arrive.
constexpr int kRunMs = 60000;     // a pass over a small SAN, on a loaded machine
const QString kAdapter1 = QStringLiteral("10:00:00:00:c9:00:00:01");
const QString kAdapter2 = QStringLiteral("10:00:00:00:c9:00:00:02");
const QString kTarget = QStringLiteral("50:0a:09:81:00:00:00:01");

// `extra` is taken by value, so the insert changes a copy. The operation is inserted last and
// replaces any "op" already in it.
QJsonObject Fault(const QString& op, QJsonObject extra)
{
    extra.insert(QStringLiteral("op"), op);
    return extra;
}

QJsonObject Hang(const QString& op)
{
    return Fault(op, {{QStringLiteral("hang"), true}});
}

// One local adapter reaching one target with one LUN; faults as given.
QJsonObject SmallSan(const QJsonArray& faults)
{
    // The host's name equals the topology's first argument, as in the other topologies here, which
    // is what makes it the local host. Callers that need other targets or hosts insert those keys
    // again, which replaces the values set here.
    QJsonObject san = Topology(
        QStringLiteral("local"),
        {Host(QStringLiteral("local"),
              {Adapter(kAdapter1, QJsonValue::Null,
                       {{QStringLiteral("mappings"),
                         QJsonArray{QJsonObject{{QStringLiteral("target"), kTarget}, {QStringLiteral("luns"), QJsonArray{0}}}}}})})},
        {{QStringLiteral("faults"), faults}});
    san.insert(QStringLiteral("targets"),
               QJsonArray{QJsonObject{{QStringLiteral("portWwn"), kTarget},
                                      {QStringLiteral("nodeWwn"), QStringLiteral("50:0a:09:80:00:00:00:01")},
                                      {QStringLiteral("luns"), QJsonArray{QJsonObject{{QStringLiteral("lun"), 0},
                                                                                      {QStringLiteral("blocks"), 2048}}}}}});
    return san;
}

// The discovery pass reads the port statistics once; the next read, show's, hangs on the main thread.
QJsonArray HangInShowsOwnReads()
{
    // The order matters: the rule with count 1 uses up the pass's read, and the hang is left for
    // the one after it. With the two swapped, the pass itself would hang and show would never get
    // to its own read.
    return {Fault(QStringLiteral("GetPortStatistics"), {{QStringLiteral("count"), 1}}),
            Hang(QStringLiteral("GetPortStatistics"))};
}

bool HasRawControl(const QString& text)
{
    // Newline is exempt because it ends the report's own lines. Other_Control covers ESC, CR,
    // U+0085 and U+009B, Other_Format covers U+202E, and the two separator categories cover U+2028
    // and U+2029, which some programs display as line breaks.
    return std::any_of(text.cbegin(), text.cend(), [](QChar ch) {
        return ch != QLatin1Char('\n')
               && (ch.category() == QChar::Other_Control || ch.category() == QChar::Other_Format
                   || ch.category() == QChar::Separator_Line || ch.category() == QChar::Separator_Paragraph);
    });
}

// SmallSan with a second local adapter whose port attributes cannot be read.
QJsonObject SanWithAnUnreadPort()
{
    QJsonObject san = SmallSan({Fault(QStringLiteral("GetPortAttributes"),
                                      {{QStringLiteral("wwn"), kAdapter2}, {QStringLiteral("status"), 254}})});
    // QJson values are copies: taking hosts[0] or its adapters out does not give access to the
    // original. Each level changed must be put back into the one above, from adapters to host to
    // hosts to san, or the change is lost.
    QJsonArray hosts = san.value(QStringLiteral("hosts")).toArray();
    QJsonObject local = hosts[0].toObject();
    QJsonArray adapters = local.value(QStringLiteral("adapters")).toArray();
    QJsonObject first = adapters[0].toObject();
    first.insert(QStringLiteral("model"), QStringLiteral("KV-2160"));
    // The two spaces inside the value are deliberate input: list parts its columns by two or more
    // spaces and is expected to print this as "2.10A7 (sli-3)".
    first.insert(QStringLiteral("firmwareVersion"), QStringLiteral("2.10A7  (sli-3)"));
    // The list test expects this adapter's speed as "16G", so 32 is a code here and not a number
    // of gigabits.
    first.insert(QStringLiteral("speed"), 32);
    adapters[0] = first;
    adapters.append(Adapter(kAdapter2, QJsonValue::Null,
                            {{QStringLiteral("serialNumber"), QStringLiteral("KV-SERIAL-2")}, {QStringLiteral("model"), QStringLiteral("KV-2160")}}));
    local.insert(QStringLiteral("adapters"), adapters);
    hosts[0] = local;
    san.insert(QStringLiteral("hosts"), hosts);
    return san;
}

// A pseudo-terminal for a child's stderr, passing bytes as they are written (no \n to \r\n).
struct Terminal
{
    // Both descriptors stay -1 until they are opened, so IsOpen can tell a constructor that gave
    // up half way.
    int master = -1;
    int child = -1;

    Terminal()
    {
        // O_NOCTTY here and on the child's side keeps the pair from becoming the test's
        // controlling terminal.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        // The child's side can be opened only after grantpt and unlockpt, so the order of these
        // calls is fixed.
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return;
        child = ::open(ptsname(master), O_RDWR | O_NOCTTY);
        termios settings{};
        if (child >= 0 && tcgetattr(child, &settings) == 0) {
            // With OPOST on, the terminal would turn each \n into \r\n, and the patterns that
            // expect a bare \n after the progress line would not match.
            settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
            tcsetattr(child, TCSANOW, &settings);
        }
        ::fcntl(master, F_SETFL, O_NONBLOCK);
    }
    ~Terminal()
    {
        ::close(child);
        ::close(master);
    }
    // The destructor closes both descriptors; a copy would close them a second time, perhaps after
    // the numbers have gone to other files.
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool IsOpen() const { return master >= 0 && child >= 0; }
    // Takes what has arrived so far and returns at once: the master is non-blocking, so read gives
    // -1 when nothing is left, which ends the loop. Callers append the results, since a line may
    // come in several pieces.
    QByteArray Read() const
    {
        QByteArray said;
        char buffer[4096];
        for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0;)
            said.append(buffer, got);
        return said;
    }
};

}  // namespace

class TestCliProcess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void signalsEndAHungRunAtOnce_data();
    void signalsEndAHungRunAtOnce();
    void signalsIgnoredAtStartStayIgnored();
    void aSignalEndsARunStuckWritingItsReport();
    void timeoutEndsAHungRun_data();
    void timeoutEndsAHungRun();
    void badTimeoutIsAUsageError();
    void topologyOptionWinsOverTheBackendSetting();
    void withoutFcHostsTheDemoSaysWhy();
    void unusableTopologyFileIsOneLine_data();
    void unusableTopologyFileIsOneLine();
    void hostileNamesStayOnTheirLines();
    void showFindsAnAdapterWhosePortAttributesFailed();
    void capacitiesPast64BitsInJson();
    void theDocumentedFabricLabShowsItsHosts_data();
    void theDocumentedFabricLabShowsItsHosts();
    void aBadFabricKnobIsNamed();
    void listGivesOneLinePerAdapter();
    void showOfATargetGivesItThroughEachAdapter();
    void verboseSaysWhatWasAskedAndHowLong();
    void progressOnlyOnATerminal();
    void anEarlyEndEndsTheProgressLine_data();
    void anEarlyEndEndsTheProgressLine();
    void scsiNodesWithoutRightsAreSaidOnce();

private:
    QString WriteTopology(const QJsonObject& topology);
    // Starts velmora-cli and waits until it has said which SAN it shows: the library has started.
    bool Start(QProcess& process, const QStringList& arguments);

    QTemporaryDir m_dir;
    // Shared by all tests of the class, so a test can write several topologies without one
    // replacing another.
    int m_files = 0;
};

void TestCliProcess::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // A shell starts background jobs with SIGINT ignored, and the program would inherit that.
    std::signal(SIGINT, SIG_DFL);
    // An ignored signal stays ignored across exec, while a handler is reset to the default. Under
    // nohup, for instance, SIGHUP would arrive here ignored and the SIGHUP row would wait for an
    // end that never comes.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
}

// Writes the topology to a new file and returns its path, or an empty string when the file can't
// be opened or written. The QFile is destroyed on return, which flushes and closes it before a
// caller starts the program.
QString TestCliProcess::WriteTopology(const QJsonObject& topology)
{
    const QString path = m_dir.filePath(QStringLiteral("san%1.json").arg(++m_files));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(topology).toJson()) < 0)
        return {};
    return path;
}

// The standard error read here is taken out of the process's buffer, so a caller that reads stderr
// later gets only what came after. The tests that check the first lines of stderr start the
// program themselves.
bool TestCliProcess::Start(QProcess& process, const QStringList& arguments)
{
    process.start(QStringLiteral(VELMORA_CLI_PATH), arguments);
    if (!process.waitForStarted(kPromptMs))
        return false;
    QByteArray said;
    Stopwatch watch;
    // The output is gathered over the rounds because the line may arrive in parts. Each wait lasts
    // at most 100 ms, so a program that ends early is noticed soon and does not cost the full 60
    // s.
    while (!said.contains("velmora-cli: showing") && watch.elapsedMs() < kRunMs) {
        if (process.state() != QProcess::Running)
            return false;
        process.waitForReadyRead(100);
        said += process.readAllStandardError();
    }
    return said.contains("velmora-cli: showing");
}

// The exit codes follow the shell's rule of 128 plus the signal's number: SIGINT 2 gives 130,
// SIGTERM 15 gives 143, SIGHUP 1 gives 129.
void TestCliProcess::signalsEndAHungRunAtOnce_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QJsonArray>("faults");
    // Start returns before the hang is reached, so this time has to cover the way there. The show
    // row needs 3500 ms instead of 500 because a whole discovery pass comes before the read that
    // hangs.
    QTest::addColumn<int>("hangAfterMs");  // until the run is inside the hanging call
    const QJsonArray masterHangs{Hang(QStringLiteral("GetNumberOfLocalAdapters"))};
    const QJsonArray treeBuilderHangs{Hang(QStringLiteral("ScsiInquiry"))};
    QTest::newRow("SIGINT, discovery thread hangs") << SIGINT << 130 << "tree" << masterHangs << 500;
    QTest::newRow("SIGTERM, discovery thread hangs") << SIGTERM << 143 << "tree" << masterHangs << 500;
    QTest::newRow("SIGHUP, discovery thread hangs") << SIGHUP << 129 << "tree" << masterHangs << 500;
    QTest::newRow("SIGTERM, tree builder hangs") << SIGTERM << 143 << "tree" << treeBuilderHangs << 500;
    // After the pass, the adapter is read again on the main thread.
    QTest::newRow("SIGINT, show's own read hangs") << SIGINT << 130 << "show" << HangInShowsOwnReads() << 3500;
}

void TestCliProcess::signalsEndAHungRunAtOnce()
{
    QFETCH(int, signalNumber);
    QFETCH(int, exitCode);
    QFETCH(QString, command);
    QFETCH(QJsonArray, faults);
    QFETCH(int, hangAfterMs);
    QStringList arguments{command};
    // show needs the port WWN of what it is to show; tree takes no such argument.
    if (command == QLatin1String("show"))
        arguments << kAdapter1;
    arguments << QStringLiteral("--topology") << WriteTopology(SmallSan(faults));
    QProcess cli;
    QVERIFY(Start(cli, arguments));
    QTest::qWait(hangAfterMs);
    // Without this check, a run that had ended by itself, or never met the fault, could be taken
    // for one that the signal ended.
    QCOMPARE(cli.state(), QProcess::Running);  // hung, as the fault says

    Stopwatch watch;
    ::kill(static_cast<pid_t>(cli.processId()), signalNumber);
    QVERIFY(cli.waitForFinished(kPromptMs));
    QVERIFY2(watch.elapsedMs() < kPromptMs, qPrintable(QString::number(watch.elapsedMs())));
    // A process killed by the signal itself would count as CrashExit. NormalExit with 128 plus the
    // number means that the program caught the signal and ended by its own exit.
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.exitCode(), exitCode);
    QCOMPARE(cli.readAllStandardOutput(), QByteArray());  // no report, not even part of one
}

// The hang keeps the run alive for as long as the test likes, so whether the process ends depends
// on the signals alone.
void TestCliProcess::signalsIgnoredAtStartStayIgnored()
{
    const QString topology = WriteTopology(SmallSan({Hang(QStringLiteral("GetNumberOfLocalAdapters"))}));
    QProcess cli;
    std::signal(SIGINT, SIG_IGN);  // as nohup or a script's background job would start it
    const bool started = Start(cli, {QStringLiteral("tree"), QStringLiteral("--topology"), topology});
    // Restored before the first QVERIFY: a failed check returns from the function at once, and
    // SIGINT would then stay ignored for this process and for the children of later tests.
    std::signal(SIGINT, SIG_DFL);
    QVERIFY(started);
    ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
    // Here the wait must time out: after 1.5 s the run is still alive despite the SIGINT. The
    // SIGTERM that follows shows that a signal not ignored at the start still ends the same run
    // with its own code, 143.
    QVERIFY(!cli.waitForFinished(1500));

    ::kill(static_cast<pid_t>(cli.processId()), SIGTERM);
    QVERIFY(cli.waitForFinished(kPromptMs));
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.exitCode(), 143);
}

void TestCliProcess::aSignalEndsARunStuckWritingItsReport()
{
    // 5000 LUN items: a report larger than a pipe holds, written to a reader that never reads.
    QJsonArray luns;
    for (int lun = 0; lun < 5000; ++lun)
        luns.append(QJsonObject{{QStringLiteral("lun"), lun}, {QStringLiteral("blocks"), 8}});
    QJsonObject san = SmallSan({});
    // Replaces SmallSan's single-LUN target by one with the same WWN, so the adapter's mapping
    // still finds it.
    san.insert(QStringLiteral("targets"), QJsonArray{QJsonObject{{QStringLiteral("portWwn"), kTarget},
                                                                 {QStringLiteral("nodeWwn"), QStringLiteral("50:0a:09:80:00:00:00:01")},
                                                                 {QStringLiteral("luns"), luns}}});
    // A named pipe held by the test, since QProcess would read its own stdout pipe empty during
    // its waits and the program would never block.
    const QString fifo = m_dir.filePath(QStringLiteral("report.fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // O_NONBLOCK lets this open succeed before there is a writer, and with a reader in place the
    // writer's open does not block either. O_CLOEXEC keeps the read end out of the child: if the
    // child held one too, closing ours would not break the pipe and could not release a blocked
    // write.
    const int readEnd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(readEnd >= 0);
    // The size is asked from the kernel, as it depends on the system and its settings.
    const int capacity = ::fcntl(readEnd, F_GETPIPE_SZ);
    QVERIFY(capacity > 0);

    QProcess cli;
    cli.setStandardOutputFile(fifo);
    QVERIFY(Start(cli, {QStringLiteral("tree"), QStringLiteral("--topology"), WriteTopology(san)}));
    int queued = 0;
    // FIONREAD gives the bytes waiting in the pipe. Once they reach the capacity there is no room
    // left, and the program's next write must block.
    QVERIFY(QTest::qWaitFor([&] { return ::ioctl(readEnd, FIONREAD, &queued) == 0 && queued >= capacity; }, kRunMs));
    QTest::qWait(200);
    QCOMPARE(cli.state(), QProcess::Running);  // waiting for the reader

    Stopwatch watch;
    ::kill(static_cast<pid_t>(cli.processId()), SIGTERM);
    // The result is kept and not checked at once, because a failed check would return before the
    // read end is closed. After the close a blocked writer gets a broken pipe and can end; the
    // check of `ended` below still fails the test if the signal alone was not enough.
    const bool ended = cli.waitForFinished(kPromptMs);
    ::close(readEnd);  // lets a writer that did not end go on, so the test itself ends
    QVERIFY(ended || cli.waitForFinished(kPromptMs));
    QVERIFY2(ended, qPrintable(QString::number(watch.elapsedMs())));
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.exitCode(), 143);
}

// The limits are strings because they are passed on as typed and looked for again in the message;
// "1.5" also tries a fraction. The show row has 5 s so that the pass can end and the limit falls
// in show's own read.
void TestCliProcess::timeoutEndsAHungRun_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QJsonArray>("faults");
    QTest::addColumn<QString>("timeout");
    QTest::newRow("discovery thread hangs") << "tree" << QJsonArray{Hang(QStringLiteral("GetNumberOfLocalAdapters"))} << "1.5";
    QTest::newRow("tree builder hangs") << "tree" << QJsonArray{Hang(QStringLiteral("GetHBAAttributes"))} << "1";
    QTest::newRow("show's own read hangs") << "show" << HangInShowsOwnReads() << "5";
}

void TestCliProcess::timeoutEndsAHungRun()
{
    QFETCH(QString, command);
    QFETCH(QJsonArray, faults);
    QFETCH(QString, timeout);
    QStringList arguments{command};
    if (command == QLatin1String("show"))
        arguments << kAdapter1;
    arguments << QStringLiteral("--timeout") << timeout << QStringLiteral("--topology") << WriteTopology(SmallSan(faults));
    QProcess cli;
    // The watch starts before the process, so the time measured includes the whole run and can't
    // be shorter than the limit: for "1.5" it must be at least 1500 ms.
    Stopwatch watch;
    cli.start(QStringLiteral(VELMORA_CLI_PATH), arguments);
    QVERIFY(cli.waitForFinished(kRunMs));
    QVERIFY2(watch.elapsedMs() >= timeout.toDouble() * 1000, qPrintable(QString::number(watch.elapsedMs())));
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.exitCode(), 1);
    QCOMPARE(cli.readAllStandardOutput(), QByteArray());
    // Other lines, such as the one naming the SAN shown, may come first, so only the last line is
    // held to be the reason. The trim drops the final newline, which would otherwise leave an
    // empty last item.
    const QList<QByteArray> said = cli.readAllStandardError().trimmed().split('\n');
    QVERIFY2(said.last().startsWith("velmora-cli: gave up after " + timeout.toLatin1() + " s")
                 && said.last().contains("--timeout"),
             said.last().constData());
}

void TestCliProcess::badTimeoutIsAUsageError()
{
    QProcess cli;
    cli.start(QStringLiteral(VELMORA_CLI_PATH), {QStringLiteral("tree"), QStringLiteral("--timeout"), QStringLiteral("-5")});
    QVERIFY(cli.waitForFinished(kRunMs));
    // Status 2 marks a wrong argument, as opposed to the 1 of a limit that ran out.
    QCOMPARE(cli.exitCode(), 2);
    QVERIFY(cli.readAllStandardError().contains("--timeout"));
}

// --topology names the SAN wanted even where KAVO_BACKEND asks for the host's own adapters.
void TestCliProcess::topologyOptionWinsOverTheBackendSetting()
{
    const QString topology = WriteTopology(SmallSan({}));
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KAVO_BACKEND"), QStringLiteral("linux"));
    // The directory is never created. Had the environment won, there would be no adapter to find
    // under it, and the WWN looked for below, which only the topology holds, would be missing from
    // the tree.
    environment.insert(QStringLiteral("KAVO_SYSFS_ROOT"), m_dir.filePath(QStringLiteral("no-sysfs")));
    cli.setProcessEnvironment(environment);
    cli.start(QStringLiteral(VELMORA_CLI_PATH), {QStringLiteral("tree"), QStringLiteral("--topology"), topology});
    QVERIFY(cli.waitForFinished(kRunMs));
    QCOMPARE(cli.exitCode(), 0);
    const QByteArray said = cli.readAllStandardError();
    QVERIFY2(said.contains(QFileInfo(topology).fileName().toUtf8() + " (simulated)"), said.constData());
    QVERIFY(cli.readAllStandardOutput().contains("10.00.00.00.C9.00.00.01"));
}

// A host without FC adapters gets the demo SAN: stderr says why, and the demo's local host has a
// name nobody takes for this machine.
void TestCliProcess::withoutFcHostsTheDemoSaysWhy()
{
    const QString sysfs = m_dir.filePath(QStringLiteral("no-sysfs"));
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Both variables are taken out so that the program has to choose by itself; a value set in the
    // shell that runs the tests would make the choice for it.
    environment.remove(QStringLiteral("KAVO_BACKEND"));
    environment.remove(QStringLiteral("KAVO_TOPOLOGY"));
    environment.insert(QStringLiteral("KAVO_SYSFS_ROOT"), sysfs);
    cli.setProcessEnvironment(environment);
    cli.start(QStringLiteral(VELMORA_CLI_PATH), {QStringLiteral("tree")});
    QVERIFY(cli.waitForFinished(kRunMs));
    QCOMPARE(cli.exitCode(), 0);
    const QString said = QString::fromUtf8(cli.readAllStandardError());
    // The whole of stderr is compared, so any further line would fail the test too. The reason has
    // to include the very path given in KAVO_SYSFS_ROOT.
    QCOMPARE(said, QStringLiteral("velmora-cli: showing Demo SAN (simulated), as this host has no FC adapter to show: "
                                  "no FC host found under %1: it does not exist\n").arg(sysfs));
    const QList<QByteArray> lines = cli.readAllStandardOutput().split('\n');
    QVERIFY(lines.size() > 1);
    QCOMPARE(lines.at(1), QByteArray("  demo-local-host"));
}

void TestCliProcess::unusableTopologyFileIsOneLine_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("FIFO") << "fifo" << "not a regular file";
    QTest::newRow("device") << "device" << "not a regular file";
    QTest::newRow("directory") << "directory" << "not a regular file";
    QTest::newRow("missing") << "missing" << "No such file";
    QTest::newRow("over the cap") << "huge" << "larger than";
}

// Each ends at once with exit 1 and one line on stderr that names the file: no reading to the
// end of /dev/zero, no wait for a FIFO's writer, no second line from the program itself, and no
// warning of Qt's about a runtime folder when XDG_RUNTIME_DIR is unset.
void TestCliProcess::unusableTopologyFileIsOneLine()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    // The kind doubles as the file's name. "missing" matches none of the branches below, so
    // nothing is made at that path.
    QString path = m_dir.filePath(kind);
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == QLatin1String("device"))
        path = QStringLiteral("/dev/zero");
    else if (kind == QLatin1String("directory"))
        QVERIFY(QDir().mkpath(path));
    else if (kind == QLatin1String("huge")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 1 << 32 is 4294967296 bytes, 4 GiB. The shift is done in qint64, since shifting a 32-bit
        // int by 32 is undefined.
        QVERIFY(file.resize(qint64(1) << 32));  // sparse: no disk is used
    }

    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    cli.setProcessEnvironment(environment);
    cli.start(QStringLiteral(VELMORA_CLI_PATH), {QStringLiteral("tree"), QStringLiteral("--topology"), path});
    // The short limit is part of the test: a program that read /dev/zero to its end or waited for
    // the FIFO's writer would still be running after 10 s. Such a run is killed here before the
    // check reports it.
    const bool ended = cli.waitForFinished(kPromptMs);
    if (!ended) {
        cli.kill();
        cli.waitForFinished();
    }
    QVERIFY2(ended, "velmora-cli did not end");
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.exitCode(), 1);
    QCOMPARE(cli.readAllStandardOutput(), QByteArray());
    // Empty parts are skipped so that the newline ending the message does not count as a second
    // line.
    const QStringList lines = QString::fromLocal8Bit(cli.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(path) && lines.first().contains(reason), qPrintable(lines.first()));
}

// Puts control characters in each name that reaches the output and expects them as visible
// escapes. Tree's short output is compared whole; show's longer page is searched for raw controls,
// for a forged line and for the escaped names.
void TestCliProcess::hostileNamesStayOnTheirLines()
{
    QJsonObject adapter = Adapter(kAdapter1, QJsonValue::Null);
    // The CR and LF are followed by text laid out like a line of show's page, so a raw copy would
    // add a second Serial Number line.
    adapter.insert(QStringLiteral("nodeSymbolicName"), QStringLiteral("sym\r\n  Serial Number:              FAKE"));
    // U+202E reverses the direction of the text after it, U+009B is the one-character form of ESC
    // [, and U+0085 is a next-line control. All three lie outside ASCII, so escaping only the
    // bytes below 32 would let them through.
    adapter.insert(QStringLiteral("portSymbolicName"), QStringLiteral("port\u202Egnp.exe \u009b2J\u0085"));
    // ESC [2J clears a terminal's screen, and the newline followed by the tree's own heading would
    // look like a new report. The host carries the same name as the topology's first argument and
    // so remains the local one.
    QJsonObject san = Topology(QStringLiteral("evil\x1b[2J\nDiscovered Elements"),
                               {Host(QStringLiteral("evil\x1b[2J\nDiscovered Elements"), {adapter})});
    san.insert(QStringLiteral("adapterTypes"), QJsonObject{{QStringLiteral("1"), QStringLiteral("KV\x1b[8m-2160")}});
    const QString topology = WriteTopology(san);

    QProcess tree;
    tree.start(QStringLiteral(VELMORA_CLI_PATH), {QStringLiteral("tree"), QStringLiteral("--topology"), topology});
    QVERIFY(tree.waitForFinished(kRunMs));
    QCOMPARE(tree.exitCode(), 0);
    const QString treeText = QString::fromUtf8(tree.readAllStandardOutput());
    // Three lines exactly: heading, host, adapter. The ESC and the newline in the host's name have
    // become the text \x1b and \n, so the name stays on its one line.
    QCOMPARE(treeText, QStringLiteral("Discovered Elements\n"
                                      "  evil\\x1b[2J\\nDiscovered Elements\n"
                                      "    KV\\x1b[8m-2160 - 10.00.00.00.C9.00.00.01\n"));

    QProcess show;
    // Grouped by fabric, the Port Attributes page names the adapter's host.
    show.start(QStringLiteral(VELMORA_CLI_PATH),
               {QStringLiteral("show"), kAdapter1, QStringLiteral("--by-fabric"), QStringLiteral("--topology"), topology});
    QVERIFY(show.waitForFinished(kRunMs));
    QCOMPARE(show.exitCode(), 0);
    const QString showText = QString::fromUtf8(show.readAllStandardOutput());
    QVERIFY2(!HasRawControl(showText), qPrintable(showText));
    // MultilineOption lets ^ match at the start of each line. The page has one such line of its
    // own; an unescaped symbolic name would bring the count to 2.
    QCOMPARE(showText.count(QRegularExpression(QStringLiteral("^\\s*Serial Number:"),
                                               QRegularExpression::MultilineOption)), 1);
    // In these raw strings the backslashes are literal: the page must show the characters \r\n and
    // not the controls they stand for.
    QVERIFY(showText.contains(QStringLiteral(R"(sym\r\n  Serial Number:              FAKE)")));
    QVERIFY(showText.contains(QStringLiteral(R"(port\u202egnp.exe \u009b2J\u0085)")));
    QVERIFY(showText.contains(QStringLiteral(R"(Host Name:                  evil\x1b[2J\nDiscovered Elements)")));
}

void TestCliProcess::showFindsAnAdapterWhosePortAttributesFailed()
{
    const QString topology = WriteTopology(SanWithAnUnreadPort());

    QProcess tree;
    tree.start(QStringLiteral(VELMORA_CLI_PATH), {QStringLiteral("tree"), QStringLiteral("--topology"), topology});
    QVERIFY(tree.waitForFinished(kRunMs));
    // The pass still lists the adapter with its model and WWN although its port attributes failed;
    // show must then accept the same WWN.
    QVERIFY(tree.readAllStandardOutput().contains("KV-2160 - 10.00.00.00.C9.00.00.02\n"));

    QProcess show;
    show.start(QStringLiteral(VELMORA_CLI_PATH), {QStringLiteral("show"), kAdapter2, QStringLiteral("--topology"), topology});
    QVERIFY(show.waitForFinished(kRunMs));
    // Read before the checks so that what the program said can be added to the message if the
    // serial number is missing.
    const QByteArray said = show.readAllStandardError();
    QCOMPARE(show.exitCode(), 0);
    const QString text = QString::fromUtf8(show.readAllStandardOutput());
    // The HBA attributes read by the WWN the adapter was found by; the port set stays unread.
    QVERIFY2(text.contains(QStringLiteral("Serial Number:              KV-SERIAL-2\n")), qPrintable(text + said));
    QVERIFY2(text.contains(QStringLiteral("Port WWN:                   00.00.00.00.00.00.00.00\n")), qPrintable(text));
}

void TestCliProcess::capacitiesPast64BitsInJson()
{
    QJsonObject san = SmallSan({});
    // The blocks are 2^64 - 1 and the block length 2^32 - 1, the largest values of 64 and 32 bits.
    // The numbers are given as strings because a JSON number held as a double would round the
    // first one.
    san.insert(QStringLiteral("targets"),
               QJsonArray{QJsonObject{{QStringLiteral("portWwn"), kTarget},
                                      {QStringLiteral("nodeWwn"), QStringLiteral("50:0a:09:80:00:00:00:01")},
                                      {QStringLiteral("luns"), QJsonArray{QJsonObject{{QStringLiteral("lun"), 0},
                                                                                      {QStringLiteral("blocks"), QStringLiteral("18446744073709551615")},
                                                                                      {QStringLiteral("blockLength"), QStringLiteral("4294967295")}}}}}});
    QProcess cli;
    cli.start(QStringLiteral(VELMORA_CLI_PATH), {QStringLiteral("tree"), QStringLiteral("--json"), QStringLiteral("--topology"), WriteTopology(san)});
    QVERIFY(cli.waitForFinished(kRunMs));
    QCOMPARE(cli.exitCode(), 0);
    // Read as text: a JSON reader that keeps numbers as doubles would round the bytes.
    const QByteArray json = cli.readAllStandardOutput();
    // Each "children" goes one level down: from the root to the first host, its first adapter and
    // that adapter's first target.
    const QJsonObject target = QJsonDocument::fromJson(json)
                                   .object()
                                   .value(QStringLiteral("tree"))[QStringLiteral("children")][0][QStringLiteral("children")][0]
                                                                [QStringLiteral("children")][0]
                                   .toObject();
    QCOMPARE(target.value(QStringLiteral("kind")).toString(), QStringLiteral("target"));
    const QJsonObject capacity = target.value(QStringLiteral("capacity")).toObject();
    // The bytes, 79228162495817593515539431425, divided by 1048576 and cut to a whole number give
    // 75557863708322137370624. The text has a single comma, before the last three digits, and no
    // others further up.
    QCOMPARE(capacity.value(QStringLiteral("text")).toString(), QStringLiteral("75557863708322137370,624 Mbytes"));
    // 4294967295 does not fit in an int, so the value is read with toInteger and compared as
    // qint64.
    QCOMPARE(capacity.value(QStringLiteral("blockLength")).toInteger(), qint64{4294967295});
    QVERIFY2(json.contains("\"blocks\": 18446744073709551615,\n"), json.constData());
    QVERIFY2(json.contains("\"bytes\": 79228162495817593515539431425,\n"), json.constData());
}

// Runs on a QCoreApplication, so no display is needed. The test functions defined below it still
// run, as the class declares them as private slots.
QTEST_GUILESS_MAIN(TestCliProcess)
// The fabric lab the Linux backend's documentation gives: a real capture's ports on two emulated
// fabrics, three other hosts, one of them known only to the name server.
// The fabric lab as documented, and as a slower fabric that lays GHAT's answer out without the
// HBA Identifier shows it: the same hosts, adapters and models.
void TestCliProcess::theDocumentedFabricLabShowsItsHosts_data()
{
    // An empty value means that the variable is not set by the test at all, which is different
    // from setting it to an empty string.
    QTest::addColumn<QString>("ghatLayout");
    QTest::addColumn<QString>("latencyMs");
    QTest::newRow("as documented") << QString() << QString();
    QTest::newRow("GHAT without the identifier, 2 ms a request") << QStringLiteral("without-identifier") << QStringLiteral("2");
}

void TestCliProcess::theDocumentedFabricLabShowsItsHosts()
{
    QFETCH(QString, ghatLayout);
    QFETCH(QString, latencyMs);
    const QString source = QStringLiteral(VELMORA_SOURCE_DIR);
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!ghatLayout.isEmpty())
        environment.insert(QStringLiteral("KAVO_FABRIC_GHAT_LAYOUT"), ghatLayout);
    if (!latencyMs.isEmpty())
        environment.insert(QStringLiteral("KAVO_FABRIC_LATENCY_MS"), latencyMs);
    // The local ports come from the captured sysfs tree and the fabrics with the other hosts from
    // the lab file, so both paths are needed for the tree expected below.
    environment.insert(QStringLiteral("KAVO_BACKEND"), QStringLiteral("linux"));
    environment.insert(QStringLiteral("KAVO_SYSFS_ROOT"), source + QStringLiteral("/tests/data/sysfs/qla2xxx-two-fabrics/sys"));
    environment.insert(QStringLiteral("KAVO_FABRIC_TOPOLOGY"), source + QStringLiteral("/docs/examples/fabric-lab.json"));
    cli.setProcessEnvironment(environment);
    cli.start(QStringLiteral(VELMORA_CLI_PATH), {QStringLiteral("tree")});
    QVERIFY(cli.waitForFinished(kRunMs));
    QCOMPARE(cli.exitCode(), 0);
    const QByteArray tree = cli.readAllStandardOutput();
    // Each group is a run of whole lines, a host at two spaces with its adapters at four, so an
    // adapter listed under the wrong host would break it. The groups may come in any order, and
    // the first gives only the two adapter lines, without naming their host.
    for (const char* group : {"    NV-2572 - 50.01.43.80.24.2B.97.50\n    NV-2572 - 50.01.43.80.24.2B.97.52\n",
                              "  app-cluster-02\n    KV-12002 - 10.00.00.90.FA.53.20.01\n"
                              "    KV-12002 - 10.00.00.90.FA.53.20.02\n",
                              "  backup-07\n    KV-12002 - 10.00.00.90.FA.77.00.01\n",
                              "  db-prod-01\n    NV-2562 - 21.00.00.24.FF.31.00.10\n"
                              "    NV-2562 - 21.00.00.24.FF.31.00.11\n"})
        QVERIFY2(tree.contains(group), tree.constData());
}

void TestCliProcess::aBadFabricKnobIsNamed()
{
    const QString source = QStringLiteral(VELMORA_SOURCE_DIR);
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KAVO_BACKEND"), QStringLiteral("linux"));
    environment.insert(QStringLiteral("KAVO_SYSFS_ROOT"), source + QStringLiteral("/tests/data/sysfs/qla2xxx-two-fabrics/sys"));
    environment.insert(QStringLiteral("KAVO_FABRIC_TOPOLOGY"), source + QStringLiteral("/docs/examples/fabric-lab.json"));
    environment.insert(QStringLiteral("KAVO_FABRIC_GHAT_LAYOUT"), QStringLiteral("sideways"));
    cli.setProcessEnvironment(environment);
    cli.start(QStringLiteral(VELMORA_CLI_PATH), {QStringLiteral("tree")});
    QVERIFY(cli.waitForFinished(kRunMs));
    const QByteArray said = cli.readAllStandardError();
    // The message has to name the variable, both accepted values and the value given. The exit
    // status is not part of this test.
    QVERIFY2(said.contains("kavoapi: KAVO_FABRIC_GHAT_LAYOUT is neither with-identifier nor without-identifier: sideways\n"),
             said.constData());
}

void TestCliProcess::listGivesOneLinePerAdapter()
{
    QProcess cli;
    cli.start(QStringLiteral(VELMORA_CLI_PATH), {QStringLiteral("list"), QStringLiteral("--topology"), WriteTopology(SanWithAnUnreadPort())});
    QVERIFY(cli.waitForFinished(kRunMs));
    const QByteArray said = cli.readAllStandardError();
    QCOMPARE(cli.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(cli.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One line for each adapter and no heading, which would make it three.
    QCOMPARE(lines.size(), 2);
    // host, port WWN, model, firmware, state, speed; the unread port set leaves its columns "-".
    QCOMPARE(lines[0].simplified().split(QLatin1Char(' ')).mid(0, 3), (QStringList{"local", kAdapter1, "KV-2160"}));
    // Two spaces or more part the columns: a value's own spaces are single.
    QCOMPARE(lines[0].split(QRegularExpression(QStringLiteral(" {2,}"))),
             (QStringList{"local", kAdapter1, "KV-2160", "2.10A7 (sli-3)", "online", "16G"}));
    QVERIFY2(lines[1].simplified().startsWith(QStringLiteral("local ") + kAdapter2 + QStringLiteral(" KV-2160 ")), qPrintable(lines[1]));
    // Firmware, state and speed are the last three columns, and each shows "-" instead of
    // vanishing, so a script can count on the number of columns.
    QVERIFY2(lines[1].simplified().endsWith(QStringLiteral(" KV-2160 - - -")), qPrintable(lines[1]));
    // Columns line up.
    QCOMPARE(lines[0].indexOf(QStringLiteral("KV-2160")), lines[1].indexOf(QStringLiteral("KV-2160")));
    // The progress line is drawn with carriage returns, so on a pipe there must be none.
    QVERIFY2(!said.contains('\r'), said.constData());
}

void TestCliProcess::showOfATargetGivesItThroughEachAdapter()
{
    QJsonObject san = SmallSan({});
    QJsonArray hosts = san.value(QStringLiteral("hosts")).toArray();
    QJsonObject local = hosts[0].toObject();
    QJsonArray adapters = local.value(QStringLiteral("adapters")).toArray();
    // The second adapter maps the same target and LUN as the first, which gives one target with
    // two paths.
    adapters.append(Adapter(kAdapter2, QJsonValue::Null,
                            {{QStringLiteral("mappings"),
                              QJsonArray{QJsonObject{{QStringLiteral("target"), kTarget}, {QStringLiteral("luns"), QJsonArray{0}}}}}}));
    local.insert(QStringLiteral("adapters"), adapters);
    hosts[0] = local;
    san.insert(QStringLiteral("hosts"), hosts);
    const QString topology = WriteTopology(san);

    QProcess text;
    // Given in upper case here and in lower case to the JSON run below: the letter case of a WWN
    // must make no difference to the search.
    text.start(QStringLiteral(VELMORA_CLI_PATH), {QStringLiteral("show"), kTarget.toUpper(), QStringLiteral("--topology"), topology});
    QVERIFY(text.waitForFinished(kRunMs));
    QCOMPARE(text.exitCode(), 0);
    // The full text is compared: the same target block comes once under each adapter, in the
    // adapters' order in the topology.
    QCOMPARE(QString::fromUtf8(text.readAllStandardOutput()),
             QStringLiteral("KV-2160 - 10.00.00.00.C9.00.00.01\n  50.0A.09.81.00.00.00.01\n    LUN   0\n"
                            "    Path State:                 Online\n    Fabric Notifications:       none kept\n"
                            "KV-2160 - 10.00.00.00.C9.00.00.02\n  50.0A.09.81.00.00.00.01\n    LUN   0\n"
                            "    Path State:                 Online\n    Fabric Notifications:       none kept\n"));

    QProcess json;
    json.start(QStringLiteral(VELMORA_CLI_PATH), {QStringLiteral("show"), kTarget, QStringLiteral("--json"), QStringLiteral("--topology"), topology});
    QVERIFY(json.waitForFinished(kRunMs));
    QCOMPARE(json.exitCode(), 0);
    const QJsonArray paths = QJsonDocument::fromJson(json.readAllStandardOutput()).object().value(QStringLiteral("paths")).toArray();
    QCOMPARE(paths.size(), 2);
    QCOMPARE(paths[1][QStringLiteral("adapterPortWwn")].toString(), kAdapter2);
    QCOMPARE(paths[1][QStringLiteral("target")][QStringLiteral("portWwn")].toString(), kTarget);
    // The default of -1 matters, because toInt() without it gives 0 for a value that is absent,
    // which would pass for LUN 0.
    QCOMPARE(paths[1][QStringLiteral("target")][QStringLiteral("children")][0][QStringLiteral("lun")].toInt(-1), 0);

    QProcess unknown;
    // This WWN, ending in 09, belongs to no adapter and no target of the topology. The message
    // must name both kinds, as show searches for either.
    unknown.start(QStringLiteral(VELMORA_CLI_PATH), {QStringLiteral("show"), QStringLiteral("50:0a:09:81:00:00:00:09"), QStringLiteral("--topology"), topology});
    QVERIFY(unknown.waitForFinished(kRunMs));
    QCOMPARE(unknown.exitCode(), 1);
    QVERIFY(unknown.readAllStandardError().contains("no adapter or target with port WWN 50.0A.09.81.00.00.00.09\n"));
}

void TestCliProcess::verboseSaysWhatWasAskedAndHowLong()
{
    const QString topology = WriteTopology(SmallSan({}));
    QProcess quiet;
    quiet.start(QStringLiteral(VELMORA_CLI_PATH), {QStringLiteral("show"), kAdapter1, QStringLiteral("--topology"), topology});
    QProcess verbose;
    verbose.start(QStringLiteral(VELMORA_CLI_PATH), {QStringLiteral("show"), kAdapter1, QStringLiteral("--verbose"), QStringLiteral("--topology"), topology});
    // The two runs go on side by side and share only the topology file, which both read.
    QVERIFY(quiet.waitForFinished(kRunMs) && verbose.waitForFinished(kRunMs));
    QCOMPARE(verbose.exitCode(), 0);
    // --verbose may add only to stderr: the report stays the same byte for byte, so a script that
    // reads stdout is not affected.
    QCOMPARE(verbose.readAllStandardOutput(), quiet.readAllStandardOutput());
    QVERIFY(!quiet.readAllStandardError().contains("asked"));
    const QString said = QString::fromUtf8(verbose.readAllStandardError());
    // The patterns are anchored to whole lines, and the times are matched by shape, digits with
    // one decimal, as they differ from run to run. The counts of 1 host, 1 adapter and 1 target
    // are those of SmallSan.
    for (const QString& pattern : {QStringLiteral("^velmora-cli: asked start \\(Kavo_InitLib, KAVO_BACKEND=sim KAVO_TOPOLOGY=.*\\): OK \\(\\d+\\.\\d ms\\)$"),
                                   QStringLiteral("^velmora-cli: asked one discovery pass: 1 host, 1 adapter, 1 target \\(\\d+\\.\\d ms\\)$"),
                                   QStringLiteral("^velmora-cli: asked the port statistics of 10.00.00.00.C9.00.00.01: OK \\(\\d+\\.\\d ms\\)$")})
        QVERIFY2(said.contains(QRegularExpression(pattern, QRegularExpression::MultilineOption)), qPrintable(pattern + QLatin1Char('\n') + said));
}

// stderr on a pseudo-terminal shows the pass's progress; a pipe never does (the other tests).
void TestCliProcess::progressOnlyOnATerminal()
{
    // The pass lasts at least 1.5 s: several of the line's updates.
    const QString topology = WriteTopology(SmallSan({Fault(QStringLiteral("GetPortStatistics"),
                                                           {{QStringLiteral("count"), 1}, {QStringLiteral("delayMs"), 1500}})}));
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0);
    const int terminal = ::open(ptsname(master), O_RDWR | O_NOCTTY);
    QVERIFY(terminal >= 0);
    QProcess cli;
    // The modifier runs in the child between fork and exec, after QProcess has set up the standard
    // streams, so this dup2 replaces the stderr pipe by the terminal. Stdout stays a pipe and can
    // still be read through QProcess.
    cli.setChildProcessModifier([terminal] { ::dup2(terminal, STDERR_FILENO); });
    cli.start(QStringLiteral(VELMORA_CLI_PATH), {QStringLiteral("list"), QStringLiteral("--topology"), topology});
    QVERIFY(cli.waitForFinished(kRunMs));
    QCOMPARE(cli.exitCode(), 0);
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    QByteArray said;
    char buffer[4096];
    // The output is read only after the program has ended. The test's own descriptor for the
    // terminal stays open until then, and the master is non-blocking, so the loop ends when the
    // buffer is empty.
    for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0;)
        said.append(buffer, got);
    ::close(terminal);
    ::close(master);
    // The leading carriage return puts the cursor back to the start, so each update writes over
    // the one before.
    QVERIFY2(said.contains("\rvelmora-cli: discovering: "), said.constData());
    // The line is wiped before the program ends: spaces over it, the cursor back at its start.
    QVERIFY2(said.endsWith("\r"), said.constData());
    QVERIFY(QString::fromUtf8(cli.readAllStandardOutput()).startsWith(QStringLiteral("local")));
}

void TestCliProcess::anEarlyEndEndsTheProgressLine_data()
{
    QTest::addColumn<QString>("timeout");  // empty: Ctrl-C ends the run
    QTest::addColumn<QString>("pattern");  // the terminal's last line of progress and what follows it
    // The run may be stopped before or after the hanging target is counted, hence "1 target" or "0
    // targets". Without the multiline option, $ stands for the end of the whole text, so after
    // Ctrl-C nothing may follow the newline.
    QTest::newRow("Ctrl-C") << QString() << R"(\rvelmora-cli: discovering: 1 adapter, (1 target|0 targets), \d+ s\n$)";
    // [^\r\n]* keeps the match within the last progress line, and [^\r]* after the reason allows
    // no further carriage return: progress must not be drawn again once the run has given up.
    QTest::newRow("time limit") << "1.5" << R"(\rvelmora-cli: discovering: 1 adapter, [^\r\n]* s\nvelmora-cli: gave up after 1.5 s[^\r]*\n$)";
}

// Ended early, the run ends its line of progress: the shell's prompt, or the reason, starts on a
// line of its own instead of over the line.
void TestCliProcess::anEarlyEndEndsTheProgressLine()
{
    QFETCH(QString, timeout);
    QFETCH(QString, pattern);
    const Terminal terminal;
    QVERIFY(terminal.IsOpen());
    // The tree builder hangs on the only LUN's INQUIRY, with the adapter in the tree.
    QStringList arguments{QStringLiteral("tree"), QStringLiteral("--topology"), WriteTopology(SmallSan({Hang(QStringLiteral("ScsiInquiry"))}))};
    if (!timeout.isEmpty())
        arguments << QStringLiteral("--timeout") << timeout;
    QProcess cli;
    // The lambda gets the descriptor's number by value and so does not hold on to the Terminal
    // object.
    const int child = terminal.child;
    cli.setChildProcessModifier([child] { ::dup2(child, STDERR_FILENO); });
    cli.start(QStringLiteral(VELMORA_CLI_PATH), arguments);
    QVERIFY(cli.waitForStarted(kPromptMs));
    QByteArray said;
    // Waits until the adapter shows in the progress before it sends the signal; sent earlier, the
    // signal could end the run before there is a line to finish. What is read here is kept, as the
    // pattern is applied to all the output.
    QVERIFY(QTest::qWaitFor([&] { return (said += terminal.Read()).contains("discovering: 1 adapter"); }, kRunMs));
    if (timeout.isEmpty())
        ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
    QVERIFY(cli.waitForFinished(kRunMs));
    QCOMPARE(cli.exitCode(), timeout.isEmpty() ? 130 : 1);
    // Fetches what was written between the last read and the program's end, which includes the
    // closing newline and the reason.
    said += terminal.Read();
    QVERIFY2(QString::fromUtf8(said).contains(QRegularExpression(pattern)), said.constData());
}

// A host whose LUNs' sg nodes the user may not open: one line says so and what gives the right,
// however many LUNs there are; the report is what it would be without it.
void TestCliProcess::scsiNodesWithoutRightsAreSaidOnce()
{
    // Root opens any node: the program runs as nobody then.
    const bool asRoot = ::geteuid() == 0;
    // setpriv is looked for only to run the program as another user; without root rights the test
    // starts the program directly and does not need it.
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (asRoot && setpriv.isEmpty())
        QSKIP("running as root without setpriv(1) to run the program as another user");
    // A directory of its own and not m_dir: QTemporaryDir gives access to its owner alone, and the
    // program running as nobody must be able to enter and read the tree. The rights set below
    // amount to 0755.
    QTemporaryDir base;
    QVERIFY(base.isValid());
    QVERIFY(QFile::setPermissions(base.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                                   | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup));
    linuxtest::SysfsTree tree(base.path());
    linuxtest::HostSpec host;
    host.host = 3;
    host.fcHost = linuxtest::onlineFabricPort(QStringLiteral("0x21000024ff3dd4e2"), QStringLiteral("0x20000024ff3dd4e2"),
                                              QStringLiteral("0x100000051e0a1b2c"), QStringLiteral("0x010200"));
    tree.addHost(host);
    const linuxtest::RemotePortRef array = tree.addRemotePort(3, 0, QStringLiteral("0x500601603ee0a1b2"), QStringLiteral("FCP Target"));
    // LUNs 0, 1 and 2 get sg2, sg3 and sg4, with disks sdb, sdc and sdd. These are the numbers
    // that sg[234] allows in the message below.
    for (int lun = 0; lun < 3; ++lun) {
        const QString sg = QStringLiteral("sg%1").arg(lun + 2);
        tree.addLun(array, static_cast<std::uint64_t>(lun), QStringLiteral("sd%1").arg(QChar(u'b' + lun)), sg);
        // A character device, as the kernel makes them, to its owner alone: root makes one (the
        // null device's numbers) that nobody may open; anyone else links to one of the system's
        // that only root may open.
        const QString node = tree.deviceDir() + QLatin1Char('/') + sg;
        // The name must be free first, as both mknod and link fail when something is already
        // there. The result is ignored because an absent file is just as good.
        QFile::remove(node);
        if (asRoot) {
            QVERIFY(::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0);
        } else {
            // access() tells whether this user could read the device. If so, or if there is no
            // such device, the refusal that the test is about would not come, so it is skipped.
            if (!QFileInfo(QStringLiteral("/dev/mem")).exists() || ::access("/dev/mem", R_OK) == 0)
                QSKIP("no character device here that this user may not open");
            QVERIFY(QFile::link(QStringLiteral("/dev/mem"), node));
        }
    }
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KAVO_BACKEND"), QStringLiteral("linux"));
    environment.insert(QStringLiteral("KAVO_SYSFS_ROOT"), tree.root());
    environment.insert(QStringLiteral("KAVO_DEV_DIR"), tree.deviceDir());
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));  // root's would not be nobody's
    cli.setProcessEnvironment(environment);
    const QStringList arguments{QStringLiteral("tree"), QStringLiteral("--json")};
    if (asRoot)
        cli.start(setpriv, QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                                       QStringLiteral(VELMORA_CLI_PATH)} + arguments);
    else
        cli.start(QStringLiteral(VELMORA_CLI_PATH), arguments);
    QVERIFY(cli.waitForFinished(kRunMs));
    const QString said = QString::fromUtf8(cli.readAllStandardError());
    QCOMPARE(cli.exitCode(), 0);
    // The directory is escaped since it goes into a regular expression, where a dot in its name
    // would match any character. The node may be any of the three, and the group is left open
    // because it depends on who owns the node.
    const QRegularExpression line(QStringLiteral("^kavoapi: targets show without vendor, product and capacity: opening %1/sg[234] "
                                                 "needs root or group \\S+, which owns it$")
                                      .arg(QRegularExpression::escape(tree.deviceDir())),
                                  QRegularExpression::MultilineOption);
    QCOMPARE(said.count(line), 1);
    // Together with the count before, this means that the line about rights is the library's only
    // one, although three nodes could not be opened.
    QCOMPARE(said.count(QStringLiteral("kavoapi: ")), 1);
    const QJsonObject report = QJsonDocument::fromJson(cli.readAllStandardOutput()).object();
    const QJsonArray adapters = report[QStringLiteral("tree")][QStringLiteral("children")][0][QStringLiteral("children")].toArray();
    QCOMPARE(adapters.size(), 1);
    const QJsonArray targets = adapters[0][QStringLiteral("children")].toArray();
    QCOMPARE(targets.size(), 1);
    // isNull() is true for a JSON null but not for a missing key, so the report has to keep both
    // fields and set them to null.
    QVERIFY(targets[0][QStringLiteral("vendorId")].isNull());
    QVERIFY(targets[0][QStringLiteral("capacity")].isNull());
    // The LUNs still show, from the kernel's own list.
    QCOMPARE(targets[0][QStringLiteral("children")].toArray().size(), 3);
}

#include "tst_cliprocess.moc"
