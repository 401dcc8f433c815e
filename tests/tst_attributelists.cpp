// The tagged list reader and the adapter element's three attribute reads, against a fake library.
#include "fakekavo.h"
#include "model/adapterimageupdater.h"
#include "model/attributelist.h"
#include "model/element.h"
#include "platform/clock.h"

#include <QTest>

#include <functional>

using fakekavo::Answer;
using fakekavo::ListBuilder;
using Bytes = std::vector<std::uint8_t>;
Q_DECLARE_METATYPE(Bytes)

namespace {

const WWN kWwn{{0x10, 0x00, 0x00, 0x00, 0xC9, 0x2A, 0x3B, 0x4C}};

Bytes wwnBytes(std::uint8_t first)
{
    return {first, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
}

bool sameWwn(const WWN& wwn, const Bytes& bytes)
{
    return std::equal(bytes.begin(), bytes.end(), wwn.wwn);
}

// Records the attention flag and a later field at the moment the image update is asked for.
struct RecordingUpdater : CAdapterImageUpdater
{
    int updates = 0;
    int attentionSeen = -1;
    std::uint32_t speedSeen = 0;
    void UpdateAdapterImage(CAdapterElement* adapter) override
    {
        ++updates;
        attentionSeen = adapter->Attention();
        speedSeen = adapter->m_nSpeed;
    }
};

// A full HBA attribute list: 21 entries, every tag 0x201 to 0x215.
Bytes fullHbaList(std::uint32_t bootBios)
{
    ListBuilder list(21);
    list.text(0x201, "ALPHA")
        .text(0x202, "two-oh-two")
        .text(0x203, "SN1234")
        .text(0x204, "KV-8000")
        .text(0x205, "8 Gb FC adapter")
        .entry(0x206, wwnBytes(0x20))
        .text(0x207, "node symbolic")
        .text(0x208, "HW 2")
        .text(0x209, "ROM 5.01")
        .text(0x20A, "2.10a3")
        .u32(0x20B, 11)
        .u32(0x20C, 2)
        .text(0x20D, "kavofc")
        .u32(0x20E, 0xF100)
        .u32(0x20F, 0xDEAD)
        .text(0x210, "op fw")
        .text(0x211, "sli1 fw")
        .text(0x212, "sli2 fw")
        .entry(0x213, {0x00, 0x00, 0xC9, 0x11, 0x22, 0x33, 0x00, 0x00})
        .u32(0x214, bootBios)
        .text(0x215, "8.2.0.33");
    return list.bytes();
}

// An HBA list of the two texts every adapter of a model shares, and a boot BIOS flag.
Bytes modelList(const std::string& model, std::uint32_t bootBios)
{
    ListBuilder list(4);
    list.text(0x204, model).text(0x205, model + " adapter").text(0x209, "ROM 5.01").u32(0x214, bootBios);
    return list.bytes();
}

}  // namespace

class TestAttributeLists : public QObject
{
    Q_OBJECT

private slots:
    void init() { fakekavo::reset(); }

    void parserStaysInsideTheBuffer_data();
    void parserStaysInsideTheBuffer();
    void textStopsAtZeroOrValueEnd();

    void hbaListFillsEveryField();
    void hbaAcceptedCounts_data();
    void hbaAcceptedCounts();
    void hbaRetriesOnceAfter100ms();
    void hbaSecondFailureIsReturned();
    void skippedTagsDoNotStopTheWalk();
    void bootBiosRule_data();
    void bootBiosRule();
    void shortEntriesStoreNothing();
    void entriesPastTheBufferAreNotRead();
    void equalTextsShareOneCopyAcrossAdapters_data();
    void equalTextsShareOneCopyAcrossAdapters();

    void portStateSetsAttentionDuringTheWalk_data();
    void portStateSetsAttentionDuringTheWalk();
    void portListFillsFields();
    void fc4MapsCountAsReadOnlyWhenCarriedWhole();
    void portAndStatsAcceptAnyPositiveCount_data();
    void portAndStatsAcceptAnyPositiveCount();
    void statisticsStoredByTag();
    void failureStatusLeavesFieldsAndClearsFlag_data();
    void failureStatusLeavesFieldsAndClearsFlag();

