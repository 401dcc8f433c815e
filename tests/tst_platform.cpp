// The clock with its test seam, the computer name, the product version, the settings files the
// key refuses to read and the termination signals.
#include "platform/clock.h"
#include "platform/computername.h"
#include "platform/productversion.h"
#include "platform/replaceablefile.h"
#include "platform/settings.h"
#include "platform/terminationsignals.h"
#include "filefingerprint.h"
#include "stderrcapture.h"
#include "testutil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <unistd.h>
#include <functional>

#include <sys/stat.h>

namespace {

enum class FileKind { Missing, Small, AtTheLimit, OverTheLimit, Folder, Fifo };

// Makes the file the row asks for at `path`.
bool MakeFile(const QString& path, FileKind kind, const QByteArray& text = "[General]\nKept=1\n")
{
    QFile file(path);
    switch (kind) {
    case FileKind::Missing:
        return true;
    case FileKind::Small:
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    case FileKind::AtTheLimit:
    case FileKind::OverTheLimit: {
        // Junk, as a damaged file would hold; only its size matters.
        const qint64 size = platform::kSettingsFileSizeLimit + (kind == FileKind::OverTheLimit ? 1 : 0);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.resize(size);
    }
    case FileKind::Folder:
        return QDir().mkpath(path);
    case FileKind::Fifo:
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    }
    return false;
}

// Settings of both scopes in a directory of their own.
class SettingsDirectories
{
public:
    SettingsDirectories()
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("user"));
        QDir(m_dir.path()).mkpath(QStringLiteral("system"));
        platform::UseSettingsDirectories(UserFile().section(QLatin1Char('/'), 0, -2),
                                         SystemFile().section(QLatin1Char('/'), 0, -2));
    }
    ~SettingsDirectories() { platform::UseSettingsDirectories(QDir::tempPath(), QDir::tempPath()); }
    QString UserFile() const { return m_dir.filePath(QStringLiteral("user/Ostrel.conf")); }
    QString SystemFile() const { return m_dir.filePath(QStringLiteral("system/Ostrel.conf")); }

private:
    QTemporaryDir m_dir;
};

// Restores a signal's disposition on leaving.
class SavedDisposition
{
public:
    explicit SavedDisposition(int signalNumber) : m_signal(signalNumber) { sigaction(m_signal, nullptr, &m_saved); }
    ~SavedDisposition() { sigaction(m_signal, &m_saved, nullptr); }
    SavedDisposition(const SavedDisposition&) = delete;
    SavedDisposition& operator=(const SavedDisposition&) = delete;

private:
    int m_signal;
    struct sigaction m_saved{};
};


}  // namespace

Q_DECLARE_METATYPE(FileKind)

using namespace platform;

class TestPlatform : public QObject
{
    Q_OBJECT

private slots:
    void realClockCountsFromProgramStart();
    void manualClockDrivesTicksAndPauses();
    void computerNameRule_data();
    void computerNameRule();
    void computerNameOfThisMachine();
    void versionComesFromTheProject();

    void replaceableFiles_data();
    void replaceableFiles();
    void unreadableLinesAreKeptBeforeTheFileIsRewritten();
    void settingsThatCannotBeSavedAreSaidOnce();
    void settingsFileProblems_data();
    void settingsFileProblems();
    void damagedUserFileIsLeftAsItIs_data();
    void damagedUserFileIsLeftAsItIs();
    void damagedSystemFileIsSkipped_data();
    void damagedSystemFileIsSkipped();
    void settingsLockThatIsNoFileStopsWrites();

    void terminationSignalsArriveOnTheEventLoop_data();
    void terminationSignalsArriveOnTheEventLoop();
    void ignoredSignalStaysIgnored();
    void earlierHandlersComeBack();
    void onlyOneWatchAtATime();
};

void TestPlatform::realClockCountsFromProgramStart()
{
    const std::int64_t first = tickCountMs();
    QVERIFY(first >= 0);
    QVERIFY(first < 60 * 60 * 1000);  // counted from this program's start, not the machine's
    sleepMs(50);
    const std::int64_t second = tickCountMs();
    QVERIFY(second - first >= 45);
}

