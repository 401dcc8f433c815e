// The C interface: the library's life cycle, the choice of backend, argument checks, and many
// threads calling while the library exits under them.
#include "bigtopology.h"
#include "kavoapi.h"
#include "sim/topologyloader.h"
#include "stderrcapture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace {

using Call = std::function<KAVO_STATUS()>;

// Both directories come in as macros from the build, so the test finds its data whatever its
// working directory is.
const QString kTopologyDir = QStringLiteral(KAVO_TEST_TOPOLOGY_DIR);
const QString kSampleDir = QStringLiteral(KAVO_FIRMWARE_SAMPLE_DIR);

// Only the first and last bytes vary: wwn(0x10, 0xA1) is 10 00 00 00 c9 00 00 a1. These must agree
// with the names in the topology file, or the calls address adapters that do not exist.
WWN wwn(std::uint8_t kind, std::uint8_t last)
{
    return WWN{{kind, 0x00, 0x00, 0x00, 0xc9, 0x00, 0x00, last}};
}

// The adapters and the target of san-api.json.
const WWN kA1 = wwn(0x10, 0xA1);
const WWN kA2 = wwn(0x10, 0xA2);
const WWN kB1 = wwn(0x10, 0xB1);  // resetting it hangs
const WWN kTarget = wwn(0x50, 0x01);

// The simulated SAN even on a host with FC adapters of its own, which the library would serve by default.
void useTopology(const QString& path)
{
    // Changes the environment only. A test has to call this before Kavo_InitLib, since a library
    // already started goes on with the SAN it has. An empty path removes the variable, which
    // selects the demo SAN.
    qputenv("KAVO_BACKEND", "sim");
    if (path.isEmpty())
        qunsetenv("KAVO_TOPOLOGY");
    else
        qputenv("KAVO_TOPOLOGY", path.toLocal8Bit());
}

QString apiTopology()
{
    return QDir(kTopologyDir).filePath(QStringLiteral("san-api.json"));
}

// Returns a string by value. A c_str() taken from it within a call's arguments stays valid until
// that call is over.
std::string sample(const char* name)
{
    return QDir(kSampleDir).filePath(QString::fromLatin1(name)).toStdString();
}


// A SAN that takes a good while to read.
QString writeBigTopology(const QTemporaryDir& dir, int hosts)
{
    const QString path = dir.filePath(QStringLiteral("big.json"));
    // An empty path tells the caller that the file could not be written.
    return WriteBigTopology(path, hosts) ? path : QString();
}