    void downloadingShortCircuitsEveryRead();
    void wwnIsPassedTwiceUnchanged();
};

void TestAttributeLists::parserStaysInsideTheBuffer_data()
{
    QTest::addColumn<Bytes>("buffer");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("entries");
    QTest::newRow("empty buffer") << Bytes{} << 0 << 0;
    QTest::newRow("count only") << ListBuilder(0).bytes() << 0 << 0;
    QTest::newRow("two entries") << ListBuilder(2).u32(1, 5).text(2, "ab").bytes() << 2 << 2;
    QTest::newRow("count beyond the entries") << ListBuilder(9).u32(1, 5).bytes() << 9 << 1;
    QTest::newRow("entries beyond the count") << ListBuilder(1).u32(1, 5).u32(2, 6).bytes() << 1 << 1;
    QTest::newRow("value runs past the end") << ListBuilder(2).u32(1, 5).raw({0x02, 0x00, 0xFF, 0x00, 1, 2}).bytes()
                                             << 2 << 1;
    QTest::newRow("half an entry header") << ListBuilder(2).u32(1, 5).raw({0x02, 0x00}).bytes() << 2 << 1;
    QTest::newRow("empty values") << ListBuilder(2).entry(1, {}).entry(2, {}).bytes() << 2 << 2;
    QTest::newRow("huge count") << ListBuilder(0xFFFFFFFF).entry(1, {}).bytes() << -1 << 1;
}

void TestAttributeLists::parserStaysInsideTheBuffer()
{
    QFETCH(Bytes, buffer);
    QFETCH(int, count);
    QFETCH(int, entries);
    const AttributeList list = ParseAttributeList(buffer);
    QCOMPARE(static_cast<int>(list.count), count);
    QCOMPARE(static_cast<int>(list.entries.size()), entries);
    for (const AttributeEntry& entry : list.entries) {
        QVERIFY(entry.value.data() >= buffer.data());
        QVERIFY(entry.value.data() + entry.value.size() <= buffer.data() + buffer.size());
    }
}

void TestAttributeLists::textStopsAtZeroOrValueEnd()
{
    const Bytes terminated{'a', 'b', 0, 'c'};
    QCOMPARE(ReadText(terminated), QStringLiteral("ab"));
    const Bytes unterminated{'a', 'b', 'c'};
    QCOMPARE(ReadText(unterminated), QStringLiteral("abc"));
    QCOMPARE(ReadText({}), QString());
}

void TestAttributeLists::hbaListFillsEveryField()
{
    fakekavo::queue("GetHBAAttributes", {KAVO_OK, fullHbaList(1)});
    CAdapterElement adapter(nullptr);
    QCOMPARE(adapter.RefreshHbaAttributes(kWwn), 0);
    QVERIFY(adapter.m_bHbaValid);
    QCOMPARE(adapter.m_strHostName, QStringLiteral("ALPHA"));
    QCOMPARE(adapter.m_strAttr202, QStringLiteral("two-oh-two"));
    QCOMPARE(adapter.m_strSerialNumber, QStringLiteral("SN1234"));
    QCOMPARE(adapter.m_strModel, QStringLiteral("KV-8000"));
    QCOMPARE(adapter.m_strDescription, QStringLiteral("8 Gb FC adapter"));
    QVERIFY(sameWwn(adapter.m_wwnNode, wwnBytes(0x20)));
    QCOMPARE(adapter.m_strNodeSymbolicName, QStringLiteral("node symbolic"));
    QCOMPARE(adapter.m_strHardwareVersion, QStringLiteral("HW 2"));
    QCOMPARE(adapter.m_strOptionRomVersion, QStringLiteral("ROM 5.01"));
    QCOMPARE(adapter.m_strFirmwareVersion, QStringLiteral("2.10a3"));
    QCOMPARE(adapter.m_nAttr20B, 11u);
    QCOMPARE(adapter.m_nPorts, 2u);
    QCOMPARE(adapter.m_strDriverName, QStringLiteral("kavofc"));
    QCOMPARE(adapter.m_nDeviceId, 0xF100u);
    QCOMPARE(adapter.m_strOperationalFwName, QStringLiteral("op fw"));
    QCOMPARE(adapter.m_strSli1FwName, QStringLiteral("sli1 fw"));
    QCOMPARE(adapter.m_strSli2FwName, QStringLiteral("sli2 fw"));
    QCOMPARE(adapter.m_abIeeeAddress, (std::array<std::uint8_t, 8>{0x00, 0x00, 0xC9, 0x11, 0x22, 0x33, 0, 0}));
    QCOMPARE(adapter.m_bBootBiosEnabled, 1u);
    QCOMPARE(adapter.m_strDriverVersion, QStringLiteral("8.2.0.33"));
    const auto calls = fakekavo::calls();
    QCOMPARE(calls.size(), std::size_t{1});
    QCOMPARE(calls[0].capacity, 3000u);
}

void TestAttributeLists::hbaAcceptedCounts_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("status");
    QTest::newRow("none") << 0 << 4;
    QTest::newRow("one") << 1 << 0;
    QTest::newRow("twenty-one") << 21 << 0;
    QTest::newRow("twenty-two") << 22 << 4;
}