void TestPlatform::manualClockDrivesTicksAndPauses()
{
    ManualClock clock(1000);
    {
        ScopedClockSource useManual(clock);
        QCOMPARE(tickCountMs(), std::int64_t{1000});
        clock.advance(5000);
        QCOMPARE(tickCountMs(), std::int64_t{6000});
        Stopwatch watch;
        sleepMs(2000);  // a pause moves the manual clock instead of waiting
        QVERIFY(watch.elapsedMs() < 1000);
        QCOMPARE(tickCountMs(), std::int64_t{8000});
    }
    QVERIFY(tickCountMs() < 60 * 60 * 1000);  // back on the real clock
}

void TestPlatform::computerNameRule_data()
{
    QTest::addColumn<QString>("reported");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a name") << "storage-admin-01" << "storage-admin-01";
    QTest::newRow("none") << "" << "UNNAMED HOST";
    QTest::newRow("blank") << "  " << "UNNAMED HOST";
    QTest::newRow("long names are kept whole") << "averyveryverylonghostname" << "averyveryverylonghostname";
}

void TestPlatform::computerNameRule()
{
    QFETCH(QString, reported);
    QFETCH(QString, expected);
    QCOMPARE(computerNameFrom(reported), expected);
}

void TestPlatform::computerNameOfThisMachine()
{
    QVERIFY(!computerName().isEmpty());
}

void TestPlatform::versionComesFromTheProject()
{
    // The project version may give fewer than four parts; the missing ones are 0.
    QStringList expected = QStringLiteral(VELMORA_EXPECTED_VERSION).split(QLatin1Char('.'));
    while (expected.size() < 4)
        expected << QStringLiteral("0");
    QCOMPARE(productVersionText(), expected.join(QLatin1Char('.')));
    const ProductVersion version = productVersion();
    for (int i = 0; i < 4; ++i)
        QCOMPARE(int{version[static_cast<std::size_t>(i)]}, expected[i].toInt());
}

void TestPlatform::replaceableFiles_data()
{
    using Make = std::function<QString(const QTemporaryDir&)>;
    QTest::addColumn<Make>("make");
    QTest::addColumn<QString>("problem");  // a part of it; empty: replaceable
    const auto fifo = [](const QTemporaryDir& dir) {
        const QString path = dir.filePath(QStringLiteral("fifo"));
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
    };
    const auto linkTo = [](const Make& target) {
        return Make([target](const QTemporaryDir& dir) {
            const QString path = dir.filePath(QStringLiteral("link"));
            return QFile::link(target(dir), path) ? path : QString();
        });
    };
    const Make regular = [](const QTemporaryDir& dir) {
        const QString path = dir.filePath(QStringLiteral("old.prom"));
        return MakeFile(path, FileKind::Small) ? path : QString();
    };
    const Make folder = [](const QTemporaryDir& dir) { return dir.path(); };
    QTest::newRow("nothing yet") << Make([](const QTemporaryDir& dir) { return dir.filePath(QStringLiteral("new.prom")); }) << "";
    QTest::newRow("a regular file") << regular << "";
    QTest::newRow("a link to a regular file") << linkTo(regular) << "";
    QTest::newRow("a FIFO") << Make(fifo) << "is a FIFO; only a regular file is replaced";
    QTest::newRow("a device") << Make([](const QTemporaryDir&) { return QStringLiteral("/dev/full"); }) << "is a device";
    QTest::newRow("a directory") << folder << "is a directory";
    QTest::newRow("a link to a FIFO") << linkTo(fifo) << "is a FIFO";
    QTest::newRow("a link to a device") << linkTo([](const QTemporaryDir&) { return QStringLiteral("/dev/null"); }) << "is a device";
    QTest::newRow("a link to a directory") << linkTo(folder) << "is a directory";
    QTest::newRow("a link to nothing") << linkTo([](const QTemporaryDir& dir) { return dir.filePath(QStringLiteral("gone")); })
                                       << "is a symbolic link to nothing";
}

// Only what the check says, nothing written: the device rows name the system's own nodes.
void TestPlatform::replaceableFiles()
{
    using Make = std::function<QString(const QTemporaryDir&)>;
    QFETCH(Make, make);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const QString path = make(dir);
    QVERIFY(!path.isEmpty());
    const QString answer = platform::ReplaceableFileProblem(path);
    if (problem.isEmpty())
        QVERIFY2(answer.isEmpty(), qPrintable(answer));
    else
        QVERIFY2(answer.startsWith(path) && answer.contains(problem), qPrintable(answer));
}