// One call for each entry point the tests share, with its name for test rows and for
// isAllowedUnderLoad. The lambdas name thread_local variables without capturing them, so a table
// built on one thread reaches the buffers of whichever thread runs the call.
std::vector<std::pair<const char*, Call>> everyCall()
{
    // Each calling thread has buffers of its own.
    thread_local std::uint8_t buffer[4096];
    thread_local std::uint32_t size;
    thread_local AdapterQuery query;
    thread_local AdapterRecord record;
    thread_local char model[16];
    thread_local KavoFcpTargetMapping mapping;
    // Captured by copy in the lambdas below, because they run after this function has returned.
    const std::string image = sample("kv2160-2.20A1.awc");
    // Size and entry count are set anew inside the lambdas that use them, as a call may overwrite
    // them with what it found. Without that, a later call would start from the last one's answer.
    return {
        {"GetLocalAdapterInfo", [] { return Kavo_GetLocalAdapterInfo(&query, &record); }},
        {"GetDiscoveredAdapterInfo", [] { return Kavo_GetDiscoveredAdapterInfo(&query, &record); }},
        {"CloseAdapter", [] {
             // Opens an adapter first to get a handle worth closing. If the open fails, its status
             // is returned and nothing is closed. The 2 is the number of local adapters in
             // san-api.json.
             query = AdapterQuery{0, 0, 2, 0, 0};
             const KAVO_STATUS opened = Kavo_GetLocalAdapterInfo(&query, &record);
             return opened != KAVO_OK ? opened : Kavo_CloseAdapter(query.hAdapter);
         }},
        {"GetAdapterType", [] { return Kavo_GetAdapterType(0x2160, model); }},
        {"GetServerAttributes", [] { size = sizeof buffer; return Kavo_GetServerAttributes(kA1, buffer, &size); }},
        {"GetHBAAttributes", [] { size = sizeof buffer; return Kavo_GetHBAAttributes(kA1, kA1, buffer, &size); }},
        {"GetPortAttributes", [] { size = sizeof buffer; return Kavo_GetPortAttributes(kA1, kA1, buffer, &size); }},
        {"GetPortStatistics", [] { size = sizeof buffer; return Kavo_GetPortStatistics(kA1, kA1, buffer, &size); }},
        {"GetFcpTargetMapping", [] { mapping.NumberOfEntries = 1; return Kavo_GetFcpTargetMapping(kA1, kA1, &mapping); }},
        {"ScsiInquiry", [] { return Kavo_ScsiInquiry(kA1, kA1, kTarget, 0, buffer, 36, buffer + 64, 18); }},
        {"ScsiReadCapacity", [] { return Kavo_ScsiReadCapacity(kA1, kA1, kTarget, 0, buffer, 16, buffer + 64, 18); }},
        {"ScsiReportLUNs", [] { return Kavo_ScsiReportLUNs(kA1, kA1, kTarget, buffer, 64, buffer + 64, 18); }},
        {"ResetHBA", [] { return Kavo_ResetHBA(kA2, kA2); }},
        {"ImportHBAFile", [image] { return Kavo_ImportHBAFile(image.c_str()); }},
        {"VerifyFirmware", [image] { return Kavo_VerifyFirmware(kA1, image.c_str()); }},
        {"SendHBAFile", [image] { return Kavo_SendHBAFile(kA1, image.c_str(), nullptr); }},
        {"DownloadFirmware", [image] { return Kavo_DownloadFirmware(kA1, kA1, image.c_str()); }},
    };
}

// Decides what a call may answer while other threads use, stop and restart the library. A link
// that is unavailable is normal between an exit and the next start, and rival downloads may refuse
// each other. An argument error is accepted for CloseAdapter alone, so callers that pass no name
// get the stricter rule.
bool isAllowedUnderLoad(KAVO_STATUS status, const char* call = "")
{
    // A handle opened before an exit is unknown to the library started after it.
    if (status == KAVO_ERR_ARGUMENT && std::strcmp(call, "CloseAdapter") == 0)
        return true;
    // Statuses not listed here count as failures, so a new one that may rightly occur under load
    // has to be added.
    switch (status) {
    case KAVO_OK:
    case KAVO_ERR_MORE_DATA:
    case KAVO_ERR_DOWNLOAD_IN_PROGRESS:
    case KAVO_ERR_SEND_SOFTWARE:
    case KAVO_ERR_LINK_UNAVAILABLE:
        return true;
    default:
        return false;
    }
}

}  // namespace

// Needed for the data columns that hold a Call, and placed outside the namespace because it
// specialises a Qt template.
Q_DECLARE_METATYPE(Call)

class TestKavoApi : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init before and cleanup after each test, and for each data row. init only
    // chooses the SAN and leaves the start to the test, because several tests check what happens
    // before or during it.
    void init();
    void cleanup();

    void callsFailWhileTheLibraryIsDown_data();
    void callsFailWhileTheLibraryIsDown();
    void secondInitIsANoOpAndInitWorksAgainAfterExit();
    void topologyVariableChoosesTheFile();
    void withoutTopologyTheDemoSanIsServed();
    void brokenTopologyServesAnEmptySan();
    void unknownBackendServesNothing();
    void badArgumentsAreRefused_data();
    void badArgumentsAreRefused();
    void listSizeCanBeAskedWithoutABuffer();
    void exitReleasesAHangingCall();
    void exitDuringAStartAbandonsIt();
    void manyThreadsCallWhileTheLibraryExits();
};

void TestKavoApi::init()
{
    useTopology(apiTopology());
}

