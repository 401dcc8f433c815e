// Synchronous calls onto the GUI thread: they run there, in order, and shutdown frees every caller.
#include "platform/guicallqueue.h"
#include "platform/waitable.h"

#include <QCoreApplication>
#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

using namespace platform;

class TestGuiCallQueue : public QObject
{
    Q_OBJECT

private slots:
    void callRunsOnGuiThread();
    void callsFromManyThreadsAllRunInOrder();
    void callOnGuiThreadRunsAtOnce();
    void shutdownReleasesAWaitingCaller();
    void callsAfterShutdownAreRefused();
    void destroyedWakerRefusesCalls();
};

void TestGuiCallQueue::callRunsOnGuiThread()
{
    auto queue = GuiCallQueue::create();
    GuiCallWaker waker(queue);
    std::thread::id ranOn;
    int value = 0;  // written on the GUI thread, read by the caller after Call returns
    std::atomic<bool> ok{false};
    std::thread caller([&] {
        ok = queue->Call([&] {
            ranOn = std::this_thread::get_id();
            value = 42;
        });
    });
    QTRY_VERIFY_WITH_TIMEOUT(ok, 5000);  // processes events until the call has run
    caller.join();
    QCOMPARE(ranOn, std::this_thread::get_id());
    QCOMPARE(value, 42);
}

void TestGuiCallQueue::callsFromManyThreadsAllRunInOrder()
{
    auto queue = GuiCallQueue::create();
    GuiCallWaker waker(queue);
    constexpr int kThreads = 4;
    constexpr int kCalls = 200;
    std::vector<std::vector<int>> seen(kThreads);  // touched only on the GUI thread
    std::atomic<int> finished{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; ++t) {
        callers.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i)
                queue->Call([&, t, i] { seen[static_cast<std::size_t>(t)].push_back(i); });
            ++finished;
        });
    }
    QTRY_COMPARE_WITH_TIMEOUT(finished.load(), kThreads, 30000);
    for (auto& caller : callers)
        caller.join();
    for (const auto& calls : seen) {
        QCOMPARE(static_cast<int>(calls.size()), kCalls);
        QVERIFY(std::is_sorted(calls.begin(), calls.end()));
    }
}

void TestGuiCallQueue::callOnGuiThreadRunsAtOnce()
{
    auto queue = GuiCallQueue::create();
    GuiCallWaker waker(queue);
    bool ran = false;
    QVERIFY(queue->Call([&] { ran = true; }));
    QVERIFY(ran);
}

void TestGuiCallQueue::shutdownReleasesAWaitingCaller()
{
    auto queue = GuiCallQueue::create();
    GuiCallWaker waker(queue);
    std::atomic<bool> ran{false};
    std::atomic<int> result{-1};
    ManualResetEvent returned;
    std::thread caller([&] {
        result = queue->Call([&] { ran = true; }) ? 1 : 0;
        returned.set();
    });
    // The GUI thread does not process events here, as when it is busy closing the window.
    QVERIFY(!returned.wait(200));
    queue->Shutdown();
    QVERIFY(returned.wait(5000));
    caller.join();
    QCOMPARE(result.load(), 0);
    QCoreApplication::processEvents();
    QVERIFY(!ran);
}

void TestGuiCallQueue::callsAfterShutdownAreRefused()
{
    auto queue = GuiCallQueue::create();
    GuiCallWaker waker(queue);
    queue->Shutdown();
    bool ran = false;
    QVERIFY(!queue->Call([&] { ran = true; }));
    std::thread caller([&] { QVERIFY(!queue->Call([&] { ran = true; })); });
    caller.join();
    QVERIFY(!ran);
    QVERIFY(queue->IsShutDown());
}

void TestGuiCallQueue::destroyedWakerRefusesCalls()
{
    auto queue = GuiCallQueue::create();
    {
        GuiCallWaker waker(queue);
    }
    bool ran = false;
    std::thread caller([&] { QVERIFY(!queue->Call([&] { ran = true; })); });
    caller.join();
    QVERIFY(!ran);
}

QTEST_GUILESS_MAIN(TestGuiCallQueue)
#include "tst_guicallqueue.moc"
