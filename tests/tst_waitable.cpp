// Events and the binary semaphore: who is woken, what is consumed, what times out.
#include "platform/thread.h"
#include "platform/waitable.h"
#include "testutil.h"

#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

using namespace platform;

class TestWaitable : public QObject
{
    Q_OBJECT

private slots:
    void autoResetEventStartsAsCreated_data();
    void autoResetEventStartsAsCreated();
    void setWithoutWaiterIsKeptOnce();
    void waitTimesOutWhenNotSet();
    void setWakesExactlyOneWaiter();
    void manualResetEventReleasesEveryWaiter();
    void waitAnyPrefersLowestIndexAndConsumesOnlyIt();
    void waitAnySeesThreadEnd();
    void waitAnyTimesOut();
    void waitAnyRejectsEmptyOrNullList();
    void signalRacingATimeOutIsNeverLost();
    void semaphoreCountsToOne();
    void semaphoreExcludesConcurrentHolders();
};

void TestWaitable::autoResetEventStartsAsCreated_data()
{
    QTest::addColumn<bool>("signalled");
    QTest::newRow("signalled") << true;
    QTest::newRow("not signalled") << false;
}

void TestWaitable::autoResetEventStartsAsCreated()
{
    QFETCH(bool, signalled);
    AutoResetEvent event(signalled);
    QCOMPARE(event.wait(0), signalled);
    QVERIFY(!event.wait(0));  // a signal, if any, was consumed by the first wait
}

void TestWaitable::setWithoutWaiterIsKeptOnce()
{
    AutoResetEvent event;
    event.set();
    event.set();
    QVERIFY(event.isSignalled());
    QVERIFY(event.wait(0));
    QVERIFY(!event.wait(0));
}

void TestWaitable::waitTimesOutWhenNotSet()
{
    AutoResetEvent event;
    Stopwatch watch;
    QVERIFY(!event.wait(100));
    QVERIFY(watch.elapsedMs() >= 90);
}

void TestWaitable::setWakesExactlyOneWaiter()
{
    AutoResetEvent event;
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            if (event.wait(kInfinite))
                ++woken;
        });
    }
    QTest::qWait(100);  // let all three block
    event.set();
    QTRY_COMPARE_WITH_TIMEOUT(woken.load(), 1, 5000);
    QTest::qWait(100);
    QCOMPARE(woken.load(), 1);
    QVERIFY(!event.isSignalled());  // the one signal went to a waiter, not into the event
    event.set();
    event.set();
    for (auto& waiter : waiters)
        waiter.join();
    QCOMPARE(woken.load(), 3);
}

void TestWaitable::manualResetEventReleasesEveryWaiter()
{
    ManualResetEvent event;
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            if (event.wait(kInfinite))
                ++woken;
        });
    }
    event.set();
    for (auto& waiter : waiters)
        waiter.join();
    QCOMPARE(woken.load(), 3);
    QVERIFY(event.wait(0));  // and it stays set
    event.reset();
    QVERIFY(!event.wait(0));
}

void TestWaitable::waitAnyPrefersLowestIndexAndConsumesOnlyIt()
{
    AutoResetEvent first;
    AutoResetEvent second(true);
    AutoResetEvent third(true);
    Waitable* const objects[] = {&first, &second, &third};
    QCOMPARE(waitAny(objects, 0), 1);
    QVERIFY(!second.isSignalled());
    QVERIFY(third.isSignalled());
    QCOMPARE(waitAny(objects, 0), 2);
    QCOMPARE(waitAny(objects, 0), kWaitTimeout);
}

void TestWaitable::waitAnySeesThreadEnd()
{
    AutoResetEvent never;
    AutoResetEvent release;
    auto thread = Thread::createSuspended([&release] { release.wait(kInfinite); });
    QVERIFY(thread);
    thread->resume();
    Waitable* const objects[] = {&never, &thread->endSignal()};
    QCOMPARE(waitAny(objects, 50), kWaitTimeout);
    release.set();
    QCOMPARE(waitAny(objects, 5000), 1);
    QCOMPARE(waitAny(objects, 0), 1);  // a thread's end stays signalled
}

void TestWaitable::waitAnyTimesOut()
{
    AutoResetEvent a;
    ManualResetEvent b;
    Waitable* const objects[] = {&a, &b};
    Stopwatch watch;
    QCOMPARE(waitAny(objects, 100), kWaitTimeout);
    QVERIFY(watch.elapsedMs() >= 90);
    // Signals arriving after the time-out are still there for the next wait.
    a.set();
    QCOMPARE(waitAny(objects, 0), 0);
}

void TestWaitable::waitAnyRejectsEmptyOrNullList()
{
    QCOMPARE(waitAny({}, 0), kWaitFailed);
    AutoResetEvent event(true);
    Waitable* const objects[] = {&event, nullptr};
    QCOMPARE(waitAny(objects, 0), kWaitFailed);
    QVERIFY(event.isSignalled());  // nothing consumed by a failed wait
}

// A waiter keeps timing out and waiting again while a setter hands it signals one at a time.
// A signal given to a waiter that has just timed out must stay available, or the handshake stalls.
void TestWaitable::signalRacingATimeOutIsNeverLost()
{
    AutoResetEvent work;
    AutoResetEvent done;
    constexpr int kRounds = 300;
    std::atomic<int> received{0};
    std::thread consumer([&] {
        while (received.load() < kRounds) {
            Waitable* const objects[] = {&work};
            if (waitAny(objects, 1) == 0) {
                ++received;
                done.set();
            }
        }
    });
    int acknowledged = 0;
    for (int round = 0; round < kRounds; ++round) {
        work.set();
        if (done.wait(5000))
            ++acknowledged;
        else
            break;
    }
    if (acknowledged < kRounds)
        received.store(kRounds);  // let the consumer end before the test fails
    consumer.join();
    QCOMPARE(acknowledged, kRounds);
}

void TestWaitable::semaphoreCountsToOne()
{
    BinarySemaphore available(true);
    QVERIFY(available.acquire(0));
    QVERIFY(!available.acquire(0));
    QVERIFY(available.release());
    QVERIFY(!available.release());  // the count never exceeds one
    QVERIFY(available.acquire(0));
    QVERIFY(!available.acquire(0));

    BinarySemaphore taken(false);
    QVERIFY(!taken.acquire(50));
}

void TestWaitable::semaphoreExcludesConcurrentHolders()
{
    BinarySemaphore lock(true);
    int counter = 0;  // deliberately unguarded but for the semaphore
    std::atomic<int> holders{0};
    std::atomic<bool> overlapped{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                lock.acquire();
                if (++holders > 1)
                    overlapped = true;
                ++counter;
                --holders;
                lock.release();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    QVERIFY(!overlapped);
    QCOMPARE(counter, 8000);
}

QTEST_GUILESS_MAIN(TestWaitable)
#include "tst_waitable.moc"