// The result of the exit is ignored on purpose: many tests have already closed the library, and
// then it reports that nothing is running. Closing here keeps a test that failed halfway from
// leaving a running library to the next.
void TestKavoApi::cleanup()
{
    Kavo_ExitLib();
    useTopology(QString());
}

void TestKavoApi::callsFailWhileTheLibraryIsDown_data()
{
    QTest::addColumn<Call>("call");
    // Makes one row per entry of the shared table, so a call added there is tested here too.
    for (const auto& [name, call] : everyCall())
        QTest::newRow(name) << call;
}

// The same call is made before the first start and after an exit. Both must answer alike, so an
// exit leaves no adapter reachable. The adapter count has no status to return and says 0 instead.
void TestKavoApi::callsFailWhileTheLibraryIsDown()
{
    QFETCH(Call, call);
    QCOMPARE(call(), KAVO_ERR_LINK_UNAVAILABLE);
    QCOMPARE(Kavo_GetNumberOfLocalAdapters(), 0u);
    QCOMPARE(Kavo_InitLib(), KAVO_OK);
    QCOMPARE(Kavo_ExitLib(), KAVO_OK);
    QCOMPARE(call(), KAVO_ERR_LINK_UNAVAILABLE);
    QCOMPARE(Kavo_GetNumberOfLocalAdapters(), 0u);
}

// Starts are not counted: after two successful starts a single exit takes the library down, and
// the second exit finds nothing to close. A caller must not expect its own start to keep the
// library up after another caller's exit.
void TestKavoApi::secondInitIsANoOpAndInitWorksAgainAfterExit()
{
    QCOMPARE(Kavo_ExitLib(), KAVO_ERR_LINK_UNAVAILABLE);
    QCOMPARE(Kavo_InitLib(), KAVO_OK);
    QCOMPARE(Kavo_ResetHBA(kA1, kA1), KAVO_OK);
    QCOMPARE(Kavo_InitLib(), KAVO_OK);
    // Still the same SAN: the reset's link-down period goes on.
    std::uint8_t buffer[1024];
    std::uint32_t size = sizeof buffer;
    QCOMPARE(Kavo_GetPortAttributes(kA1, kA1, buffer, &size), KAVO_OK);
    QCOMPARE(Kavo_ExitLib(), KAVO_OK);
    QCOMPARE(Kavo_ExitLib(), KAVO_ERR_LINK_UNAVAILABLE);
    QCOMPARE(Kavo_InitLib(), KAVO_OK);
    QCOMPARE(Kavo_GetNumberOfLocalAdapters(), 2u);
}

void TestKavoApi::topologyVariableChoosesTheFile()
{
    QCOMPARE(Kavo_InitLib(), KAVO_OK);
    QCOMPARE(Kavo_GetNumberOfLocalAdapters(), 2u);
    // Asks for local adapter 0 of 2. The call writes the number of discovered adapters and a
    // handle into the same struct, and the handle has to be given back with Kavo_CloseAdapter.
    AdapterQuery query{0, 0, 2, 0, 0};
    AdapterRecord record{};
    QCOMPARE(Kavo_GetLocalAdapterInfo(&query, &record), KAVO_OK);
    QCOMPARE(QByteArray(record.szHostName), QByteArray("apitest-host"));
    QCOMPARE(std::memcmp(record.adapterWwn.wwn, kA1.wwn, 8), 0);
    QCOMPARE(query.nDiscoveredCount, 2u);
    QVERIFY(query.hAdapter != 0);
    QCOMPARE(Kavo_CloseAdapter(query.hAdapter), KAVO_OK);
    std::uint8_t capacity[16];
    // A null sense buffer is accepted here because its size is 0. The same null with a size of 18
    // is an argument error.
    QCOMPARE(Kavo_ScsiReadCapacity(kA1, kA1, kTarget, 0x0100, capacity, sizeof capacity, nullptr, 0), KAVO_OK);
    QCOMPARE(capacity[3], 0xFF);
    QCOMPARE(capacity[12], 0x01);  // 2^32 blocks: byte 4 of the 64-bit count
}