void TestAttributeLists::hbaAcceptedCounts()
{
    QFETCH(int, count);
    QFETCH(int, status);
    ListBuilder list(static_cast<std::uint32_t>(count));
    for (int i = 0; i < count; ++i)
        list.text(0x204, "KV-" + std::to_string(i));
    fakekavo::queue("GetHBAAttributes", {KAVO_OK, list.bytes()});
    CAdapterElement adapter(nullptr);
    adapter.m_bHbaValid = true;
    adapter.m_strModel = QStringLiteral("before");
    QCOMPARE(adapter.RefreshHbaAttributes(kWwn), status);
    QCOMPARE(adapter.m_bHbaValid, status == 0);
    QCOMPARE(adapter.m_strModel, status == 0 ? QStringLiteral("KV-%1").arg(count - 1) : QStringLiteral("before"));
}

void TestAttributeLists::hbaRetriesOnceAfter100ms()
{
    platform::ManualClock clock;
    platform::ScopedClockSource useClock(clock);
    fakekavo::queue("GetHBAAttributes", {KAVO_ERR_IO_TIMEOUT, {}});
    fakekavo::queue("GetHBAAttributes", {KAVO_OK, ListBuilder(1).text(0x204, "KV-1").bytes()});
    CAdapterElement adapter(nullptr);
    QCOMPARE(adapter.RefreshHbaAttributes(kWwn), 0);
    QVERIFY(adapter.m_bHbaValid);
    QCOMPARE(adapter.m_strModel, QStringLiteral("KV-1"));
    QCOMPARE(fakekavo::callCount("GetHBAAttributes"), 2);
    QCOMPARE(fakekavo::calls()[1].capacity, 3000u);  // the size word is set again for the retry
    QCOMPARE(platform::tickCountMs(), std::int64_t{100});
}

void TestAttributeLists::hbaSecondFailureIsReturned()
{
    platform::ManualClock clock;
    platform::ScopedClockSource useClock(clock);
    fakekavo::queue("GetHBAAttributes", {KAVO_ERR_IO_TIMEOUT, {}});
    fakekavo::queue("GetHBAAttributes", {KAVO_ERR_LINK_UNAVAILABLE, {}});
    CAdapterElement adapter(nullptr);
    adapter.m_bHbaValid = true;
    adapter.m_strModel = QStringLiteral("before");
    QCOMPARE(adapter.RefreshHbaAttributes(kWwn), KAVO_ERR_LINK_UNAVAILABLE);
    QVERIFY(!adapter.m_bHbaValid);
    QCOMPARE(adapter.m_strModel, QStringLiteral("before"));
    QCOMPARE(fakekavo::callCount("GetHBAAttributes"), 2);
}

void TestAttributeLists::skippedTagsDoNotStopTheWalk()
{
    const Bytes list = ListBuilder(4)
                           .u32(0x20F, 7)
                           .text(0x999, "no such tag")
                           .entry(0x204, {'K', 'V'})  // a text without its zero
                           .text(0x20A, "3.0")
                           .bytes();
    fakekavo::queue("GetHBAAttributes", {KAVO_OK, list});
    CAdapterElement adapter(nullptr);
    QCOMPARE(adapter.RefreshHbaAttributes(kWwn), 0);
    QCOMPARE(adapter.m_strModel, QStringLiteral("KV"));
    QCOMPARE(adapter.m_strFirmwareVersion, QStringLiteral("3.0"));
}

