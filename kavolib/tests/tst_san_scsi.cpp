// The simulated SAN's FCP target mapping and SCSI commands, decoded here by hand.
#include "common/scsilayout.h"
#include "santestutil.h"
#include "sim/simulatedsan.h"

#include <QTest>

#include <cstring>

using namespace santest;
using namespace santest::fixture;
using kavo::SimulatedSan;
using kavo::WwnBytes;

Q_DECLARE_METATYPE(kavo::WwnBytes)

namespace {

// Room for n entries, as a caller allocates it.
struct MappingBlock
{
    explicit MappingBlock(std::uint32_t room) : bytes(KAVO_FCP_MAPPING_SIZE(room < 1 ? 1 : room), 0xEE)
    {
        mapping()->NumberOfEntries = room;
    }
    KavoFcpTargetMapping* mapping() { return reinterpret_cast<KavoFcpTargetMapping*>(bytes.data()); }
    const std::uint8_t* entry(std::size_t i) const { return bytes.data() + 8 + 304 * i; }

    std::vector<std::uint8_t> bytes;
};

std::vector<std::uint8_t> senseBuffer()
{
    return std::vector<std::uint8_t>(32, 0xEE);
}

void verifyLunNotSupportedSense(const std::vector<std::uint8_t>& sense)
{
    QCOMPARE(sense[0] & 0x7F, 0x70);  // fixed format, current
    QCOMPARE(sense[2] & 0x0F, 0x05);  // ILLEGAL REQUEST
    QCOMPARE(sense[12], 0x25);        // LOGICAL UNIT NOT SUPPORTED
    QCOMPARE(sense[13], 0x00);
}

}  // namespace

class TestSanScsi : public QObject
{
    Q_OBJECT

private slots:
    void lunNumbersHaveTheirScsiForm_data();
    void lunNumbersHaveTheirScsiForm();
    void otherLunFormsAreNotDecoded_data();
    void otherLunFormsAreNotDecoded();
    void mappingGrowsFromOneEntryToAll();
    void mappingEntryLayout();
    void emptyMappingIsFine();
    void inquiryDescribesTheTarget();
    void inquiryIsTruncatedToTheResponseSize();
    void readCapacityOfALunOf2TiBAndMore_data();
    void readCapacityOfALunOf2TiBAndMore();
    void missingLunAnswersWithSense_data();
    void missingLunAnswersWithSense();
    void senseIsCutToItsBuffer();
    void reportLunsListsEveryLunOfTheTarget();
    void reportLunsIsTruncatedButTellsTheFullLength();
    void targetMustBeMappedThroughTheAdapter_data();
    void targetMustBeMappedThroughTheAdapter();
};

void TestSanScsi::lunNumbersHaveTheirScsiForm_data()
{
    QTest::addColumn<int>("lun");
    QTest::addColumn<int>("byte0");
    QTest::addColumn<int>("byte1");
    QTest::newRow("0") << 0 << 0x00 << 0x00;
    QTest::newRow("5") << 5 << 0x00 << 0x05;
    QTest::newRow("255, last peripheral") << 255 << 0x00 << 0xFF;
    QTest::newRow("256, first flat") << 256 << 0x41 << 0x00;
    QTest::newRow("300") << 300 << 0x41 << 0x2C;
    QTest::newRow("16383, last flat") << 16383 << 0x7F << 0xFF;
}

void TestSanScsi::lunNumbersHaveTheirScsiForm()
{
    QFETCH(int, lun);
    QFETCH(int, byte0);
    QFETCH(int, byte1);
    const std::uint64_t fcpLun = kavo::fcpLunFromNumber(static_cast<std::uint16_t>(lun));
    QCOMPARE(fcpLun, static_cast<std::uint64_t>(byte0) | (static_cast<std::uint64_t>(byte1) << 8));
    QCOMPARE(kavo::lunNumberFromFcpLun(fcpLun), std::optional<std::uint16_t>(static_cast<std::uint16_t>(lun)));
}