// Loads the demo SAN a second time through the loader and compares it with what the C interface
// serves, so most expected values follow the demo file when it changes. The host name is the
// exception and is written out.
void TestKavoApi::withoutTopologyTheDemoSanIsServed()
{
    const kavo::LoadResult demo = kavo::loadDemoSan(kavo::defaultLocalHostName());
    QVERIFY(demo.topology);
    const auto& hosts = demo.topology->hosts;
    const auto local = std::find_if(hosts.begin(), hosts.end(),
                                    [&](const kavo::HostSpec& h) { return h.name == demo.topology->localHost; });
    QVERIFY(local != hosts.end());

    useTopology(QString());
    QCOMPARE(Kavo_InitLib(), KAVO_OK);
    const auto count = static_cast<std::uint32_t>(local->adapters.size());
    // With no adapter the loop below would check nothing and the test would still pass.
    QVERIFY(count > 0);
    QCOMPARE(Kavo_GetNumberOfLocalAdapters(), count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Index and count go in together; the count has to be the number of adapters the library
        // reports.
        AdapterQuery query{0, i, count, 0, 0};
        AdapterRecord record{};
        QCOMPARE(Kavo_GetLocalAdapterInfo(&query, &record), KAVO_OK);
        // The demo's own local host, never this machine's name.
        QCOMPARE(QString::fromUtf8(record.szHostName), QStringLiteral("demo-local-host"));
        char model[16] = {};
        QCOMPARE(Kavo_GetAdapterType(record.typeCode, model), KAVO_OK);
        QCOMPARE(QString::fromUtf8(model), demo.topology->adapterTypes.at(record.typeCode));
        // The sample images are made for the demo SAN's models.
        QCOMPARE(Kavo_VerifyFirmware(record.adapterWwn, sample("kv-all-2.20A1.all").c_str()), KAVO_OK);
        QCOMPARE(Kavo_VerifyFirmware(record.adapterWwn, sample("bad-model.awc").c_str()), KAVO_ERR_IMAGE_INCOMPATIBLE);
    }
}

// A topology that cannot be read makes the start return an error, yet the library is up
// afterwards: queries fail for their index, not for a missing library, and the exit succeeds. A
// caller that sees KAVO_ERR_BAD_DATA therefore still has something to close.
void TestKavoApi::brokenTopologyServesAnEmptySan()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("broken.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{ \"hosts\": [ ");
    file.close();
    useTopology(path);

    // Has to exist before the start, because the message is printed while the file is read.
    StderrCapture capture;
    QCOMPARE(Kavo_InitLib(), KAVO_ERR_BAD_DATA);
    const QByteArray message = capture.text();
    QVERIFY2(message.startsWith("kavoapi: "), message.constData());
    QVERIFY2(message.contains("broken.json"), message.constData());
    QCOMPARE(Kavo_GetNumberOfLocalAdapters(), 0u);
    AdapterQuery query{0, 0, 0, 0, 0};
    AdapterRecord record{};
    QCOMPARE(Kavo_GetLocalAdapterInfo(&query, &record), KAVO_ERR_ILLEGAL_INDEX);
    // The reason, for a window that has no stderr to show: the line kavoapi printed.
    char problem[KAVO_SAN_NOTE_SIZE];
    QCOMPARE(Kavo_GetStartProblem(problem, sizeof problem), KAVO_OK);
    // The stored reason is the printed line without its "kavoapi: " prefix and its line end.
    QCOMPARE(QByteArray("kavoapi: ") + problem + "\n", message);
    // Twelve bytes hold 11 characters and the NUL. The prefix is 9 characters long, so the
    // expected text is the 11 characters from position 9 of the printed line. A short buffer cuts
    // the text and is no error, unlike a null one.
    char tiny[12];
    QCOMPARE(Kavo_GetStartProblem(tiny, sizeof tiny), KAVO_OK);
    QCOMPARE(QByteArray(tiny), message.mid(9, 11));
    QCOMPARE(Kavo_GetStartProblem(nullptr, 0), KAVO_ERR_ARGUMENT);
    QCOMPARE(Kavo_ExitLib(), KAVO_OK);

    // A start that goes well leaves no reason behind.
    useTopology(apiTopology());
    // The earlier text must be gone: a start that works replaces the reason with an empty string.
    QCOMPARE(Kavo_InitLib(), KAVO_OK);
    QCOMPARE(Kavo_GetStartProblem(problem, sizeof problem), KAVO_OK);
    QCOMPARE(QByteArray(problem), QByteArray());
    QCOMPARE(Kavo_ExitLib(), KAVO_OK);
}

