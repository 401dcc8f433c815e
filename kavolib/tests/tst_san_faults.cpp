// Injected faults: which calls they hit, how often, and waits that the library's exit cuts short.
#include "santestutil.h"
#include "sim/faultplan.h"
#include "sim/simulatedsan.h"

#include <QTest>

#include <atomic>
#include <future>
#include <thread>

using namespace santest;
using namespace santest::fixture;
using kavo::FaultSpec;
using kavo::SimulatedSan;
using kavo::WwnBytes;

namespace {

kavo::Topology withFaults(std::vector<FaultSpec> faults)
{
    kavo::Topology t = topology();
    t.faults = std::move(faults);
    return t;
}

FaultSpec fault(const char* op, std::int32_t status, std::optional<int> count = std::nullopt,
                std::optional<WwnBytes> target = std::nullopt)
{
    FaultSpec f;
    f.op = QString::fromLatin1(op);
    f.status = status;
    f.count = count;
    f.wwn = target;
    return f;
}

KAVO_STATUS inquiry(SimulatedSan& san, const WwnBytes& target)
{
    std::vector<std::uint8_t> data(36);
    std::vector<std::uint8_t> sense(18);
    return san.scsiInquiry(wwn(A1), wwn(A1), wwn(target), 0, data, sense);
}

KAVO_STATUS portAttributes(SimulatedSan& san, const WwnBytes& adapter)
{
    std::vector<std::uint8_t> buffer(1024);
    auto size = static_cast<std::uint32_t>(buffer.size());
    return san.portAttributes(wwn(adapter), wwn(adapter), buffer.data(), size);
}

FaultSpec chance(const char* op, std::int32_t status, double probability, std::optional<int> count = std::nullopt)
{
    FaultSpec f = fault(op, status, count);
    f.probability = probability;
    return f;
}

// The statuses `calls` calls of one operation receive from a plan.
std::vector<std::int32_t> draws(kavo::FaultPlan& plan, int calls)
{
    std::vector<std::int32_t> statuses;
    for (int i = 0; i < calls; ++i) {
        const auto action = plan.take(QLatin1StringView("GetPortAttributes"), std::nullopt);
        statuses.push_back(action ? action->status : -1);
    }
    return statuses;
}

}  // namespace

class TestSanFaults : public QObject
{
    Q_OBJECT

private slots:
    void countLimitsTheFaultToTheFirstCalls_data();
    void countLimitsTheFaultToTheFirstCalls();
    void scsiFaultMatchesTheTargetPort();
    void enumerationFaultMatchesTheDescribedAdapter();
    void faultOnTheCountAnswersNoAdapters();
    void delayIsWaitedThenTheCallProceeds();
    void hangLastsUntilTheLibraryExits();
    void exitCutsLatencyShortAndRefusesLaterCalls();
    void probabilityTakesAboutThatShare_data();
    void probabilityTakesAboutThatShare();
    void sameSeedRepeatsTheDraws();
    void countCountsOnlyTakenFaults();
    void faultNotTakenLeavesTheCallToTheNextFault();
    void countHoldsUnderCallsFromManyThreads();
    void topologySeedReachesTheSan();
    void tallyCountsCallsAndFaultsByKind();
    void tallyCountsForEverySanItIsGiven();
};

void TestSanFaults::countLimitsTheFaultToTheFirstCalls_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<std::vector<int>>("statuses");
    QTest::newRow("once") << 1 << std::vector<int>{KAVO_ERR_IO_TIMEOUT, KAVO_OK, KAVO_OK};
    QTest::newRow("twice") << 2 << std::vector<int>{KAVO_ERR_IO_TIMEOUT, KAVO_ERR_IO_TIMEOUT, KAVO_OK};
    QTest::newRow("without count: always") << -1 << std::vector<int>(3, KAVO_ERR_IO_TIMEOUT);
}

void TestSanFaults::countLimitsTheFaultToTheFirstCalls()
{
    QFETCH(int, count);
    QFETCH(std::vector<int>, statuses);
    const auto limit = count < 0 ? std::nullopt : std::optional<int>(count);
    SimulatedSan san(withFaults({fault("GetPortAttributes", KAVO_ERR_IO_TIMEOUT, limit)}));
    for (const int expected : statuses)
        QCOMPARE(portAttributes(san, A1), expected);
}

void TestSanFaults::scsiFaultMatchesTheTargetPort()
{
    // The first fault has run out after one use; the next one for the same call takes over.
    SimulatedSan san(withFaults({fault("ScsiInquiry", KAVO_ERR_IO_OVERFLOW, 1, T2),
                                 fault("ScsiInquiry", KAVO_ERR_LINK_UNAVAILABLE, 1, T2)}));
    QCOMPARE(inquiry(san, T1), KAVO_OK);
    QCOMPARE(inquiry(san, T2), KAVO_ERR_IO_OVERFLOW);
    QCOMPARE(inquiry(san, T1), KAVO_OK);
    QCOMPARE(inquiry(san, T2), KAVO_ERR_LINK_UNAVAILABLE);
    QCOMPARE(inquiry(san, T2), KAVO_OK);
}