void TestAttributeLists::bootBiosRule_data()
{
    QTest::addColumn<int>("earlierFlag");  // -1: no earlier list carried 0x214
    QTest::addColumn<int>("listFlag");  // -1: the list does not carry 0x214
    QTest::addColumn<QString>("romVersion");
    QTest::newRow("disabled after the ROM entry") << 1 << 0 << "";
    QTest::newRow("enabled") << 0 << 1 << "ROM 5.01";
    QTest::newRow("absent, earlier enabled") << 1 << -1 << "ROM 5.01";
    QTest::newRow("absent, earlier disabled") << 0 << -1 << "";
    // A driver that never tells about its boot BIOS: the version it gives stays.
    QTest::newRow("never reported") << -1 << -1 << "ROM 5.01";
    QTest::newRow("disabled, first report") << -1 << 0 << "";
}

void TestAttributeLists::bootBiosRule()
{
    QFETCH(int, earlierFlag);
    QFETCH(int, listFlag);
    QFETCH(QString, romVersion);
    ListBuilder list(listFlag < 0 ? 1 : 2);
    list.text(0x209, "ROM 5.01");
    if (listFlag >= 0)
        list.u32(0x214, static_cast<std::uint32_t>(listFlag));
    fakekavo::queue("GetHBAAttributes", {KAVO_OK, list.bytes()});
    CAdapterElement adapter(nullptr);
    if (earlierFlag >= 0) {
        adapter.m_bBootBiosEnabled = static_cast<std::uint32_t>(earlierFlag);
        adapter.m_bBootBiosReported = true;
    }
    QCOMPARE(adapter.RefreshHbaAttributes(kWwn), 0);
    QCOMPARE(adapter.m_strOptionRomVersion, romVersion);
    QCOMPARE(adapter.m_bBootBiosReported, earlierFlag >= 0 || listFlag >= 0);

    // The first reads fill a scratch element that is then copied: the report goes with it.
    CAdapterElement copy(nullptr);
    copy.CopyAttributeSetsFrom(adapter);
    QCOMPARE(copy.m_bBootBiosReported, adapter.m_bBootBiosReported);
}

void TestAttributeLists::shortEntriesStoreNothing()
{
    const Bytes list = ListBuilder(5)
                           .entry(0x20C, {0x02, 0x00})                // u32 of two bytes
                           .entry(0x206, {0x20, 0x00, 0x00, 0x00})    // WWN of four bytes
                           .entry(0x213, {1, 2, 3, 4, 5, 6})          // bytes(8) of six
                           .entry(0x20E, {0x34, 0x12, 0, 0, 0xFF})    // longer than its form: first four
                           .text(0x204, "KV-2")
                           .bytes();
    fakekavo::queue("GetHBAAttributes", {KAVO_OK, list});
    CAdapterElement adapter(nullptr);
    adapter.m_nPorts = 9;
    adapter.m_abIeeeAddress.fill(0xEE);
    QCOMPARE(adapter.RefreshHbaAttributes(kWwn), 0);
    QVERIFY(adapter.m_bHbaValid);
    QCOMPARE(adapter.m_nPorts, 9u);
    QVERIFY(sameWwn(adapter.m_wwnNode, Bytes(8, 0)));
    QCOMPARE(adapter.m_abIeeeAddress[0], std::uint8_t{0xEE});
    QCOMPARE(adapter.m_nDeviceId, 0x1234u);
    QCOMPARE(adapter.m_strModel, QStringLiteral("KV-2"));
}

void TestAttributeLists::equalTextsShareOneCopyAcrossAdapters_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("equal") << QStringLiteral("KV-8000") << QStringLiteral("KV-8000");
    QTest::newRow("case differs") << QStringLiteral("KV-8000") << QStringLiteral("kv-8000");
    QTest::newRow("one longer") << QStringLiteral("KV-8000") << QStringLiteral("KV-8000D");
}