// Unlike a broken topology, an unknown backend leaves the library down: calls find no link and
// there is nothing to exit.
void TestKavoApi::unknownBackendServesNothing()
{
    qputenv("KAVO_BACKEND", "hardware");
    StderrCapture capture;
    QCOMPARE(Kavo_InitLib(), KAVO_ERR_NOT_SUPPORTED);
    const QByteArray message = capture.text();
    QVERIFY2(message.startsWith("kavoapi: ") && message.contains("hardware"), message.constData());
    QCOMPARE(Kavo_GetNumberOfLocalAdapters(), 0u);
    char model[16];
    QCOMPARE(Kavo_GetAdapterType(0x2160, model), KAVO_ERR_LINK_UNAVAILABLE);
    QCOMPARE(Kavo_ExitLib(), KAVO_ERR_LINK_UNAVAILABLE);

    // "simulated" is accepted as well as "sim". The topology chosen in init still applies, hence
    // two adapters, and the failed start does not stand in the way of this one.
    qputenv("KAVO_BACKEND", "simulated");
    QCOMPARE(Kavo_InitLib(), KAVO_OK);
    QCOMPARE(Kavo_GetNumberOfLocalAdapters(), 2u);
}

void TestKavoApi::badArgumentsAreRefused_data()
{
    // Static because the rows only store the lambdas, which run after this function has returned.
    // Being static they also need no capture.
    static std::uint8_t buffer[64];
    static std::uint32_t size16 = 16;
    static AdapterQuery query;
    static AdapterRecord record;
    QTest::addColumn<Call>("call");
    QTest::newRow("local: no query") << Call([] { return Kavo_GetLocalAdapterInfo(nullptr, &record); });
    QTest::newRow("local: no record") << Call([] { return Kavo_GetLocalAdapterInfo(&query, nullptr); });
    QTest::newRow("discovered: no query") << Call([] { return Kavo_GetDiscoveredAdapterInfo(nullptr, &record); });
    QTest::newRow("discovered: no record") << Call([] { return Kavo_GetDiscoveredAdapterInfo(&query, nullptr); });
    QTest::newRow("type: no model") << Call([] { return Kavo_GetAdapterType(0x2160, nullptr); });
    QTest::newRow("server: no size") << Call([] { return Kavo_GetServerAttributes(kA1, buffer, nullptr); });
    // A null buffer is refused only together with a size above 0; with size 0 it is a valid
    // question for the size needed.
    QTest::newRow("server: size, no buffer") << Call([] { return Kavo_GetServerAttributes(kA1, nullptr, &size16); });
    QTest::newRow("HBA: size, no buffer") << Call([] { return Kavo_GetHBAAttributes(kA1, kA1, nullptr, &size16); });
    QTest::newRow("port: no size") << Call([] { return Kavo_GetPortAttributes(kA1, kA1, buffer, nullptr); });
    QTest::newRow("statistics: size, no buffer")
        << Call([] { return Kavo_GetPortStatistics(kA1, kA1, nullptr, &size16); });
    QTest::newRow("mapping: none") << Call([] { return Kavo_GetFcpTargetMapping(kA1, kA1, nullptr); });
    // 0x0E000000 is 234,881,024 entries, which takes more than 2^32 bytes as soon as an entry has
    // 19 or more. The struct has no such room behind it, so the number alone must lead to the
    // refusal.
    QTest::newRow("mapping: room beyond 32 bits") << Call([] {
        KavoFcpTargetMapping mapping{};
        mapping.NumberOfEntries = 0x0E000000;
        return Kavo_GetFcpTargetMapping(kA1, kA1, &mapping);
    });
    QTest::newRow("inquiry: size, no response")
        << Call([] { return Kavo_ScsiInquiry(kA1, kA1, kTarget, 0, nullptr, 36, buffer, 18); });
    QTest::newRow("inquiry: sense size, no sense")
        << Call([] { return Kavo_ScsiInquiry(kA1, kA1, kTarget, 0, buffer, 36, nullptr, 18); });
    QTest::newRow("capacity: size, no response")
        << Call([] { return Kavo_ScsiReadCapacity(kA1, kA1, kTarget, 0, nullptr, 16, buffer, 18); });
    QTest::newRow("report LUNs: size, no response")
        << Call([] { return Kavo_ScsiReportLUNs(kA1, kA1, kTarget, nullptr, 16, buffer, 18); });
    QTest::newRow("import: no path") << Call([] { return Kavo_ImportHBAFile(nullptr); });
    QTest::newRow("verify: no path") << Call([] { return Kavo_VerifyFirmware(kA1, nullptr); });
    QTest::newRow("send: no path") << Call([] { return Kavo_SendHBAFile(kA1, nullptr, nullptr); });
    QTest::newRow("download: no path") << Call([] { return Kavo_DownloadFirmware(kA1, kA1, nullptr); });
}

