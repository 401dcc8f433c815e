// The worker thread: creation, resume, signal and the bounded stop, with their failure paths.
#include "discovery/workerthread.h"
#include "platform/faults.h"
#include "testutil.h"

#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

using namespace platform;

namespace {

// What a body shares with the test; owned by the test, outliving every thread.
struct Probe
{
    // Has to be set before Resume() when the body is serveUntilStopped, which uses it without a
    // null check. Tests with the other two bodies leave it null.
    CWorkerThread* worker = nullptr;
    std::atomic<int> runs{0};
    std::atomic<int> wakeUps{0};
    std::atomic<bool> sawStopRequest{false};
    AutoResetEvent release;
    // Manual-reset, so a test can wait for it and still find it set in a later check.
    ManualResetEvent finished;
};

// The count goes up before the event is set, so a test that has waited for finished reads the
// final number of runs.
void countRun(void* argument)
{
    auto* probe = static_cast<Probe*>(argument);
    ++probe->runs;
    probe->finished.set();
}

// Waits for its wake-up event until asked to stop, as the long-lived discovery threads do.
void serveUntilStopped(void* argument)
{
    auto* probe = static_cast<Probe*>(argument);
    // Fetched once, before the loop, because Stop() leaves the worker without an event and the
    // body must not depend on asking for it again.
    const auto wake = probe->worker->WakeEvent();
    ++probe->runs;
    while (wake->wait(kInfinite)) {
        // Checked before counting, so the wake-up that brings the stop request is left out: one
        // Signal() that is served and then Stop() give wakeUps == 1.
        if (probe->worker->IsStopRequested()) {
            probe->sawStopRequest = true;
            break;
        }
        ++probe->wakeUps;
    }
    probe->finished.set();
}

// Busy until the test releases it; never looks at its worker.
void busyUntilReleased(void* argument)
{
    auto* probe = static_cast<Probe*>(argument);
    ++probe->runs;
    // Waits on the probe's event, not the worker's, so neither Signal() nor Stop() can end this
    // body.
    probe->release.wait(kInfinite);
    probe->finished.set();
}

// A subclass that stops its thread before the base destructor runs.
class StoppingWorker : public CWorkerThread
{
public:
    // The base destructor does not wait for a running body, so a subclass that needs the wait has
    // to call Stop() itself while its own part still exists.
    ~StoppingWorker() override { Stop(); }
};

}  // namespace

class TestWorkerThread : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this after each test function and data row, even a failed one, so an injected
    // failure that was not used up cannot reach the next test.
    void cleanup() { faults::clearAll(); }
    void constructedIdle();
    void stopWithoutCreateReturnsAtOnce();
    void resumeWithoutThreadDoesNothing();
    void createFailure_data();
    void createFailure();
    void bodyWaitsForResume();
    void signalWakesBodyAndStopEndsIt();
    void stopOnBusyThreadGivesUpAfterFiveSeconds();
    void secondStopDoesNothing();
    void stopOnUnresumedThreadEndsItAtOnce();
    void deletingEndedSubclassReturnsAtOnce();
    void deletingPlainWorkerDoesNotWait();
    void createTwiceKeepsTheFirstThread();
    void signalFromAnotherThreadWhileStopping();
};

void TestWorkerThread::constructedIdle()
{
    CWorkerThread worker;
    QVERIFY(!worker.HasEvent());
    QVERIFY(!worker.HasThread());
    QCOMPARE(worker.ThreadId(), 0u);
    QVERIFY(!worker.IsStopRequested());
    QVERIFY(!worker.Signal());
}

void TestWorkerThread::stopWithoutCreateReturnsAtOnce()
{
    CWorkerThread worker;
    Stopwatch watch;
    worker.Stop();
    QVERIFY(watch.elapsedMs() < 1000);
    QVERIFY(!worker.IsStopRequested());  // nothing to stop, so nothing was asked
}

void TestWorkerThread::resumeWithoutThreadDoesNothing()
{
    CWorkerThread worker;
    worker.Resume();
    QVERIFY(!worker.HasThread());
}

void TestWorkerThread::createFailure_data()
{
    // The resource travels as a plain int, which needs no metatype registration, and is cast back
    // in the test.
    QTest::addColumn<int>("failing");
    QTest::newRow("event") << int(faults::Resource::Event);
    QTest::newRow("thread") << int(faults::Resource::Thread);
}

void TestWorkerThread::createFailure()
{
    QFETCH(int, failing);
    faults::failNext(faults::Resource(failing));
    Probe probe;
    CWorkerThread worker;
    QVERIFY(!worker.Create(countRun, &probe));
    QVERIFY(!worker.HasEvent());  // a created event is closed again when the thread fails
    QVERIFY(!worker.HasThread());
    Stopwatch watch;
    worker.Stop();
    QVERIFY(watch.elapsedMs() < 1000);
    QCOMPARE(probe.runs.load(), 0);
}

void TestWorkerThread::bodyWaitsForResume()
{
    Probe probe;
    CWorkerThread worker;
    const ThreadHandle thread = worker.Create(countRun, &probe);
    QVERIFY(thread);
    QVERIFY(worker.HasEvent());
    QCOMPARE(worker.ThreadId(), thread->id());
    // The thread exists but is suspended. A body that started early would set the event within
    // these 100 ms.
    QVERIFY(!probe.finished.wait(100));
    worker.Resume();
    QVERIFY(probe.finished.wait(5000));
    QCOMPARE(probe.runs.load(), 1);
    // The body sets finished while still running, so the end of the thread is a separate wait.
    QVERIFY(thread->wait(5000));
}