void TestSanScsi::otherLunFormsAreNotDecoded_data()
{
    QTest::addColumn<quint64>("fcpLun");
    QTest::newRow("logical unit addressing") << quint64(0x0180);
    QTest::newRow("extended addressing") << quint64(0x00C0);
    QTest::newRow("second level") << quint64(0x0100050000ull);
}

void TestSanScsi::otherLunFormsAreNotDecoded()
{
    QFETCH(quint64, fcpLun);
    QVERIFY(!kavo::lunNumberFromFcpLun(fcpLun).has_value());
}

void TestSanScsi::mappingGrowsFromOneEntryToAll()
{
    SimulatedSan san(topology());
    MappingBlock small(1);
    QCOMPARE(san.fcpTargetMapping(wwn(A1), wwn(A1), *small.mapping()), KAVO_ERR_MORE_DATA);
    QCOMPARE(small.mapping()->NumberOfEntries, 7u);
    QCOMPARE(readLe(small.entry(0) + 264, 4), 0u);  // the first entry was filled

    MappingBlock full(7);
    QCOMPARE(san.fcpTargetMapping(wwn(A1), wwn(A1), *full.mapping()), KAVO_OK);
    QCOMPARE(full.mapping()->NumberOfEntries, 7u);
    const std::uint64_t expectedLuns[] = {0, 1, 300, 0, 1, 2, 3};
    for (std::size_t i = 0; i < 7; ++i)
        QCOMPARE(readLe(full.entry(i) + 264, 4), expectedLuns[i]);

    MappingBlock roomier(9);
    QCOMPARE(san.fcpTargetMapping(wwn(A1), wwn(A1), *roomier.mapping()), KAVO_OK);
    QCOMPARE(roomier.mapping()->NumberOfEntries, 7u);
    QCOMPARE(roomier.entry(7)[0], 0xEE);  // nothing past the real count
}

void TestSanScsi::mappingEntryLayout()
{
    SimulatedSan san(topology());
    MappingBlock block(7);
    QCOMPARE(san.fcpTargetMapping(wwn(A1), wwn(A1), *block.mapping()), KAVO_OK);
    const std::uint8_t* third = block.entry(2);  // T1, LUN 300
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(third)), QByteArray("/dev/sdc"));
    QCOMPARE(third[255], 0);
    QCOMPARE(readLe(third + 256, 4), 0u);         // bus
    QCOMPARE(readLe(third + 260, 4), 1u);         // target number
    QCOMPARE(readLe(third + 264, 4), 300u);       // OS LUN
    QCOMPARE(readLe(third + 272, 4), 0x010400u);  // the target's FC ID
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(third + 276), 8), QByteArray("\x50\x00\x00\x00\xc9\x00\x00\x01", 8).replace(0, 1, "\x58"));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(third + 284), 8), QByteArray("\x50\x00\x00\x00\xc9\x00\x00\x01", 8));
    QCOMPARE(readLe(third + 296, 8), 0x2C41u);  // flat addressing: bytes 0x41, 0x2C
    const std::uint8_t* fourth = block.entry(3);  // T2, LUN 0
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(fourth)), QByteArray("/dev/sdd"));
    QCOMPARE(readLe(fourth + 260, 4), 2u);
    QCOMPARE(readLe(fourth + 296, 8), 0u);
}

void TestSanScsi::emptyMappingIsFine()
{
    SimulatedSan san(topology());
    MappingBlock block(0);
    QCOMPARE(san.fcpTargetMapping(wwn(A2), wwn(A2), *block.mapping()), KAVO_OK);
    QCOMPARE(block.mapping()->NumberOfEntries, 0u);
}

void TestSanScsi::inquiryDescribesTheTarget()
{
    SimulatedSan san(topology());
    std::vector<std::uint8_t> data(64, 0xEE);
    auto sense = senseBuffer();
    QCOMPARE(san.scsiInquiry(wwn(A1), wwn(A1), wwn(T2), 0x0300, data, sense), KAVO_OK);  // LUN 3
    QCOMPARE(data[0], 0x00);
    QCOMPARE(data[2], 0x05);
    QCOMPARE(data[3] & 0x0F, 0x02);
    QCOMPARE(data[4], 31);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(&data[8]), 28), QByteArray("JB      JBOD            1   "));
    QCOMPARE(data[36], 0xEE);  // 36 bytes, no more
    QCOMPARE(sense[0], 0xEE);  // success leaves the sense alone
}