void TestKavoApi::badArgumentsAreRefused()
{
    QFETCH(Call, call);
    // The library has to be running, or each call would answer KAVO_ERR_LINK_UNAVAILABLE and the
    // argument check would not be reached.
    QCOMPARE(Kavo_InitLib(), KAVO_OK);
    QCOMPARE(call(), KAVO_ERR_ARGUMENT);
}

// The two-step use of the list calls: ask with no buffer and size 0, allocate what comes back, ask
// again.
void TestKavoApi::listSizeCanBeAskedWithoutABuffer()
{
    QCOMPARE(Kavo_InitLib(), KAVO_OK);
    std::uint32_t size = 0;
    // Too little room is reported as more data, not as a bad argument, and size then holds the
    // need. That is 4 + 17 + 23 + 5 = 49 bytes, each text costing four bytes for tag and length.
    QCOMPARE(Kavo_GetServerAttributes(kA1, nullptr, &size), KAVO_ERR_MORE_DATA);
    // count, then "apitest-host", "/lib/firmware/kavo" and "" with their NULs
    QCOMPARE(size, 4u + (4 + 13) + (4 + 19) + (4 + 1));
    std::vector<std::uint8_t> buffer(size);
    QCOMPARE(Kavo_GetServerAttributes(kA1, buffer.data(), &size), KAVO_OK);
    // The first byte is the low byte of the entry count, for the three texts.
    QCOMPARE(buffer[0], 3);
}

