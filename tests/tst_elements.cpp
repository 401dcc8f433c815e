// Elements as constructed, and what the adapter element owns.
#include "firmware/firmwaredownloadthread.h"
#include "model/element.h"

#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// Makes a handle value that points at no item, so it may be stored and compared but must not be
// dereferenced.
HTREEITEM fakeItem(std::uintptr_t value)
{
    return reinterpret_cast<HTREEITEM>(value);
}

// Records its own destruction, standing in for the firmware download job.
class RecordingJob : public CFirmwareDownloadThread
{
public:
    // The base gets a null first argument, a value-initialised WWN and an empty string, which is
    // enough because the job is only owned and destroyed here, never started.
    explicit RecordingJob(bool* destroyed) : CFirmwareDownloadThread(nullptr, WWN{}, QString()), m_destroyed(destroyed) {}
    ~RecordingJob() override { *m_destroyed = true; }

private:
    // Not owned; the flag must outlive the job, whose destructor writes through it.
    bool* m_destroyed;
};

// The length is deduced, so one helper serves arrays of different sizes; an array of length zero
// passes too.
template <std::size_t N>
bool allZero(const std::array<std::uint8_t, N>& bytes)
{
    return std::ranges::all_of(bytes, [](std::uint8_t b) { return b == 0; });
}

bool isZero(const WWN& wwn)
{
    return std::ranges::all_of(wwn.wwn, [](std::uint8_t b) { return b == 0; });
}

}  // namespace

class TestElements : public QObject
{
    Q_OBJECT

private slots:
    void kindCodes();
    void baseFieldsForEveryKind();
    void rootCountersStartAtZero();
    void textsStartEmpty();
    void adapterStartsInvalidAndEmpty();
    void adapterReleasesItsDownloadJob();
};

// Compared with literals, so that a kind added in the middle or moved fails here.
void TestElements::kindCodes()
{
    QCOMPARE(int(kindRoot), 1);
    QCOMPARE(int(kindFabric), 2);
    QCOMPARE(int(kindHost), 3);
    QCOMPARE(int(kindAdapter), 4);
    QCOMPARE(int(kindTarget), 5);
    QCOMPARE(int(kindLun), 6);
}

// Holds the six element types through base pointers, so one loop checks what they share; the
// handle is non-null to tell a stored one from a default.
void TestElements::baseFieldsForEveryKind()
{
    const HTREEITEM item = fakeItem(0x1000);
    std::unique_ptr<CElement> elements[] = {
        std::make_unique<CRootElement>(item),    std::make_unique<CFabricElement>(item),
        std::make_unique<CHostElement>(item),    std::make_unique<CAdapterElement>(item),
        std::make_unique<CTargetElement>(item),  std::make_unique<CLunElement>(item),
    };
    for (const auto& element : elements) {
        QCOMPARE(element->m_hItem, item);
        QCOMPARE(element->Attention(), 0);
        QCOMPARE(element->m_pAdapter, nullptr);  // only the tree's insertion links an adapter to itself
        QCOMPARE(element->m_nKind, 0);           // and sets the kind
    }
}

void TestElements::rootCountersStartAtZero()
{
    CRootElement root(nullptr);
    QCOMPARE(root.m_nFabrics, 0);
    QCOMPARE(root.m_nHosts, 0);
    QCOMPARE(root.m_nAdapters, 0);
    QCOMPARE(root.m_nTargets, 0);
}

void TestElements::textsStartEmpty()
{
    CFabricElement fabric(nullptr);
    QVERIFY(fabric.m_strName.isEmpty());
    CHostElement host(nullptr);
    // A failed check leaves the whole test function, so the fields after the first non-empty one
    // go unchecked.
    for (const QString* text : {&host.m_strName, &host.m_strDescription, &host.m_strFirmwareLocation,
                                &host.m_strDriverLocation})
        QVERIFY(text->isEmpty());
    CTargetElement target(nullptr);
    for (const QString* text : {&target.m_strVendorId, &target.m_strProductId, &target.m_strRevision,
                                &target.m_strFcId, &target.m_strFcpLun, &target.m_strNodeWwn,
                                &target.m_strOsDeviceName, &target.m_strPortWwn, &target.m_strScsiBus,
                                &target.m_strScsiOsLun, &target.m_strScsiTarget, &target.m_strCapacity,
                                &target.m_strBlockLength})
        QVERIFY(text->isEmpty());
    CLunElement lun(nullptr);
    QVERIFY(lun.m_strLun.isEmpty());
    QVERIFY(lun.m_strHierLun.isEmpty());
}

void TestElements::adapterStartsInvalidAndEmpty()
{
    CAdapterElement adapter(nullptr);
    QVERIFY(!adapter.m_bHbaValid);
    QVERIFY(!adapter.m_bPortValid);
    QVERIFY(!adapter.m_bStatsValid);
    QVERIFY(!adapter.m_bDownloading);
    QVERIFY(!adapter.m_bFirmwareReady);
    QVERIFY(!adapter.m_bGroupByHost);
    QVERIFY(adapter.m_strHostName.isEmpty());
    QVERIFY(adapter.m_strFirmwareVersion.isEmpty());
    QVERIFY(adapter.m_szFirmwarePath.isEmpty());
    QVERIFY(isZero(adapter.m_wwnNode));
    QVERIFY(isZero(adapter.m_wwnPort));
    QVERIFY(isZero(adapter.m_wwnFabric));
    QVERIFY(allZero(adapter.m_abIeeeAddress));
    QVERIFY(allZero(adapter.m_abFc4Types));
    QVERIFY(allZero(adapter.m_abOtherFc4Types));
    // An empty container would pass this check as well, hence the size check that follows.
    QVERIFY(std::ranges::all_of(adapter.m_anStats, [](std::uint64_t n) { return n == 0; }));
    QCOMPARE(adapter.m_anStats.size(), std::size_t{21});
    QCOMPARE(adapter.m_nPortState, 0u);
    QCOMPARE(adapter.m_bBootBiosEnabled, 0u);
    QCOMPARE(adapter.m_pDownloadThread.get(), nullptr);
    QVERIFY(adapter.m_pGeneralPage.isNull());
    QVERIFY(adapter.m_pFirmwarePage.isNull());
}

void TestElements::adapterReleasesItsDownloadJob()
{
    // Declared before the element and so destroyed after it, which keeps the flag alive for a job
    // released as late as the end of the function.
    bool destroyed = false;
    std::unique_ptr<CElement> element = std::make_unique<CAdapterElement>(nullptr);
    // The cast is unchecked, and valid because the object was made as an adapter on the line
    // above.
    static_cast<CAdapterElement&>(*element).m_pDownloadThread = std::make_unique<RecordingJob>(&destroyed);
    element.reset();  // through the base class, as the tree releases its elements
    QVERIFY(destroyed);
}

// Runs the slots under a QCoreApplication, without widgets; the moc output is included below
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestElements)
#include "tst_elements.moc"