void TestPlatform::unreadableLinesAreKeptBeforeTheFileIsRewritten()
{
    SettingsDirectories settings;
    const QByteArray damaged = "[General]\nKept=1\ngarbage line\n[Broken\nA=2\n";
    QVERIFY(MakeFile(settings.UserFile(), FileKind::Small, damaged));
    StderrCapture errors;
    for (int run = 0; run < 2; ++run) {
        const auto key = platform::OpenSettingsKey();
        QCOMPARE(key->value(QStringLiteral("Kept")).toInt(), 1);
        key->setValue(QStringLiteral("TreePaneWidth"), QByteArray(4, '\1'));
    }
    const QByteArray said = errors.text();
    QCOMPARE(said.count("has lines that cannot be read"), 1);
    QVERIFY2(said.contains((settings.UserFile() + QStringLiteral(".bad")).toUtf8()), said.constData());
    QFile copy(settings.UserFile() + QStringLiteral(".bad"));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), damaged);
    // The file itself is rewritten with what could be read and what was set.
    QSettings rewritten(settings.UserFile(), QSettings::NativeFormat);
    QCOMPARE(rewritten.status(), QSettings::NoError);
    QCOMPARE(rewritten.value(QStringLiteral("Kept")).toInt(), 1);
    QCOMPARE(rewritten.value(QStringLiteral("TreePaneWidth")).toByteArray(), QByteArray(4, '\1'));
}

void TestPlatform::settingsThatCannotBeSavedAreSaidOnce()
{
    SettingsDirectories settings;
    // The user's directory lies under a regular file: it can never be made, even by root.
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain"));
    QVERIFY(MakeFile(plain, FileKind::Small));
    platform::UseSettingsDirectories(plain + QStringLiteral("/config"), dir.path());
    StderrCapture errors;
    for (int run = 0; run < 2; ++run) {
        const auto key = platform::OpenSettingsKey();
        key->setValue(QStringLiteral("TreePaneWidth"), QByteArray(4, '\1'));
    }
    const QByteArray said = errors.text();
    QCOMPARE(said.count("settings cannot be saved to"), 1);
    QVERIFY2(said.contains((plain + QStringLiteral("/config/Ostrel.conf")).toUtf8()), said.constData());
}

void TestPlatform::settingsFileProblems_data()
{
    QTest::addColumn<FileKind>("kind");
    QTest::addColumn<QString>("problem");
    QTest::newRow("missing") << FileKind::Missing << "";
    QTest::newRow("small") << FileKind::Small << "";
    QTest::newRow("at the limit") << FileKind::AtTheLimit << "";
    QTest::newRow("over the limit") << FileKind::OverTheLimit << "is larger than 1048576 bytes (1048577 bytes)";
    QTest::newRow("a folder") << FileKind::Folder << "is not a regular file";
    QTest::newRow("a FIFO") << FileKind::Fifo << "is not a regular file";
}

void TestPlatform::settingsFileProblems()
{
    QFETCH(FileKind, kind);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Ostrel.conf"));
    QVERIFY(MakeFile(path, kind));
    QCOMPARE(platform::SettingsFileProblem(path), problem);
}

void TestPlatform::damagedUserFileIsLeftAsItIs_data()
{
    QTest::addColumn<FileKind>("kind");
    QTest::newRow("junk over the limit") << FileKind::OverTheLimit;
    QTest::newRow("a folder") << FileKind::Folder;
    QTest::newRow("a FIFO") << FileKind::Fifo;  // QSettings would wait for a writer for ever
}

void TestPlatform::damagedUserFileIsLeftAsItIs()
{
    QFETCH(FileKind, kind);
    SettingsDirectories settings;
    QVERIFY(MakeFile(settings.UserFile(), kind));
    QVERIFY(MakeFile(settings.SystemFile(), FileKind::Small, "[General]\nVelmoraDir=/opt/velmora/\n"));
    const QByteArray before = Fingerprint(settings.UserFile());

    const auto key = platform::OpenSettingsKey();
    QVERIFY(!key->value(QStringLiteral("Kept")).isValid());
    QCOMPARE(key->value(QStringLiteral("TreePaneWidth"), 280).toInt(), 280);  // the default
    // The values set at installation are still there.
    QCOMPARE(key->value(QStringLiteral("VelmoraDir")).toString(), QStringLiteral("/opt/velmora/"));
    key->setValue(QStringLiteral("TreePaneWidth"), QByteArray(4, '\1'));
    key->sync();
    QCOMPARE(key->status(), QSettings::AccessError);
    QCOMPARE(Fingerprint(settings.UserFile()), before);
}