// Adapters read one after another keep one copy of an equal text, never a text that merely
// looks alike; and a change to one adapter's text stays its own.
void TestAttributeLists::equalTextsShareOneCopyAcrossAdapters()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    CAdapterElement one(nullptr);
    CAdapterElement two(nullptr);
    QCOMPARE(one.StoreHbaAttributes(modelList(first.toStdString(), 1)), 0);
    QCOMPARE(two.StoreHbaAttributes(modelList(second.toStdString(), 0)), 0);
    QCOMPARE(one.m_strModel, first);
    QCOMPARE(two.m_strModel, second);
    QCOMPARE(one.m_strDescription, first + QStringLiteral(" adapter"));
    QCOMPARE(two.m_strDescription, second + QStringLiteral(" adapter"));
    QCOMPARE(one.m_strModel.constData() == two.m_strModel.constData(), first == second);
    QCOMPARE(one.m_strDescription.constData() == two.m_strDescription.constData(), first == second);
    // The second adapter reports its boot BIOS disabled, which clears its own option ROM text.
    QCOMPARE(one.m_strOptionRomVersion, QStringLiteral("ROM 5.01"));
    QVERIFY(two.m_strOptionRomVersion.isEmpty());
}

void TestAttributeLists::entriesPastTheBufferAreNotRead()
{
    // A list filling the whole 300-byte statistics buffer whose last entry claims more bytes.
    ListBuilder list(22);
    for (std::uint16_t tag = 0x401; tag <= 0x414; ++tag)
        list.u64(tag, tag);
    Bytes bytes = list.bytes();  // 4 + 20 x 12 = 244 bytes
    const Bytes overrunning{0x15, 0x04, 0xFF, 0xFF};
    bytes.insert(bytes.end(), overrunning.begin(), overrunning.end());
    bytes.resize(300, 0xAB);
    fakekavo::queue("GetPortStatistics", {KAVO_OK, bytes});
    CAdapterElement adapter(nullptr);
    QCOMPARE(adapter.RefreshPortStatistics(kWwn), 0);
    QVERIFY(adapter.m_bStatsValid);
    QCOMPARE(adapter.m_anStats[0], std::uint64_t{0x401});
    QCOMPARE(adapter.m_anStats[19], std::uint64_t{0x414});
    QCOMPARE(adapter.m_anStats[20], std::uint64_t{0});
}

void TestAttributeLists::portStateSetsAttentionDuringTheWalk_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("attention");
    QTest::newRow("operational") << 2 << 0;
    QTest::newRow("link down") << 6 << 1;
    QTest::newRow("offline") << 3 << 1;
}

void TestAttributeLists::portStateSetsAttentionDuringTheWalk()
{
    QFETCH(int, state);
    QFETCH(int, attention);
    fakekavo::queue("GetPortAttributes",
                    {KAVO_OK, ListBuilder(2).u32(0x306, static_cast<std::uint32_t>(state)).u32(0x30B, 4).bytes()});
    RecordingUpdater updater;
    CAdapterElement adapter(nullptr);
    adapter.SetAttention(1 - attention);  // before the updater: only the read's update counts
    adapter.m_pImageUpdater = &updater;
    QCOMPARE(adapter.RefreshPortAttributes(kWwn), 0);
    QCOMPARE(adapter.m_nPortState, static_cast<std::uint32_t>(state));
    QCOMPARE(adapter.Attention(), attention);
    QCOMPARE(updater.updates, 1);
    QCOMPARE(updater.attentionSeen, attention);
    QCOMPARE(updater.speedSeen, 0u);  // entries after the state are stored after the update
    QCOMPARE(adapter.m_nSpeed, 4u);
}

// An all-zero map the adapter gave (no FC-4 type active) must read apart from one no list carried.
void TestAttributeLists::fc4MapsCountAsReadOnlyWhenCarriedWhole()
{
    CAdapterElement adapter(nullptr);
    fakekavo::queue("GetPortAttributes", {KAVO_OK, ListBuilder(2).entry(0x301, wwnBytes(0x20)).entry(0x308, Bytes(8, 0)).bytes()});
    QCOMPARE(adapter.RefreshPortAttributes(kWwn), 0);
    QVERIFY(!adapter.m_bOtherFc4TypesReported);  // cut short
    QVERIFY(!adapter.m_bFc4TypesReported);       // not carried
    QVERIFY(!adapter.m_bSupportedCosReported);

    fakekavo::queue("GetPortAttributes", {KAVO_OK, ListBuilder(1).entry(0x308, Bytes(32, 0)).bytes()});
    QCOMPARE(adapter.RefreshPortAttributes(kWwn), 0);
    QVERIFY(adapter.m_bOtherFc4TypesReported);
    QVERIFY(!adapter.m_bFc4TypesReported);

    CAdapterElement copy(nullptr);
    copy.CopyAttributeSetsFrom(adapter);
    QVERIFY(copy.m_bOtherFc4TypesReported);
}

