// Calls onto the GUI thread, synchronous or posted: they run there, in order, a flood of posts
// leaves the event loop its turns, and shutdown frees every caller and drops what is queued.
#include "platform/guicallqueue.h"
#include "platform/waitable.h"

#include <QCoreApplication>
#include <QTest>

#include <atomic>
#include <chrono>
#include <memory>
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
    void postsReturnAtOnceAndRunInOrderWithCalls();
    void aFloodOfPostsLeavesTheEventLoopItsTurns();
    void shutdownDropsQueuedPostsAndReleasesThem_data();
    void shutdownDropsQueuedPostsAndReleasesThem();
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

// A poster never waits for the GUI thread: here the GUI thread runs nothing until every post is
// made. What runs then keeps the order of the posts and of the synchronous calls between them.
void TestGuiCallQueue::postsReturnAtOnceAndRunInOrderWithCalls()
{
    auto queue = GuiCallQueue::create();
    GuiCallWaker waker(queue);
    static constexpr int kPosts = 300;
    std::vector<int> seen;  // touched only on the GUI thread
    std::thread poster([&] {
        for (int i = 0; i < kPosts; ++i)
            QVERIFY(queue->Post([&seen, i] { seen.push_back(i); }));
    });
    poster.join();  // returns without the GUI thread's help
    QVERIFY(seen.empty());
    std::atomic<bool> called{false};
    std::thread caller([&] {
        QVERIFY(queue->Post([&seen] { seen.push_back(kPosts); }));
        called = queue->Call([&seen] { seen.push_back(kPosts + 1); });
        QVERIFY(queue->Post([&seen] { seen.push_back(kPosts + 2); }));
    });
    QTRY_VERIFY_WITH_TIMEOUT(called, 10000);
    caller.join();
    // The call returned once it had run, with everything posted before it.
    QVERIFY(seen.size() >= std::size_t{kPosts + 2});
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), std::size_t{kPosts + 3}, 10000);
    for (int i = 0; i < kPosts + 3; ++i)
        QCOMPARE(seen[static_cast<std::size_t>(i)], i);
}

// Posts that take long together: the GUI thread runs them a slice at a time, and what else waits
// on its event loop runs between two slices, not after the whole flood.
void TestGuiCallQueue::aFloodOfPostsLeavesTheEventLoopItsTurns()
{
    auto queue = GuiCallQueue::create();
    GuiCallWaker waker(queue);
    static constexpr int kPosts = 100;
    static constexpr int kPostMs = 2;  // 200 ms in all, many slices' worth
    int ran = 0;
    int ranWhenTheEventCame = -1;
    // The event is queued by the first post, so it can only run once the GUI thread has left the
    // drain that runs that post.
    QVERIFY(queue->Post([&] {
        QMetaObject::invokeMethod(&waker, [&] { ranWhenTheEventCame = ran; }, Qt::QueuedConnection);
    }));
    for (int i = 0; i < kPosts; ++i) {
        QVERIFY(queue->Post([&ran] {
            std::this_thread::sleep_for(std::chrono::milliseconds(kPostMs));
            ++ran;
        }));
    }
    QTRY_COMPARE_WITH_TIMEOUT(ran, kPosts, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(ranWhenTheEventCame >= 0, 5000);
    QVERIFY2(ranWhenTheEventCame < kPosts, qPrintable(QString::number(ranWhenTheEventCame)));
}

void TestGuiCallQueue::shutdownDropsQueuedPostsAndReleasesThem_data()
{
    QTest::addColumn<bool>("fromGuiThread");
    QTest::newRow("posted by another thread") << false;
    QTest::newRow("posted on the GUI thread") << true;
}

// A window closing with posts still queued: none of them runs, what they hold is released at the
// shutdown, and later posts are refused (and released at once).
void TestGuiCallQueue::shutdownDropsQueuedPostsAndReleasesThem()
{
    QFETCH(bool, fromGuiThread);
    auto queue = GuiCallQueue::create();
    GuiCallWaker waker(queue);
    auto held = std::make_shared<int>(0);
    std::atomic<int> ran{0};
    const auto post = [&] {
        for (int i = 0; i < 10; ++i)
            QVERIFY(queue->Post([&ran, held] { ++ran; }));
    };
    if (fromGuiThread) {
        post();
    } else {
        std::thread poster(post);
        poster.join();
    }
    QCOMPARE(held.use_count(), 11);
    queue->Shutdown();
    QCOMPARE(held.use_count(), 1);
    std::thread late([&] { QVERIFY(!queue->Post([&ran, held] { ++ran; })); });
    late.join();
    QCOMPARE(held.use_count(), 1);
    QCoreApplication::processEvents();
    QTest::qWait(50);
    QCOMPARE(ran.load(), 0);
}

QTEST_GUILESS_MAIN(TestGuiCallQueue)
#include "tst_guicallqueue.moc"