void TestWorkerThread::signalWakesBodyAndStopEndsIt()
{
    Probe probe;
    CWorkerThread worker;
    probe.worker = &worker;
    QVERIFY(worker.Create(serveUntilStopped, &probe));
    worker.Resume();
    QVERIFY(!worker.IsStopRequested());
    QVERIFY(worker.Signal());
    // Stop() must not come before this wake-up is counted. Otherwise the body could find the stop
    // request on its first wake-up and leave with wakeUps still 0.
    QTRY_COMPARE_WITH_TIMEOUT(probe.wakeUps.load(), 1, 5000);
    Stopwatch watch;
    worker.Stop();
    // Below the five-second limit, so passing means that the body answered the request and Stop()
    // did not merely give up.
    QVERIFY(watch.elapsedMs() < 4000);
    QVERIFY(probe.sawStopRequest);
    QVERIFY(probe.finished.isSignalled());
    QVERIFY(!worker.HasEvent());
    QVERIFY(!worker.HasThread());
}

void TestWorkerThread::stopOnBusyThreadGivesUpAfterFiveSeconds()
{
    Probe probe;
    CWorkerThread worker;
    QVERIFY(worker.Create(busyUntilReleased, &probe));
    worker.Resume();
    // Makes sure the body has begun, since a thread that was never resumed is ended at once and
    // would not use up the limit.
    QTRY_COMPARE_WITH_TIMEOUT(probe.runs.load(), 1, 5000);
    Stopwatch watch;
    worker.Stop();
    const auto waited = watch.elapsedMs();
    QVERIFY2(waited >= 4900 && waited < 15000, qPrintable(QString::number(waited)));
    QVERIFY(worker.IsStopRequested());
    QVERIFY(!worker.HasEvent());
    QVERIFY(!worker.HasThread());
    QVERIFY(!probe.finished.isSignalled());  // left to end on its own
    // The body still uses the probe on this stack frame, so it has to be released and finish
    // before the function returns.
    probe.release.set();
    QVERIFY(probe.finished.wait(5000));
}

void TestWorkerThread::secondStopDoesNothing()
{
    Probe probe;
    CWorkerThread worker;
    probe.worker = &worker;
    QVERIFY(worker.Create(serveUntilStopped, &probe));
    worker.Resume();
    worker.Stop();
    QVERIFY(probe.finished.isSignalled());
    Stopwatch watch;
    worker.Stop();
    QVERIFY(watch.elapsedMs() < 1000);
    QVERIFY(!worker.HasEvent());
}

void TestWorkerThread::stopOnUnresumedThreadEndsItAtOnce()
{
    Probe probe;
    CWorkerThread worker;
    // The test keeps its own handle, because the worker has none after Stop(), and asks it whether
    // the thread ended.
    const ThreadHandle thread = worker.Create(countRun, &probe);
    Stopwatch watch;
    worker.Stop();
    QVERIFY(watch.elapsedMs() < 1000);
    QVERIFY(thread->hasEnded());
    QCOMPARE(probe.runs.load(), 0);
}

void TestWorkerThread::deletingEndedSubclassReturnsAtOnce()
{
    Probe probe;
    auto worker = std::make_unique<StoppingWorker>();
    const ThreadHandle thread = worker->Create(countRun, &probe);
    worker->Resume();
    // The thread has ended but the worker has not been stopped, so the Stop() in the destructor
    // meets a finished thread.
    QVERIFY(thread->wait(5000));
    Stopwatch watch;
    worker.reset();
    QVERIFY(watch.elapsedMs() < 1000);
    QCOMPARE(probe.runs.load(), 1);
}

void TestWorkerThread::deletingPlainWorkerDoesNotWait()
{
    Probe probe;
    auto worker = std::make_unique<CWorkerThread>();
    QVERIFY(worker->Create(busyUntilReleased, &probe));
    worker->Resume();
    QTRY_COMPARE_WITH_TIMEOUT(probe.runs.load(), 1, 5000);
    Stopwatch watch;
    // The body outlives its worker here. That works with busyUntilReleased, which never touches
    // the worker; serveUntilStopped would read a deleted object.
    worker.reset();
    QVERIFY(watch.elapsedMs() < 1000);
    QVERIFY(!probe.finished.isSignalled());
    probe.release.set();
    QVERIFY(probe.finished.wait(5000));
}

void TestWorkerThread::createTwiceKeepsTheFirstThread()
{
    Probe probe;
    CWorkerThread worker;
    const ThreadHandle first = worker.Create(countRun, &probe);
    QVERIFY(first);
    // The refused call returns an empty handle and leaves the first thread suspended, ready for
    // the Resume() below.
    QVERIFY(!worker.Create(countRun, &probe));
    QCOMPARE(worker.GetThreadHandle(), first);
    worker.Resume();
    QVERIFY(probe.finished.wait(5000));
    QCOMPARE(probe.runs.load(), 1);
}

// The master signals the tree builder's worker while the owner may be stopping it.
void TestWorkerThread::signalFromAnotherThreadWhileStopping()
{
    // Repeated so that the signals meet Stop() at different moments. Each round has a new probe
    // and worker.
    for (int round = 0; round < 20; ++round) {
        Probe probe;
        CWorkerThread worker;
        probe.worker = &worker;
        QVERIFY(worker.Create(serveUntilStopped, &probe));
        worker.Resume();
        std::atomic<bool> done{false};
        std::thread signaller([&] {
            while (!done)
                worker.Signal();
        });
        QTest::qWait(2);
        worker.Stop();
        // Set only after Stop() returns, so signals keep coming throughout the stop. The join must
        // precede the checks, since a failing QVERIFY returns and destroying a joinable
        // std::thread terminates the program.
        done = true;
        signaller.join();
        QVERIFY(probe.finished.wait(5000));
        QVERIFY(!worker.Signal());
    }
}

QTEST_GUILESS_MAIN(TestWorkerThread)
#include "tst_workerthread.moc"