void TestAttributeLists::portListFillsFields()
{
    Bytes fc4(32, 0);
    fc4[2] = 0x01;
    const Bytes list = ListBuilder(15)
                           .entry(0x301, wwnBytes(0x20))
                           .entry(0x302, wwnBytes(0x10))
                           .text(0x303, "port sym")
                           .entry(0x304, {0x00, 0x0A, 0x61, 0x00, 0xFF, 0xFF, 0xFF, 0xFF})
                           .u32(0x305, 5)
                           .u32(0x306, 2)
                           .u32(0x307, 6)
                           .entry(0x308, Bytes(32, 0x11))
                           .entry(0x309, fc4)
                           .u32(0x30A, 4)
                           .u32(0x30B, 2)
                           .u32(0x30C, 2048)
                           .text(0x30D, "host3")
                           .u32(0x30E, 7)
                           .entry(0x30F, wwnBytes(0x50))
                           .bytes();
    fakekavo::queue("GetPortAttributes", {KAVO_OK, list});
    CAdapterElement adapter(nullptr);
    QCOMPARE(adapter.RefreshPortAttributes(kWwn), 0);
    QVERIFY(adapter.m_bPortValid);
    QVERIFY(sameWwn(adapter.m_wwnNode, wwnBytes(0x20)));
    QVERIFY(sameWwn(adapter.m_wwnPort, wwnBytes(0x10)));
    QCOMPARE(adapter.m_strPortSymbolicName, QStringLiteral("port sym"));
    QCOMPARE(adapter.m_nPortFcId, 0x610A00u);
    QCOMPARE(adapter.m_nPortType, 5u);
    QCOMPARE(adapter.m_nSupportedCos, 6u);
    QCOMPARE(adapter.m_abOtherFc4Types[31], std::uint8_t{0x11});
    QCOMPARE(adapter.m_abFc4Types[2], std::uint8_t{0x01});
    QVERIFY(adapter.m_bOtherFc4TypesReported && adapter.m_bFc4TypesReported && adapter.m_bSupportedCosReported);
    QCOMPARE(adapter.m_nSupportedSpeed, 4u);
    QCOMPARE(adapter.m_nSpeed, 2u);
    QCOMPARE(adapter.m_nMaxFrameSize, 2048u);
    QCOMPARE(adapter.m_strOsDeviceName, QStringLiteral("host3"));
    QCOMPARE(adapter.m_nDiscoveredPorts, 7u);
    QVERIFY(sameWwn(adapter.m_wwnFabric, wwnBytes(0x50)));
    QCOMPARE(fakekavo::calls()[0].capacity, 1000u);
}

void TestAttributeLists::portAndStatsAcceptAnyPositiveCount_data()
{
    QTest::addColumn<bool>("statistics");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("status");
    for (const bool statistics : {false, true}) {
        const char* list = statistics ? "statistics" : "port";
        QTest::addRow("%s, none", list) << statistics << 0 << 4;
        QTest::addRow("%s, one", list) << statistics << 1 << 0;
        QTest::addRow("%s, thirty", list) << statistics << 30 << 0;
    }
}

void TestAttributeLists::portAndStatsAcceptAnyPositiveCount()
{
    QFETCH(bool, statistics);
    QFETCH(int, count);
    QFETCH(int, status);
    ListBuilder list(static_cast<std::uint32_t>(count));
    list.u64(statistics ? 0x401 : 0x30C, 1234);  // fewer entries than counted is still accepted
    CAdapterElement adapter(nullptr);
    if (statistics) {
        fakekavo::queue("GetPortStatistics", {KAVO_OK, list.bytes()});
        QCOMPARE(adapter.RefreshPortStatistics(kWwn), status);
        QCOMPARE(adapter.m_bStatsValid, status == 0);
        QCOMPARE(adapter.m_anStats[0], std::uint64_t{status == 0 ? 1234u : 0u});
    } else {
        fakekavo::queue("GetPortAttributes", {KAVO_OK, list.bytes()});
        QCOMPARE(adapter.RefreshPortAttributes(kWwn), status);
        QCOMPARE(adapter.m_bPortValid, status == 0);
        QCOMPARE(adapter.m_nMaxFrameSize, status == 0 ? 1234u : 0u);
    }
}