void TestSanFaults::enumerationFaultMatchesTheDescribedAdapter()
{
    SimulatedSan san(withFaults({fault("GetDiscoveredAdapterInfo", KAVO_ERR_IO_TIMEOUT, std::nullopt, B1),
                                 fault("GetLocalAdapterInfo", KAVO_ERR_BAD_DATA, std::nullopt, A2)}));
    AdapterRecord record{};
    QCOMPARE(san.discoveredAdapterInfo(AdapterQuery{0, 0, 3, 0, 0}, record), KAVO_OK);  // A2
    QCOMPARE(san.discoveredAdapterInfo(AdapterQuery{0, 0, 3, 1, 0}, record), KAVO_ERR_IO_TIMEOUT);  // B1
    AdapterQuery first{0, 0, 3, 0, 0};
    AdapterQuery second{0, 1, 3, 0, 0};
    QCOMPARE(san.localAdapterInfo(first, record), KAVO_OK);
    QCOMPARE(san.localAdapterInfo(second, record), KAVO_ERR_BAD_DATA);
}

void TestSanFaults::faultOnTheCountAnswersNoAdapters()
{
    SimulatedSan san(withFaults({fault("GetNumberOfLocalAdapters", KAVO_ERR_IO_TIMEOUT, 1)}));
    QCOMPARE(san.numberOfLocalAdapters(), 0u);
    QCOMPARE(san.numberOfLocalAdapters(), 3u);
}

void TestSanFaults::delayIsWaitedThenTheCallProceeds()
{
    FaultSpec slow = fault("GetPortAttributes", KAVO_OK, 1, A1);
    slow.delayMs = 300;
    SimulatedSan san(withFaults({slow}));
    Stopwatch watch;
    QCOMPARE(portAttributes(san, A1), KAVO_OK);
    QVERIFY2(watch.elapsedMs() >= 280, qPrintable(QString::number(watch.elapsedMs())));
}

