// One copy per user: a second start asks the first for its window and ends once the first has
// answered; a start while the first is still starting waits for it, at most 5 s; a copy that
// does not answer, or a folder for the lock that others could reach, is reported, never passed
// over in silence.
#include "app/instancedirectory.h"
#include "app/singleinstance.h"
#include "app/utilityapp.h"
#include "platform/dialogs.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QString kName = QStringLiteral("OSTREL Velmora Utility Main Window Class");
using Outcome = CSingleInstance::Outcome;

// Runs a start's check on a thread of its own, so this thread's event loop can answer for the
// copies it holds.
std::future<Outcome> CheckElsewhere(const QString& directory, int waitMs = CSingleInstance::kLockWaitMs)
{
    return std::async(std::launch::async, [directory, waitMs] {
        CSingleInstance start(kName, directory);
        start.SetWaitMs(waitMs);
        return start.Check();
    });
}

Outcome WaitFor(std::future<Outcome>& result)
{
    const bool ready = QTest::qWaitFor(
        [&] { return result.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }, 20000);
    return ready ? result.get() : Outcome::First;
}

mode_t ModeOf(const QString& path)
{
    struct stat status{};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

bool MakeFolder(const QString& path, mode_t mode)
{
    return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Records each message box instead of showing it.
class MessageBoxes
{
public:
    MessageBoxes()
        : m_hook([this](const platform::MessageBoxRequest& request) {
              shown.push_back(request);
              return QMessageBox::Ok;
          })
    {
    }
    std::vector<platform::MessageBoxRequest> shown;

private:
    platform::ScopedMessageBoxHook m_hook;
};

// Binds a socket at `path` and closes it without removing the file.
bool LeaveStaleSocket(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.size() >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

enum class Setup { Missing, Private, OpenToOthers, LinkToPrivate, File, OtherOwner };

// Makes `path` as the row asks; false when it cannot (another owner needs root).
bool Prepare(const QString& path, Setup setup, const QString& scratch)
{
    const QByteArray name = QFile::encodeName(path);
    switch (setup) {
    case Setup::Missing:
        return true;
    case Setup::Private:
        return MakeFolder(path, 0700);
    case Setup::OpenToOthers:
        return MakeFolder(path, 0755);
    case Setup::LinkToPrivate:
        return MakeFolder(scratch + QStringLiteral("/target"), 0700) &&
               ::symlink(QFile::encodeName(scratch + QStringLiteral("/target")).constData(), name.constData()) == 0;
    case Setup::File: {
        QFile file(path);
        return file.open(QIODevice::WriteOnly);
    }
    case Setup::OtherOwner:
        return ::geteuid() == 0 && MakeFolder(path, 0700) && ::chown(name.constData(), 65534, 65534) == 0;
    }
    return false;
}

}  // namespace

Q_DECLARE_METATYPE(Setup)

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void secondStartAsksTheFirstAndEnds();
    void startWhileTheFirstIsStartingWaitsForIt();
    void startGivesUpAfterFiveSeconds();
    void startAfterTheFirstEndedIsFirst();
    void staleSocketOfACrashedCopyIsTakenOver();
    void copyClosingWithoutAnAnswerIsNotHandedOver();
    void copyThatDoesNotAnswerIsReported();
    void silentHolderOfTheLockIsReported();
    void longRequestIsCutOff();

    void instanceDirectoryChoice_data();
    void instanceDirectoryChoice();
    void unusableFolderIsReported_data();
    void unusableFolderIsReported();

private:
    QTemporaryDir m_dir;
};

void TestSingleInstance::secondStartAsksTheFirstAndEnds()
{
    CSingleInstance first(kName, m_dir.path());
    QCOMPARE(first.Check(), Outcome::First);
    QVERIFY(first.Listen());
    QSignalSpy asked(&first, &CSingleInstance::activationRequested);

    auto second = CheckElsewhere(m_dir.path());
    QCOMPARE(WaitFor(second), Outcome::HandedOver);
    QCOMPARE(asked.count(), 1);  // asked before the second ended, not after
}

void TestSingleInstance::startWhileTheFirstIsStartingWaitsForIt()
{
    CSingleInstance first(kName, m_dir.path());
    QCOMPARE(first.Check(), Outcome::First);  // the lock is held: the first is still starting
    QSignalSpy asked(&first, &CSingleInstance::activationRequested);

    Stopwatch watch;
    auto second = CheckElsewhere(m_dir.path());
    QTest::qWait(600);
    QCOMPARE(second.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);  // still waiting
    QVERIFY(first.Listen());  // the window exists now
    QCOMPARE(WaitFor(second), Outcome::HandedOver);
    QVERIFY(watch.elapsedMs() >= 500);
    QCOMPARE(asked.count(), 1);
}

void TestSingleInstance::startGivesUpAfterFiveSeconds()
{
    CSingleInstance first(kName, m_dir.path());
    QCOMPARE(first.Check(), Outcome::First);  // and never gets its window up
    Stopwatch watch;
    auto second = CheckElsewhere(m_dir.path());
    QCOMPARE(WaitFor(second), Outcome::NotAnswering);
    QVERIFY2(watch.elapsedMs() >= 4500 && watch.elapsedMs() < 15000, qPrintable(QString::number(watch.elapsedMs())));
}

void TestSingleInstance::startAfterTheFirstEndedIsFirst()
{
    {
        CSingleInstance first(kName, m_dir.path());
        QCOMPARE(first.Check(), Outcome::First);
        QVERIFY(first.Listen());
    }
    CSingleInstance next(kName, m_dir.path());
    QCOMPARE(next.Check(), Outcome::First);
    QVERIFY(next.Listen());
}

void TestSingleInstance::staleSocketOfACrashedCopyIsTakenOver()
{
    // A socket file with nobody listening, as a copy that crashed leaves it.
    CSingleInstance probe(kName, m_dir.path());
    QVERIFY(LeaveStaleSocket(probe.ServerName()));
    QVERIFY(QFile::exists(probe.ServerName()));
    CSingleInstance next(kName, m_dir.path());
    QCOMPARE(next.Check(), Outcome::First);
    QVERIFY(next.Listen());
    auto third = CheckElsewhere(m_dir.path());
    QCOMPARE(WaitFor(third), Outcome::HandedOver);
}

void TestSingleInstance::copyClosingWithoutAnAnswerIsNotHandedOver()
{
    // The running copy has taken the connection but closes before it answers: the start must not
    // end as if it had handed over; it finds nobody afterwards and goes on as the first.
    CSingleInstance probe(kName, m_dir.path());
    auto closing = std::make_unique<QLocalServer>();
    closing->setSocketOptions(QLocalServer::UserAccessOption);
    QVERIFY(closing->listen(probe.ServerName()));
    auto start = CheckElsewhere(m_dir.path());
    QVERIFY(closing->waitForNewConnection(5000));
    closing.reset();  // stops listening, the connection goes unanswered
    QCOMPARE(WaitFor(start), Outcome::First);
}

void TestSingleInstance::copyThatDoesNotAnswerIsReported()
{
    // Listening but never answering: a copy whose window hangs.
    CSingleInstance probe(kName, m_dir.path());
    QLocalServer hung;
    hung.setSocketOptions(QLocalServer::UserAccessOption);
    QVERIFY(hung.listen(probe.ServerName()));

    MessageBoxes boxes;
    CSingleInstance start(kName, m_dir.path());
    start.SetWaitMs(500);
    int exitCode = -1;
    Stopwatch watch;
    QVERIFY(!PassSingleInstanceCheck(start, exitCode));  // this thread cannot answer meanwhile
    QVERIFY(watch.elapsedMs() >= 400);
    QCOMPARE(exitCode, 1);
    QCOMPARE(boxes.shown.size(), std::size_t{1});
    QVERIFY(boxes.shown[0].text.startsWith(QStringLiteral("Velmora Utility is already starting or not responding.")));
    QCOMPARE(boxes.shown[0].caption, QStringLiteral("Velmora Utility"));
    QCOMPARE(boxes.shown[0].icon, QMessageBox::Warning);
}

void TestSingleInstance::silentHolderOfTheLockIsReported()
{
    CSingleInstance holder(kName, m_dir.path());
    QCOMPARE(holder.Check(), Outcome::First);  // holds the lock and never gets further

    MessageBoxes boxes;
    CSingleInstance start(kName, m_dir.path());
    start.SetWaitMs(300);
    int exitCode = -1;
    QVERIFY(!PassSingleInstanceCheck(start, exitCode));
    QCOMPARE(exitCode, 1);
    QCOMPARE(boxes.shown.size(), std::size_t{1});
    QCOMPARE(boxes.shown[0].text, start.Message(Outcome::NotAnswering));
    QCOMPARE(boxes.shown[0].icon, QMessageBox::Warning);
}

void TestSingleInstance::longRequestIsCutOff()
{
    CSingleInstance first(kName, m_dir.path());
    QCOMPARE(first.Check(), Outcome::First);
    QVERIFY(first.Listen());
    QSignalSpy asked(&first, &CSingleInstance::activationRequested);
    QLocalSocket talker;
    talker.connectToServer(first.ServerName());
    QVERIFY(talker.waitForConnected(2000));
    talker.write(QByteArray(100000, 'x') + CSingleInstance::kActivateRequest);
    QTRY_COMPARE(talker.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(asked.count(), 0);
}

void TestSingleInstance::instanceDirectoryChoice_data()
{
    QTest::addColumn<Setup>("runtime");
    QTest::addColumn<bool>("usesRuntime");
    QTest::newRow("runtime folder private") << Setup::Private << true;
    QTest::newRow("no runtime folder") << Setup::Missing << false;
    QTest::newRow("runtime folder open to others") << Setup::OpenToOthers << false;
    QTest::newRow("runtime folder is a link") << Setup::LinkToPrivate << false;
    QTest::newRow("runtime folder is a file") << Setup::File << false;
    QTest::newRow("runtime folder of another user") << Setup::OtherOwner << false;
}

void TestSingleInstance::instanceDirectoryChoice()
{
    QFETCH(Setup, runtime);
    QFETCH(bool, usesRuntime);
    QTemporaryDir scratch;
    const QString runtimePath = scratch.filePath(QStringLiteral("runtime"));
    if (!Prepare(runtimePath, runtime, scratch.path()))
        QSKIP("cannot give a folder to another user without root");
    const QString temporary = scratch.filePath(QStringLiteral("tmp"));
    QVERIFY(MakeFolder(temporary, 01777));

    const InstanceDirectory chosen =
        ChooseInstanceDirectory(runtime == Setup::Missing ? QString() : runtimePath, temporary);
    QCOMPARE(chosen.problem, QString());
    const QString own = temporary + QStringLiteral("/velmora-") + QString::number(::geteuid());
    QCOMPARE(chosen.path, usesRuntime ? runtimePath : own);
    if (!usesRuntime)
        QCOMPARE(ModeOf(own), mode_t{0700});
    if (runtime == Setup::OpenToOthers)
        QCOMPARE(ModeOf(runtimePath), mode_t{0755});  // never changed, only passed over
}

void TestSingleInstance::unusableFolderIsReported_data()
{
    QTest::addColumn<Setup>("own");
    QTest::addColumn<QString>("problem");
    QTest::newRow("open to others") << Setup::OpenToOthers << "can be reached by other users (mode 0755)";
    QTest::newRow("a link to a private folder") << Setup::LinkToPrivate << "is a link";
    QTest::newRow("a file") << Setup::File << "is not a folder";
    QTest::newRow("another user's") << Setup::OtherOwner << "belongs to another user";
}

void TestSingleInstance::unusableFolderIsReported()
{
    QFETCH(Setup, own);
    QFETCH(QString, problem);
    QTemporaryDir scratch;
    const QString temporary = scratch.filePath(QStringLiteral("tmp"));
    QVERIFY(MakeFolder(temporary, 01777));
    const QString ownPath = temporary + QStringLiteral("/velmora-") + QString::number(::geteuid());
    if (!Prepare(ownPath, own, scratch.path()))
        QSKIP("cannot give a folder to another user without root");

    // No usable runtime folder: the one of our own under the temporary folder is taken as found.
    const InstanceDirectory chosen = ChooseInstanceDirectory(QString(), temporary);
    QCOMPARE(chosen.path, ownPath);
    QCOMPARE(chosen.problem, problem);

    MessageBoxes boxes;
    CSingleInstance start(kName, chosen);
    int exitCode = -1;
    QVERIFY(!PassSingleInstanceCheck(start, exitCode));
    QCOMPARE(exitCode, 1);
    QCOMPARE(boxes.shown.size(), std::size_t{1});
    QCOMPARE(boxes.shown[0].icon, QMessageBox::Critical);
    QVERIFY2(boxes.shown[0].text.contains(ownPath + QStringLiteral(", which keeps it to one copy per user, ") + problem),
             qPrintable(boxes.shown[0].text));
    QVERIFY(!QFile::exists(start.ServerName() + QStringLiteral(".lock")));  // nothing made inside

    // The same folder given directly, as a test or a caller may: checked all the same.
    CSingleInstance direct(kName, ownPath);
    QCOMPARE(direct.Check(), Outcome::UnusableFolder);
}

QTEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