void TestSanScsi::inquiryIsTruncatedToTheResponseSize()
{
    SimulatedSan san(topology());
    std::vector<std::uint8_t> data(20, 0xEE);
    auto sense = senseBuffer();
    QCOMPARE(san.scsiInquiry(wwn(A1), wwn(A1), wwn(T1), 0, std::span(data).first(12), sense), KAVO_OK);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(&data[8]), 4), QByteArray("KAVO"));
    QCOMPARE(data[12], 0xEE);
}

void TestSanScsi::readCapacityOfALunOf2TiBAndMore_data()
{
    QTest::addColumn<quint64>("fcpLun");
    QTest::addColumn<quint64>("blocks");
    QTest::addColumn<quint64>("blocks32");
    QTest::addColumn<quint64>("blockLength");
    QTest::newRow("1 GiB") << quint64(0) << quint64(2097152) << quint64(2097152) << quint64(512);
    QTest::newRow("above 2^32 blocks") << quint64(0x0100) << quint64(kBigLunBlocks) << quint64(0xFFFFFFFF) << quint64(512);
    QTest::newRow("flat-addressed LUN 300") << quint64(0x2C41) << quint64(1000) << quint64(1000) << quint64(4096);
}

void TestSanScsi::readCapacityOfALunOf2TiBAndMore()
{
    QFETCH(quint64, fcpLun);
    QFETCH(quint64, blocks);
    QFETCH(quint64, blocks32);
    QFETCH(quint64, blockLength);
    SimulatedSan san(topology());
    std::vector<std::uint8_t> data(16, 0xEE);
    auto sense = senseBuffer();
    QCOMPARE(san.scsiReadCapacity(wwn(A1), wwn(A1), wwn(T1), fcpLun, data, sense), KAVO_OK);
    QCOMPARE(readLe(&data[0], 4), blocks32);
    QCOMPARE(readLe(&data[4], 4), blockLength);
    QCOMPARE(readLe(&data[8], 8), blocks);

    std::vector<std::uint8_t> old(8, 0xEE);  // a caller that knows only the first 8 bytes
    QCOMPARE(san.scsiReadCapacity(wwn(A1), wwn(A1), wwn(T1), fcpLun, old, sense), KAVO_OK);
    QCOMPARE(readLe(&old[0], 4), blocks32);
}

void TestSanScsi::missingLunAnswersWithSense_data()
{
    QTest::addColumn<bool>("inquiry");
    QTest::addColumn<quint64>("fcpLun");
    QTest::newRow("INQUIRY, LUN 2") << true << quint64(0x0200);
    QTest::newRow("READ CAPACITY, LUN 2") << false << quint64(0x0200);
    QTest::newRow("INQUIRY, peripheral form on bus 1") << true << quint64(0x2C01);
    QTest::newRow("READ CAPACITY, undecodable") << false << quint64(0x0180);
}

void TestSanScsi::missingLunAnswersWithSense()
{
    QFETCH(bool, inquiry);
    QFETCH(quint64, fcpLun);
    SimulatedSan san(topology());
    std::vector<std::uint8_t> data(64, 0xEE);
    auto sense = senseBuffer();
    const KAVO_STATUS status = inquiry ? san.scsiInquiry(wwn(A1), wwn(A1), wwn(T1), fcpLun, data, sense)
                                       : san.scsiReadCapacity(wwn(A1), wwn(A1), wwn(T1), fcpLun, data, sense);
    QCOMPARE(status, KAVO_ERR_ARGUMENT);
    verifyLunNotSupportedSense(sense);
    QCOMPARE(data[0], 0xEE);
}

