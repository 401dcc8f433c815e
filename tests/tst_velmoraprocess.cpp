// The real program, started as a process on the offscreen platform against the demo SAN, with
// its settings, runtime and temporary folders of its own: a termination signal closes it as
// File, Exit does, a start during a close gets a window of its own, a second start hands over to
// the running copy, and damaged settings never stop or hang a start.
#include "app/windowplacement.h"
#include "bigtopology.h"
#include "filefingerprint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCryptographicHash>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <climits>
#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kSocketName = QStringLiteral("OSTREL Velmora Utility Main Window Class");
constexpr int kStartMs = 30000;
constexpr int kRunMs = 90000;

bool MakePrivateFolder(const QString& path)
{
    return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), 0700) == 0;
}

// The folders one user's runs share: settings, the system-wide settings, the runtime folder and
// the temporary folder.
class Home
{
public:
    Home()
    {
        for (const char* folder : {"config", "system", "runtime", "tmp"})
            MakePrivateFolder(m_dir.filePath(QString::fromLatin1(folder)));
    }
    QString Path(const char* folder) const { return m_dir.filePath(QString::fromLatin1(folder)); }
    QString SettingsFile() const { return Path("config") + QStringLiteral("/Ostrel.conf"); }
    QString SystemSettingsFile() const { return Path("system") + QStringLiteral("/Ostrel.conf"); }
    QString SocketPath() const { return Path("runtime") + QLatin1Char('/') + kSocketName; }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("KAVO_BACKEND"), QStringLiteral("sim"));
        environment.insert(QStringLiteral("KAVO_TOPOLOGY"), QString());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), Path("config"));
        environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), Path("system"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), Path("runtime"));
        environment.insert(QStringLiteral("TMPDIR"), Path("tmp"));
        environment.remove(QStringLiteral("VELMORA_TEST_CLOSE_PAUSE_MS"));
        return environment;
    }

    // The program holds its close for `ms` once it begins, so a test can act during it.
    QProcessEnvironment EnvironmentHoldingTheClose(int ms) const
    {
        QProcessEnvironment environment = Environment();
        environment.insert(QStringLiteral("VELMORA_TEST_CLOSE_PAUSE_MS"), QString::number(ms));
        return environment;
    }

    QVariant Setting(const QString& name) const
    {
        return QSettings(SettingsFile(), QSettings::IniFormat).value(name);
    }

private:
    QTemporaryDir m_dir;
};

// One run of the program.
class Run
{
public:
    explicit Run(const QProcessEnvironment& environment, const QStringList& arguments = {})
    {
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral(VELMORA_PROGRAM), arguments);
        m_process.waitForStarted(kStartMs);
    }
    ~Run()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    bool Running() const { return m_process.state() == QProcess::Running; }
    void Signal(int signalNumber) const { ::kill(pid_t(m_process.processId()), signalNumber); }
    bool Finish(int ms = kRunMs) { return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(ms); }
    bool ExitedCleanly() const
    {
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }
    QProcess& Process() { return m_process; }

    // Waits for a line on stderr that contains `text`; false when the program ended first.
    bool WaitForError(const QString& text, int ms = kStartMs)
    {
        return QTest::qWaitFor([&] { return Errors().contains(text) || !Running(); }, ms) && Errors().contains(text);
    }
    QString Errors()
    {
        m_errors += QString::fromLocal8Bit(m_process.readAllStandardError());
        return m_errors;
    }
    QString Output() { return QString::fromLocal8Bit(m_process.readAllStandardOutput()); }
    // For failure messages.
    QString Describe()
    {
        return QStringLiteral("state %1, exit status %2, exit code %3, error %4: %5")
            .arg(int(m_process.state()))
            .arg(int(m_process.exitStatus()))
            .arg(m_process.exitCode())
            .arg(m_process.errorString(), Errors());
    }

private:
    QProcess m_process;
    QString m_errors;
};

// Up: its socket is there for later starts (its window exists, and termination signals are watched).
bool WaitUntilUp(Run& run, const Home& home)
{
    return QTest::qWaitFor([&] { return QFileInfo::exists(home.SocketPath()) || !run.Running(); }, kStartMs) &&
           run.Running();
}