void TestAttributeLists::statisticsStoredByTag()
{
    const Bytes list = ListBuilder(4)
                           .u64(0x415, 0xFFFFFFFFFFFFFFFFull)
                           .u64(0x406, 0x123456789ABCull)
                           .u64(0x400, 5)  // outside the range: skipped
                           .u64(0x416, 6)
                           .bytes();
    fakekavo::queue("GetPortStatistics", {KAVO_OK, list});
    CAdapterElement adapter(nullptr);
    QCOMPARE(adapter.RefreshPortStatistics(kWwn), 0);
    QCOMPARE(adapter.m_anStats[20], 0xFFFFFFFFFFFFFFFFull);
    QCOMPARE(adapter.m_anStats[5], 0x123456789ABCull);
    QCOMPARE(fakekavo::calls()[0].capacity, 300u);
}

void TestAttributeLists::failureStatusLeavesFieldsAndClearsFlag_data()
{
    QTest::addColumn<QString>("op");
    QTest::newRow("port") << "GetPortAttributes";
    QTest::newRow("statistics") << "GetPortStatistics";
}

void TestAttributeLists::failureStatusLeavesFieldsAndClearsFlag()
{
    QFETCH(QString, op);
    fakekavo::queue(op.toStdString(), {KAVO_ERR_ILLEGAL_WWN, ListBuilder(1).u64(0x401, 99).bytes()});
    CAdapterElement adapter(nullptr);
    adapter.m_bPortValid = adapter.m_bStatsValid = true;
    adapter.m_anStats[0] = 7;
    const bool port = op == QLatin1String("GetPortAttributes");
    const std::int32_t status = port ? adapter.RefreshPortAttributes(kWwn) : adapter.RefreshPortStatistics(kWwn);
    QCOMPARE(status, KAVO_ERR_ILLEGAL_WWN);
    QCOMPARE(fakekavo::callCount(op.toStdString()), 1);  // no retry for these two
    QVERIFY(port ? !adapter.m_bPortValid : !adapter.m_bStatsValid);
    QCOMPARE(adapter.m_anStats[0], std::uint64_t{7});
}

void TestAttributeLists::downloadingShortCircuitsEveryRead()
{
    for (const bool valid : {false, true}) {
        CAdapterElement adapter(nullptr);
        adapter.m_bDownloading = true;
        adapter.m_bHbaValid = adapter.m_bPortValid = adapter.m_bStatsValid = valid;
        QCOMPARE(adapter.RefreshHbaAttributes(kWwn), 0);
        QCOMPARE(adapter.RefreshPortAttributes(kWwn), 0);
        QCOMPARE(adapter.RefreshPortStatistics(kWwn), 0);
        QCOMPARE(adapter.m_bHbaValid, valid);
        QCOMPARE(adapter.m_bPortValid, valid);
        QCOMPARE(adapter.m_bStatsValid, valid);
    }
    QVERIFY(fakekavo::calls().empty());
}

void TestAttributeLists::wwnIsPassedTwiceUnchanged()
{
    CAdapterElement adapter(nullptr);
    adapter.RefreshHbaAttributes(kWwn);
    adapter.RefreshPortAttributes(kWwn);
    adapter.RefreshPortStatistics(kWwn);
    const auto calls = fakekavo::calls();
    QCOMPARE(calls.size(), std::size_t{4});  // the HBA read retried its unanswered call
    for (const auto& call : calls) {
        QVERIFY(std::equal(std::begin(kWwn.wwn), std::end(kWwn.wwn), call.first.wwn));
        QVERIFY(std::equal(std::begin(kWwn.wwn), std::end(kWwn.wwn), call.second.wwn));
    }
}

QTEST_GUILESS_MAIN(TestAttributeLists)
#include "tst_attributelists.moc"
