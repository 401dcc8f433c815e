// Threads created suspended: nothing runs before resume(); closing never strands a thread.
#include "platform/faults.h"
#include "platform/thread.h"

#include <QTest>

#include <atomic>
#include <memory>

using namespace platform;

// The tests create threads with Thread::createSuspended, move them on through resume(),
// cancelIfNotStarted() or destruction of the handle, and read a counter or event that the body
// changes. Bodies capture a local counter by reference where the test waits for the thread, and
// shared state by value where the handle is closed first. Injected creation faults are global, so
// they are cleared between tests.
class TestThread : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after every test function, even a failed one, so an unused fault cannot
    // break the next test.
    void cleanup() { faults::clearAll(); }
    void bodyRunsOnlyAfterResume();
    void resumeTwiceRunsBodyOnce();
    void closingUnresumedThreadNeverRunsBody();
    void cancelIfNotStartedOnlyBeforeResume();
    void closingRunningThreadLetsItFinish();
    void creationFailureGivesNull();
    void idsAreDistinct();
};

void TestThread::bodyRunsOnlyAfterResume()
{
    std::atomic<int> runs{0};
    auto thread = Thread::createSuspended([&runs] { ++runs; });
    QVERIFY(thread);
    // A false result means the wait timed out; the 100 ms give a body that started too early time
    // to show up in the count.
    QVERIFY(!thread->wait(100));
    QCOMPARE(runs.load(), 0);
    QVERIFY(!thread->hasEnded());
    thread->resume();
    QVERIFY(thread->wait(5000));
    QVERIFY(thread->hasEnded());
    QCOMPARE(runs.load(), 1);
}

void TestThread::resumeTwiceRunsBodyOnce()
{
    std::atomic<int> runs{0};
    auto thread = Thread::createSuspended([&runs] { ++runs; });
    thread->resume();
    thread->resume();
    QVERIFY(thread->wait(5000));
    thread->resume();
    QCOMPARE(runs.load(), 1);
}

void TestThread::closingUnresumedThreadNeverRunsBody()
{
    auto runs = std::make_shared<std::atomic<int>>(0);
    auto thread = Thread::createSuspended([runs] { ++*runs; });
    QVERIFY(thread);
    thread.reset();  // joins the cancelled thread
    QCOMPARE(runs->load(), 0);
}

void TestThread::cancelIfNotStartedOnlyBeforeResume()
{
    std::atomic<int> runs{0};
    auto cancelled = Thread::createSuspended([&runs] { ++runs; });
    QVERIFY(cancelled->cancelIfNotStarted());
    QVERIFY(cancelled->wait(5000));
    cancelled->resume();  // too late: the thread has ended
    QCOMPARE(runs.load(), 0);

    auto started = Thread::createSuspended([&runs] { ++runs; });
    started->resume();
    // Once resumed, the cancel is refused whether or not the body has begun, so the shared count
    // goes from 0 to 1.
    QVERIFY(!started->cancelIfNotStarted());
    QVERIFY(started->wait(5000));
    QCOMPARE(runs.load(), 1);
}

void TestThread::closingRunningThreadLetsItFinish()
{
    auto release = std::make_shared<AutoResetEvent>();
    auto finished = std::make_shared<ManualResetEvent>();
    auto thread = Thread::createSuspended([release, finished] {
        release->wait(kInfinite);
        finished->set();
    });
    thread->resume();
    thread.reset();  // must not wait for the body, nor end it
    // The body is still blocked on release here; a reset() that waited for it would deadlock,
    // since release is set only afterwards.
    QVERIFY(!finished->isSignalled());
    release->set();
    QVERIFY(finished->wait(5000));
}

void TestThread::creationFailureGivesNull()
{
    faults::failNext(faults::Resource::Thread);
    std::atomic<int> runs{0};
    QVERIFY(!Thread::createSuspended([&runs] { ++runs; }));
    auto thread = Thread::createSuspended([&runs] { ++runs; });  // only the next one failed
    QVERIFY(thread);
    thread->resume();
    QVERIFY(thread->wait(5000));
    QCOMPARE(runs.load(), 1);
}

void TestThread::idsAreDistinct()
{
    // Neither thread is resumed, so both still exist when their ids are compared and an id cannot
    // have been reused.
    auto a = Thread::createSuspended([] {});
    auto b = Thread::createSuspended([] {});
    QVERIFY(a->id() != 0);
    QVERIFY(a->id() != b->id());
}

QTEST_GUILESS_MAIN(TestThread)
#include "tst_thread.moc"
