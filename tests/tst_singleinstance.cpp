// One copy per user: a second start asks the first for its window and ends; a start while the
// first is still starting waits for it, at most 5 s.
#include "app/singleinstance.h"
#include "testutil.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

namespace {

const QString kName = QStringLiteral("OSTREL Velmora Utility Main Window Class");

}  // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void secondStartAsksTheFirstAndEnds();
    void startWhileTheFirstIsStartingWaitsForIt();
    void startGivesUpAfterFiveSeconds();
    void startAfterTheFirstEndedIsFirst();
    void lockThatCannotBeMadeCountsAsAnotherCopy();

private:
    QTemporaryDir m_dir;
};

void TestSingleInstance::secondStartAsksTheFirstAndEnds()
{
    CSingleInstance first(kName, m_dir.path());
    QVERIFY(first.Check());
    QVERIFY(first.Listen());
    QSignalSpy asked(&first, &CSingleInstance::activationRequested);

    CSingleInstance second(kName, m_dir.path());
    QVERIFY(!second.Check());
    QVERIFY(asked.wait(5000));
    QCOMPARE(asked.count(), 1);
}

void TestSingleInstance::startWhileTheFirstIsStartingWaitsForIt()
{
    CSingleInstance first(kName, m_dir.path());
    QVERIFY(first.Check());  // the lock is held: the first is still starting
    QSignalSpy asked(&first, &CSingleInstance::activationRequested);

    std::atomic<int> result{-1};
    std::atomic<std::int64_t> waitedMs{0};
    std::thread second([&] {
        Stopwatch watch;
        CSingleInstance start(kName, m_dir.path());
        result = start.Check() ? 1 : 0;
        waitedMs = watch.elapsedMs();
    });
    QTest::qWait(600);
    QCOMPARE(result.load(), -1);  // still waiting
    QVERIFY(first.Listen());      // the window exists now
    QVERIFY(QTest::qWaitFor([&] { return result.load() != -1; }, 10000));
    second.join();
    QCOMPARE(result.load(), 0);
    QVERIFY(waitedMs >= 500);
    QVERIFY(asked.count() == 1 || asked.wait(5000));
}

void TestSingleInstance::startGivesUpAfterFiveSeconds()
{
    CSingleInstance first(kName, m_dir.path());
    QVERIFY(first.Check());  // and never gets its window up
    Stopwatch watch;
    std::atomic<int> result{-1};
    std::thread second([&] {
        CSingleInstance start(kName, m_dir.path());
        result = start.Check() ? 1 : 0;
    });
    second.join();
    QCOMPARE(result.load(), 0);
    QVERIFY2(watch.elapsedMs() >= 4500 && watch.elapsedMs() < 15000, qPrintable(QString::number(watch.elapsedMs())));
}

void TestSingleInstance::startAfterTheFirstEndedIsFirst()
{
    {
        CSingleInstance first(kName, m_dir.path());
        QVERIFY(first.Check());
        QVERIFY(first.Listen());
    }
    CSingleInstance next(kName, m_dir.path());
    QVERIFY(next.Check());
    QVERIFY(next.Listen());
}

void TestSingleInstance::lockThatCannotBeMadeCountsAsAnotherCopy()
{
    // A file where the lock's folder should be: the lock cannot be made, even by root.
    const QString notAFolder = m_dir.filePath(QStringLiteral("not-a-folder"));
    QFile file(notAFolder);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    CSingleInstance start(kName, notAFolder);
    QVERIFY(!start.Check());
}

QTEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