// Asks a copy started with a held close to close, and waits until it is held there.
bool CloseAndHold(Run& run)
{
    run.Signal(SIGTERM);
    return run.WaitForError(QStringLiteral("closing, held"));
}

QByteArray PlacementRecord(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
{
    WindowPlacement placement;
    placement.left = left;
    placement.top = top;
    placement.right = right;
    placement.bottom = bottom;
    return EncodeWindowPlacement(placement);
}

bool WriteSettings(const QString& path, const QByteArray& placement)
{
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(QStringLiteral("WindowPlacement"), placement);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

enum class Damage { UserFifo, UserJunk, SystemFifo, SystemJunk, GiantPlacement };

}  // namespace

Q_DECLARE_METATYPE(Damage)

class TestVelmoraProcess : public QObject
{
    Q_OBJECT

private slots:
    void terminationSignalClosesAsFileExit_data();
    void terminationSignalClosesAsFileExit();
    void moreSignalsDuringTheClose_data();
    void moreSignalsDuringTheClose();
    void closeDuringALongLibraryStartEndsWithoutIt();
    void startDuringACloseGetsAWindowOfItsOwn();
    void secondStartHandsOverToTheRunningCopy();
    void damagedSettingsDoNotStopTheStart_data();
    void damagedSettingsDoNotStopTheStart();
    void withoutRuntimeFolderAPrivateOneIsMadeQuietly();
    void withoutADisplayOneLineAndStatusOne_data();
    void withoutADisplayOneLineAndStatusOne();
};

void TestVelmoraProcess::terminationSignalClosesAsFileExit_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestVelmoraProcess::terminationSignalClosesAsFileExit()
{
    QFETCH(int, signalNumber);
    Home home;
    Run run(home.Environment());
    QVERIFY2(WaitUntilUp(run, home), qPrintable(run.Describe()));
    QVERIFY(!QFileInfo::exists(home.SettingsFile()) || !home.Setting(QStringLiteral("WindowPlacement")).isValid());
    run.Signal(signalNumber);
    QVERIFY(run.Finish());
    QVERIFY2(run.ExitedCleanly(), qPrintable(run.Errors()));
    // What the close writes: the placement and the tree pane's width.
    const auto placement = DecodeWindowPlacement(home.Setting(QStringLiteral("WindowPlacement")).toByteArray());
    QVERIFY(placement);
    // The tree pane's default width: at least 280 pixels, more where the font needs it for a whole
    // adapter text (what it is at a given font, tst_mainframeview checks).
    const QByteArray width = home.Setting(QStringLiteral("TreePaneWidth")).toByteArray();
    QCOMPARE(width.size(), 4);
    const auto pixels = qFromLittleEndian<std::uint32_t>(width.constData());
    QVERIFY2(pixels >= 280 && pixels < 1000, qPrintable(QString::number(pixels)));
    QVERIFY(!QFileInfo::exists(home.SocketPath()));
}

void TestVelmoraProcess::moreSignalsDuringTheClose_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("saved");
    QTest::newRow("a second one is taken as the first") << 2 << true;
    QTest::newRow("the third ends at once") << 3 << false;
}

void TestVelmoraProcess::moreSignalsDuringTheClose()
{
    QFETCH(int, count);
    QFETCH(bool, saved);
    Home home;
    Run run(home.EnvironmentHoldingTheClose(4000));
    QVERIFY2(WaitUntilUp(run, home), qPrintable(run.Describe()));
    QVERIFY(CloseAndHold(run));
    for (int i = 1; i < count; ++i) {
        QTest::qWait(200);  // two signals pending at once would arrive as one
        run.Signal(SIGTERM);
    }
    QVERIFY(run.Finish());
    if (saved) {
        QVERIFY2(run.ExitedCleanly(), qPrintable(run.Errors()));
        QVERIFY(DecodeWindowPlacement(home.Setting(QStringLiteral("WindowPlacement")).toByteArray()));
    } else {
        QCOMPARE(run.Process().exitStatus(), QProcess::CrashExit);  // ended by the signal itself
        QVERIFY(!home.Setting(QStringLiteral("WindowPlacement")).isValid());
    }
}