void TestPlatform::damagedSystemFileIsSkipped_data()
{
    QTest::addColumn<FileKind>("kind");
    QTest::newRow("junk over the limit") << FileKind::OverTheLimit;
    QTest::newRow("a FIFO") << FileKind::Fifo;
}

void TestPlatform::damagedSystemFileIsSkipped()
{
    QFETCH(FileKind, kind);
    SettingsDirectories settings;
    QVERIFY(MakeFile(settings.UserFile(), FileKind::Small));
    QVERIFY(MakeFile(settings.SystemFile(), kind));
    const QByteArray systemBefore = Fingerprint(settings.SystemFile());
    {
        const auto key = platform::OpenSettingsKey();
        QCOMPARE(key->value(QStringLiteral("Kept")).toInt(), 1);
        key->setValue(QStringLiteral("TreePaneWidth"), 300);
        key->sync();
        QCOMPARE(key->status(), QSettings::NoError);
    }
    QCOMPARE(platform::OpenSettingsKey()->value(QStringLiteral("TreePaneWidth")).toInt(), 300);
    QCOMPARE(Fingerprint(settings.SystemFile()), systemBefore);
}

void TestPlatform::settingsLockThatIsNoFileStopsWrites()
{
    // QSettings locks the file before it writes; a lock that is a FIFO would stop the write for ever.
    SettingsDirectories settings;
    QVERIFY(MakeFile(settings.UserFile(), FileKind::Small));
    QVERIFY(MakeFile(settings.UserFile() + QStringLiteral(".lock"), FileKind::Fifo));
    const QByteArray before = Fingerprint(settings.UserFile());
    const auto key = platform::OpenSettingsKey();
    QCOMPARE(key->value(QStringLiteral("Kept")).toInt(), 1);  // reading takes no lock
    key->setValue(QStringLiteral("TreePaneWidth"), 300);
    key->sync();
    QCOMPARE(key->status(), QSettings::AccessError);
    QCOMPARE(Fingerprint(settings.UserFile()), before);
}

void TestPlatform::terminationSignalsArriveOnTheEventLoop_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestPlatform::terminationSignalsArriveOnTheEventLoop()
{
    QFETCH(int, signalNumber);
    platform::TerminationSignals watch;
    QVERIFY(watch.IsWatching());
    QSignalSpy requested(&watch, &platform::TerminationSignals::terminationRequested);
    raise(signalNumber);
    QVERIFY(requested.wait(5000));
    // A second one while the first is being handled asks again; the process lives on.
    raise(signalNumber);
    QTRY_COMPARE(requested.count(), 2);
    QCOMPARE(requested.at(0).at(0).toInt(), signalNumber);
    QCOMPARE(requested.at(1).at(0).toInt(), signalNumber);
}

void TestPlatform::ignoredSignalStaysIgnored()
{
    SavedDisposition saved(SIGHUP);
    std::signal(SIGHUP, SIG_IGN);  // as nohup starts a program
    platform::TerminationSignals watch;
    QSignalSpy requested(&watch, &platform::TerminationSignals::terminationRequested);
    raise(SIGHUP);
    raise(SIGTERM);
    QVERIFY(requested.wait(5000));
    QTest::qWait(100);
    QCOMPARE(requested.count(), 1);
    QCOMPARE(requested.at(0).at(0).toInt(), SIGTERM);
}

void TestPlatform::earlierHandlersComeBack()
{
    struct sigaction before{};
    sigaction(SIGTERM, nullptr, &before);
    {
        platform::TerminationSignals watch;
        struct sigaction during{};
        sigaction(SIGTERM, nullptr, &during);
        QVERIFY(during.sa_handler != before.sa_handler);
    }
    struct sigaction after{};
    sigaction(SIGTERM, nullptr, &after);
    QVERIFY(after.sa_handler == before.sa_handler);
}

void TestPlatform::onlyOneWatchAtATime()
{
    platform::TerminationSignals first;
    platform::TerminationSignals second;
    QVERIFY(first.IsWatching());
    QVERIFY(!second.IsWatching());
    QSignalSpy toFirst(&first, &platform::TerminationSignals::terminationRequested);
    raise(SIGINT);
    QVERIFY(toFirst.wait(5000));
}

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