void TestSanFaults::hangLastsUntilTheLibraryExits()
{
    FaultSpec hang = fault("ResetHBA", KAVO_OK);
    hang.hang = true;
    SimulatedSan san(withFaults({hang}));
    auto call = std::async(std::launch::async, [&] { return san.resetHba(wwn(A1), wwn(A1)); });
    QCOMPARE(call.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    QCOMPARE(portAttributes(san, A1), KAVO_OK);  // other calls go on meanwhile
    san.releaseWaiters();
    QCOMPARE(call.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    QCOMPARE(call.get(), KAVO_ERR_LINK_UNAVAILABLE);
}

void TestSanFaults::exitCutsLatencyShortAndRefusesLaterCalls()
{
    kavo::Topology t = topology();
    t.remoteLatencyMs = 60000;
    SimulatedSan san(t);
    auto call = std::async(std::launch::async, [&] { return portAttributes(san, B1); });
    QCOMPARE(call.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    san.releaseWaiters();
    QCOMPARE(call.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    QCOMPARE(call.get(), KAVO_ERR_LINK_UNAVAILABLE);
    QCOMPARE(portAttributes(san, A1), KAVO_ERR_LINK_UNAVAILABLE);
    QCOMPARE(san.numberOfLocalAdapters(), 0u);
}

void TestSanFaults::probabilityTakesAboutThatShare_data()
{
    QTest::addColumn<double>("probability");
    QTest::addColumn<int>("atLeast");
    QTest::addColumn<int>("atMost");
    // 4000 draws: the bounds are more than five standard deviations away from the mean.
    QTest::newRow("1: every call") << 1.0 << 4000 << 4000;
    QTest::newRow("0.5") << 0.5 << 1800 << 2200;
    QTest::newRow("0.01") << 0.01 << 10 << 75;
}

void TestSanFaults::probabilityTakesAboutThatShare()
{
    QFETCH(double, probability);
    QFETCH(int, atLeast);
    QFETCH(int, atMost);
    kavo::FaultPlan plan({chance("GetPortAttributes", KAVO_ERR_IO_TIMEOUT, probability)});
    const std::vector<std::int32_t> statuses = draws(plan, 4000);
    const auto taken = std::count(statuses.begin(), statuses.end(), KAVO_ERR_IO_TIMEOUT);
    QVERIFY2(taken >= atLeast && taken <= atMost, qPrintable(QString::number(taken)));
}

void TestSanFaults::sameSeedRepeatsTheDraws()
{
    const std::vector<FaultSpec> faults{chance("GetPortAttributes", KAVO_ERR_IO_TIMEOUT, 0.5)};
    kavo::FaultPlan first(faults, 42);
    kavo::FaultPlan again(faults, 42);
    kavo::FaultPlan other(faults, 43);
    const std::vector<std::int32_t> firstDraws = draws(first, 200);
    QCOMPARE(draws(again, 200), firstDraws);
    QVERIFY(draws(other, 200) != firstDraws);
}

void TestSanFaults::countCountsOnlyTakenFaults()
{
    // Were misses counted, the three uses would be gone after the first three calls, with a
    // fault among them only one time in ten each.
    kavo::FaultPlan plan({chance("GetPortAttributes", KAVO_ERR_IO_TIMEOUT, 0.1, 3)});
    const std::vector<std::int32_t> statuses = draws(plan, 500);
    QCOMPARE(std::count(statuses.begin(), statuses.end(), KAVO_ERR_IO_TIMEOUT), 3);
}

void TestSanFaults::faultNotTakenLeavesTheCallToTheNextFault()
{
    kavo::FaultPlan plan({chance("GetPortAttributes", KAVO_ERR_IO_TIMEOUT, 0.5),
                          chance("GetPortAttributes", KAVO_ERR_BAD_DATA, 1.0)});
    const std::vector<std::int32_t> statuses = draws(plan, 200);
    QVERIFY(std::count(statuses.begin(), statuses.end(), KAVO_ERR_IO_TIMEOUT) > 50);
    QVERIFY(std::count(statuses.begin(), statuses.end(), KAVO_ERR_BAD_DATA) > 50);
    QCOMPARE(std::count(statuses.begin(), statuses.end(), -1), 0);
}

void TestSanFaults::countHoldsUnderCallsFromManyThreads()
{
    kavo::FaultPlan plan({chance("GetPortAttributes", KAVO_ERR_IO_TIMEOUT, 0.3, 500)});
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            const std::vector<std::int32_t> statuses = draws(plan, 1000);
            taken += static_cast<int>(std::count(statuses.begin(), statuses.end(), KAVO_ERR_IO_TIMEOUT));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    QCOMPARE(taken.load(), 500);
}

void TestSanFaults::topologySeedReachesTheSan()
{
    const auto statusesWithSeed = [](std::uint64_t seed) {
        kavo::Topology t = withFaults({chance("GetPortAttributes", KAVO_ERR_IO_TIMEOUT, 0.5)});
        t.faultSeed = seed;
        SimulatedSan san(t);
        std::vector<int> statuses;
        for (int i = 0; i < 64; ++i)
            statuses.push_back(portAttributes(san, A1));
        return statuses;
    };
    QCOMPARE(statusesWithSeed(7), statusesWithSeed(7));
    QVERIFY(statusesWithSeed(7) != statusesWithSeed(8));
}

void TestSanFaults::tallyCountsCallsAndFaultsByKind()
{
    FaultSpec wait = fault("GetPortAttributes", KAVO_OK, 1);
    wait.delayMs = 5;
    FaultSpec slowError = fault("GetPortAttributes", KAVO_ERR_BAD_DATA, 1);
    slowError.delayMs = 5;
    FaultSpec hang = fault("ResetHBA", KAVO_ERR_BAD_DATA, 1);
    hang.hang = true;
    const std::vector<FaultSpec> faults{fault("GetPortAttributes", KAVO_ERR_IO_TIMEOUT, 2), wait, slowError, hang,
                                        fault("GetAdapterAttributes", KAVO_OK)};  // changes nothing
    const auto tally = std::make_shared<kavo::FaultTally>();
    kavo::FaultPlan plan(faults, kavo::kDefaultFaultSeed, tally);
    for (int i = 0; i < 6; ++i)
        (void)plan.take(QLatin1StringView("GetPortAttributes"), std::nullopt);
    for (int i = 0; i < 2; ++i)
        (void)plan.take(QLatin1StringView("ResetHBA"), std::nullopt);
    (void)plan.take(QLatin1StringView("GetAdapterAttributes"), std::nullopt);
    QCOMPARE(tally->calls(), 9u);
    QCOMPARE(tally->faults(kavo::FaultTally::Kind::Error), 3u);  // two at once, one after a wait
    QCOMPARE(tally->faults(kavo::FaultTally::Kind::Wait), 1u);
    QCOMPARE(tally->faults(kavo::FaultTally::Kind::Hang), 1u);  // its status is never answered
}

void TestSanFaults::tallyCountsForEverySanItIsGiven()
{
    // As a library restarted: a new SAN from the same file each time, one tally for all.
    const auto tally = std::make_shared<kavo::FaultTally>();
    for (int start = 0; start < 2; ++start) {
        SimulatedSan san(withFaults({fault("GetPortAttributes", KAVO_ERR_IO_TIMEOUT, 1)}),
                         std::make_shared<kavo::SteadySimClock>(), tally);
        QCOMPARE(portAttributes(san, A1), KAVO_ERR_IO_TIMEOUT);
        QCOMPARE(portAttributes(san, A1), KAVO_OK);
    }
    QCOMPARE(tally->calls(), 4u);
    QCOMPARE(tally->faults(kavo::FaultTally::Kind::Error), 2u);
    QCOMPARE(tally->faults(kavo::FaultTally::Kind::Wait), 0u);
}

QTEST_GUILESS_MAIN(TestSanFaults)
#include "tst_san_faults.moc"