void TestVelmoraProcess::closeDuringALongLibraryStartEndsWithoutIt()
{
    Home home;
    const QString topology = home.Path("tmp") + QStringLiteral("/slow.json");
    QVERIFY(WriteBigTopology(topology, 12000, BigTopologyEnd::Broken));
    QProcessEnvironment environment = home.Environment();
    environment.insert(QStringLiteral("KAVO_TOPOLOGY"), topology);
    Run run(environment);
    QVERIFY2(WaitUntilUp(run, home), qPrintable(run.Describe()));
    run.Signal(SIGTERM);
    QVERIFY(run.Finish());
    QVERIFY2(run.ExitedCleanly(), qPrintable(run.Describe()));
    // Its settings are written; the read it did not wait for never got to say how it ended.
    QVERIFY(DecodeWindowPlacement(home.Setting(QStringLiteral("WindowPlacement")).toByteArray()));
    QVERIFY2(!run.Errors().contains(QStringLiteral("kavoapi:")), qPrintable(run.Errors()));

    // Where the read is let to end, it does say so.
    Run patient(environment, {QStringLiteral("--quit-after-first-pass")});
    QVERIFY(patient.Finish());
    QVERIFY2(patient.ExitedCleanly(), qPrintable(patient.Describe()));
    QVERIFY2(patient.Errors().contains(QStringLiteral("duplicate port WWN")), qPrintable(patient.Errors()));
}

void TestVelmoraProcess::startDuringACloseGetsAWindowOfItsOwn()
{
    // The first copy is held in its close; a start meanwhile must not hand over to it and end
    // with no window.
    Home home;
    Run first(home.EnvironmentHoldingTheClose(6000));
    QVERIFY2(WaitUntilUp(first, home), qPrintable(first.Describe()));
    QVERIFY(CloseAndHold(first));

    Run second(home.Environment());
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(home.SocketPath()) || !second.Running(); }, kStartMs));
    QVERIFY(first.Running());  // the second has come this far while the first was still closing
    QVERIFY(first.Finish());
    QVERIFY(first.ExitedCleanly());
    QVERIFY2(second.Running(), qPrintable(second.Describe()));  // not handed over to a copy going away
    QVERIFY(QFileInfo::exists(home.SocketPath()));  // its own, which the first's close left alone

    // And the second is the copy later starts find.
    Run third(home.Environment());
    QVERIFY(third.Finish(kStartMs));
    QVERIFY(third.ExitedCleanly());
    QVERIFY(second.Running());
    second.Signal(SIGTERM);
    QVERIFY(second.Finish());
    QVERIFY(second.ExitedCleanly());
}

void TestVelmoraProcess::secondStartHandsOverToTheRunningCopy()
{
    Home home;
    Run first(home.Environment());
    QVERIFY2(WaitUntilUp(first, home), qPrintable(first.Describe()));
    Run second(home.Environment());
    QVERIFY(second.Finish(kStartMs));
    QVERIFY2(second.ExitedCleanly(), qPrintable(second.Errors()));
    QVERIFY(first.Running());
    first.Signal(SIGTERM);
    QVERIFY(first.Finish());
    QVERIFY(first.ExitedCleanly());
}

void TestVelmoraProcess::damagedSettingsDoNotStopTheStart_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::newRow("user settings a FIFO") << Damage::UserFifo;
    QTest::newRow("user settings 3 MB of junk") << Damage::UserJunk;
    QTest::newRow("system-wide settings a FIFO") << Damage::SystemFifo;
    QTest::newRow("system-wide settings 3 MB of junk") << Damage::SystemJunk;
    QTest::newRow("placement 0,0 to INT_MAX,INT_MAX") << Damage::GiantPlacement;
}