void TestSanScsi::senseIsCutToItsBuffer()
{
    SimulatedSan san(topology());
    std::vector<std::uint8_t> data(16);
    std::vector<std::uint8_t> sense(8, 0xEE);
    QCOMPARE(san.scsiReadCapacity(wwn(A1), wwn(A1), wwn(T1), 0x0200, data, std::span(sense).first(3)),
             KAVO_ERR_ARGUMENT);
    QCOMPARE(sense[0] & 0x7F, 0x70);
    QCOMPARE(sense[2], 0x05);
    QCOMPARE(sense[3], 0xEE);
}

void TestSanScsi::reportLunsListsEveryLunOfTheTarget()
{
    SimulatedSan san(topology());
    std::vector<std::uint8_t> data(64, 0xEE);
    auto sense = senseBuffer();
    QCOMPARE(san.scsiReportLuns(wwn(A1), wwn(A1), wwn(T1), data, sense), KAVO_OK);
    QCOMPARE(readLe(&data[0], 4), 24u);
    QCOMPARE(readLe(&data[4], 4), 0u);
    const std::uint8_t expected[3][8] = {
        {0x00, 0x00, 0x00, 0x00, 0, 0, 0, 0},
        {0x00, 0x01, 0x01, 0x00, 0, 0, 0, 0},
        {0x41, 0x2C, 0x2C, 0x01, 0, 0, 0, 0},  // flat LUN 300; number 300 = 0x012C
    };
    for (int i = 0; i < 3; ++i)
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(&data[8 + 8 * i]), 8),
                 QByteArray(reinterpret_cast<const char*>(expected[i]), 8));
    QCOMPARE(data[32], 0xEE);
}

void TestSanScsi::reportLunsIsTruncatedButTellsTheFullLength()
{
    SimulatedSan san(topology());
    std::vector<std::uint8_t> data(24, 0xEE);
    auto sense = senseBuffer();
    QCOMPARE(san.scsiReportLuns(wwn(A1), wwn(A1), wwn(T2), std::span(data).first(16), sense), KAVO_OK);
    QCOMPARE(readLe(&data[0], 4), 32u);  // four LUNs, though only one fits
    QCOMPARE(readLe(&data[8], 2), 0u);
    QCOMPARE(data[16], 0xEE);
}

void TestSanScsi::targetMustBeMappedThroughTheAdapter_data()
{
    QTest::addColumn<WwnBytes>("adapter");
    QTest::addColumn<WwnBytes>("port");
    QTest::addColumn<WwnBytes>("target");
    QTest::addColumn<int>("status");
    QTest::newRow("target of the file, not mapped") << A1 << A1 << T3 << int(KAVO_ERR_ILLEGAL_WWN);
    QTest::newRow("unknown target") << A1 << A1 << wwnBytes(0x99, 0x50) << int(KAVO_ERR_ILLEGAL_WWN);
    QTest::newRow("mapped, but through A1") << A2 << A2 << T1 << int(KAVO_ERR_ILLEGAL_WWN);
    QTest::newRow("two adapters") << A1 << A2 << T1 << int(KAVO_ERR_ILLEGAL_WWN);
    QTest::newRow("unmanaged adapter") << C1 << C1 << T1 << int(KAVO_ERR_NOT_MANAGED_PORT);
}

void TestSanScsi::targetMustBeMappedThroughTheAdapter()
{
    QFETCH(WwnBytes, adapter);
    QFETCH(WwnBytes, port);
    QFETCH(WwnBytes, target);
    QFETCH(int, status);
    SimulatedSan san(topology());
    std::vector<std::uint8_t> data(64);
    auto sense = senseBuffer();
    QCOMPARE(san.scsiInquiry(wwn(adapter), wwn(port), wwn(target), 0, data, sense), status);
    QCOMPARE(san.scsiReadCapacity(wwn(adapter), wwn(port), wwn(target), 0, data, sense), status);
    QCOMPARE(san.scsiReportLuns(wwn(adapter), wwn(port), wwn(target), data, sense), status);
    MappingBlock block(1);
    if (adapter != port || adapter == C1)
        QCOMPARE(san.fcpTargetMapping(wwn(adapter), wwn(port), *block.mapping()), status);
}

QTEST_GUILESS_MAIN(TestSanScsi)
#include "tst_san_scsi.moc"