// Shows that a hanging call blocks neither the other adapters nor the exit, and that the exit ends
// it with an error.
void TestKavoApi::exitReleasesAHangingCall()
{
    QCOMPARE(Kavo_InitLib(), KAVO_OK);
    // launch::async forces a thread of its own; a deferred call would not start until its result
    // was asked for. The future also waits in its destructor, so a call that was not released
    // would hold up the test at the end.
    auto call = std::async(std::launch::async, [] { return Kavo_ResetHBA(kB1, kB1); });
    // Still running after 200 ms, so the exit below meets a call that really is in progress.
    QCOMPARE(call.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    QCOMPARE(Kavo_ResetHBA(kA2, kA2), KAVO_OK);
    QCOMPARE(Kavo_ExitLib(), KAVO_OK);
    // Up to 30 seconds allows for a slow machine; the wait ends as soon as the call returns.
    QCOMPARE(call.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    QCOMPARE(call.get(), KAVO_ERR_LINK_UNAVAILABLE);
}

void TestKavoApi::exitDuringAStartAbandonsIt()
{
    // Whoever closes the library while it reads a big SAN is going away: the close must not wait
    // for the read, and what was read must not be served afterwards.
    QTemporaryDir dir;
    // The size matters: with a small SAN the start could finish before the exit arrives and would
    // return KAVO_OK, which fails the test.
    const QString big = writeBigTopology(dir, 4000);
    QVERIFY(!big.isEmpty());
    useTopology(big);
    auto start = std::async(std::launch::async, [] { return Kavo_InitLib(); });
    KAVO_STATUS exited = KAVO_ERR_LINK_UNAVAILABLE;
    // Repeats because an exit before the start has begun reports that nothing is running. The
    // first KAVO_OK means the exit met the start.
    while (exited != KAVO_OK)  // nothing to close until the start has begun
        exited = Kavo_ExitLib();
    // The start may go on reading for a while after the exit has returned; only its result has to
    // be the error.
    QCOMPARE(start.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    QCOMPARE(start.get(), KAVO_ERR_LINK_UNAVAILABLE);
    // Nothing of the abandoned start may remain: no adapters, no SAN source and nothing left to
    // close.
    QCOMPARE(Kavo_GetNumberOfLocalAdapters(), 0u);
    KavoSanSource source{};
    QCOMPARE(Kavo_GetSanSource(&source), KAVO_ERR_LINK_UNAVAILABLE);
    QCOMPARE(Kavo_ExitLib(), KAVO_ERR_LINK_UNAVAILABLE);

    // A later start serves its SAN as ever.
    useTopology(apiTopology());
    QCOMPARE(Kavo_InitLib(), KAVO_OK);
    QCOMPARE(Kavo_GetNumberOfLocalAdapters(), 2u);
}

// Sixteen threads call while another one stops and starts the library, so exits meet calls at any
// stage. The test passes if each answer is an allowed one and every thread comes back.
void TestKavoApi::manyThreadsCallWhileTheLibraryExits()
{
    QCOMPARE(Kavo_InitLib(), KAVO_OK);
    const auto calls = everyCall();
    // The threads only count. QCOMPARE returns just from the function it stands in and would not
    // end the test from inside a lambda, so the comparison is made after the joins.
    std::atomic<bool> stop{false};
    std::atomic<int> unexpected{0};
    std::atomic<long> made{0};
    std::vector<std::thread> callers;
    for (std::size_t t = 0; t < 16; ++t) {
        callers.emplace_back([&, t] {
            std::uint8_t buffer[1024];
            // Each thread starts at another entry of the table, so different calls overlap from
            // the beginning.
            for (std::size_t i = t; !stop.load(); ++i) {
                const auto& [name, call] = calls[i % calls.size()];
                bool allowed = isAllowedUnderLoad(call(), name);
                // The table has 17 entries and 7 does not divide 17, so in time the hanging call
                // follows each of them. It gives the same error whether an exit releases it or the
                // library is already down. After an unexpected answer it is skipped.
                if (i % 7 == 0)  // now and then a call that hangs until the exit
                    allowed = allowed && Kavo_ResetHBA(kB1, kB1) == KAVO_ERR_LINK_UNAVAILABLE;
                // Set again on each pass because the call writes the size of the list into it.
                std::uint32_t size = sizeof buffer;
                allowed = allowed && isAllowedUnderLoad(Kavo_GetHBAAttributes(kA1, kA1, buffer, &size));
                if (!allowed)
                    ++unexpected;
                ++made;
            }
        });
    }
    // Five rounds of 60 ms up and 10 ms down, then a last exit. That one must come last: it frees
    // the threads caught in the hanging call, which could otherwise not be joined.
    std::thread exiter([] {
        for (int round = 0; round < 5; ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            Kavo_ExitLib();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            Kavo_InitLib();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        Kavo_ExitLib();
    });
    // The exiter is joined before stop is set, so the callers are busy through all the exits. They
    // then get another 50 ms against a library that is down.
    exiter.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop = true;
    for (std::thread& caller : callers)
        caller.join();
    QCOMPARE(unexpected.load(), 0);
    // More passes than threads, so the callers did real work and the zero above means something.
    QVERIFY(made.load() > 16);
    QCOMPARE(Kavo_GetNumberOfLocalAdapters(), 0u);
}

QTEST_GUILESS_MAIN(TestKavoApi)
#include "tst_kavoapi.moc"