void TestVelmoraProcess::damagedSettingsDoNotStopTheStart()
{
    QFETCH(Damage, damage);
    Home home;
    const bool userDamaged = damage == Damage::UserFifo || damage == Damage::UserJunk;
    const QString damaged = userDamaged ? home.SettingsFile() : home.SystemSettingsFile();
    switch (damage) {
    case Damage::UserFifo:
    case Damage::SystemFifo:
        QCOMPARE(::mkfifo(QFile::encodeName(damaged).constData(), 0600), 0);
        break;
    case Damage::UserJunk:
    case Damage::SystemJunk: {
        QFile file(damaged);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray junk(3 * 1024 * 1024, '\0');
        for (qsizetype i = 0; i < junk.size(); ++i)
            junk[i] = char("[=\n\\@x\"#"[(i * 7919) % 8]);
        QCOMPARE(file.write(junk), junk.size());
        break;
    }
    case Damage::GiantPlacement:
        QVERIFY(WriteSettings(home.SettingsFile(), PlacementRecord(0, 0, INT_MAX, INT_MAX)));
        break;
    }
    const QByteArray before = Fingerprint(damaged);

    Run run(home.Environment(), {QStringLiteral("--quit-after-first-pass")});
    QVERIFY2(run.Finish(), "the start hung");
    QVERIFY2(run.ExitedCleanly(), qPrintable(run.Errors()));
    const QString output = run.Output();
    QVERIFY2(output.contains(QStringLiteral("first pass ended after")),
             qPrintable(QStringLiteral("stdout: \"%1\"; %2").arg(output, run.Describe())));
    if (damage == Damage::GiantPlacement) {
        // The window came up cut to the screen, and that is what is kept for the next start.
        const auto placement = DecodeWindowPlacement(home.Setting(QStringLiteral("WindowPlacement")).toByteArray());
        QVERIFY(placement);
        QVERIFY(placement->NormalRect().width() <= 10000 && placement->NormalRect().height() <= 10000);
        return;
    }
    QCOMPARE(Fingerprint(damaged), before);  // neither read through nor rewritten
    QVERIFY2(run.Errors().contains(QStringLiteral("Velmora Utility: the ")), qPrintable(run.Errors()));
    if (!userDamaged)
        QVERIFY(DecodeWindowPlacement(home.Setting(QStringLiteral("WindowPlacement")).toByteArray()));
}

void TestVelmoraProcess::withoutRuntimeFolderAPrivateOneIsMadeQuietly()
{
    Home home;
    QProcessEnvironment environment = home.Environment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    QVERIFY(::chmod(QFile::encodeName(home.Path("tmp")).constData(), 01777) == 0);
    Run run(environment, {QStringLiteral("--quit-after-first-pass")});
    QVERIFY(run.Finish());
    QVERIFY2(run.ExitedCleanly(), qPrintable(run.Errors()));
    QVERIFY2(!run.Errors().contains(QStringLiteral("XDG_RUNTIME_DIR")), qPrintable(run.Errors()));
    const QString own = home.Path("tmp") + QStringLiteral("/velmora-") + QString::number(::geteuid());
    struct stat status{};
    QCOMPARE(::lstat(QFile::encodeName(own).constData(), &status), 0);
    QVERIFY(S_ISDIR(status.st_mode));
    QCOMPARE(status.st_mode & 07777, mode_t{0700});
}

void TestVelmoraProcess::withoutADisplayOneLineAndStatusOne_data()
{
    QTest::addColumn<QString>("display");
    QTest::newRow("no display named") << QString();
    QTest::newRow("a display nobody serves") << QStringLiteral(":4093");
}

void TestVelmoraProcess::withoutADisplayOneLineAndStatusOne()
{
    QFETCH(QString, display);
    Home home;
    QProcessEnvironment environment = home.Environment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    if (!display.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), display);
    Run run(environment);
    QVERIFY(run.Finish());
    QVERIFY2(run.Process().exitStatus() == QProcess::NormalExit, qPrintable(run.Describe()));
    QCOMPARE(run.Process().exitCode(), 1);
    const QStringList lines = run.Errors().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.front().startsWith(QStringLiteral("Velmora Utility: no display to open the window on (")),
             qPrintable(lines.front()));
    QVERIFY2(lines.front().contains(display.isEmpty() ? QStringLiteral("DISPLAY not set") : "DISPLAY=" + display),
             qPrintable(lines.front()));
    QVERIFY(!QFileInfo::exists(home.SocketPath()));
}

QTEST_GUILESS_MAIN(TestVelmoraProcess)
#include "tst_velmoraprocess.moc"
