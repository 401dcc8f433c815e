// Injected faults: which calls they hit, how often, and waits that the library's exit cuts short.
#include "santestutil.h"
#include "simulatedsan.h"

#include <QTest>

#include <future>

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

QTEST_GUILESS_MAIN(TestSanFaults)
#include "tst_san_faults.moc"
