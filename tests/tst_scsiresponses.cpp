// Reading the mapping and SCSI responses target discovery gets: counts and lengths inside the
// bytes never make it read outside them.
#include "discovery/scsiresponses.h"

#include <QTest>

#include <vector>

namespace {

using Buffer = std::vector<std::uint8_t>;

void PutU32(Buffer& bytes, std::size_t offset, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A mapping buffer with room for `room` entries stating `count`; entry i has FcId i + 1.
Buffer Mapping(std::uint32_t count, std::size_t room)
{
    Buffer bytes(KAVO_FCP_MAPPING_SIZE(room), 0);
    PutU32(bytes, 0, count);
    for (std::size_t i = 0; i < room; ++i)
        PutU32(bytes, KAVO_FCP_MAPPING_SIZE(i) + offsetof(KavoFcpScsiEntry, FcId), static_cast<std::uint32_t>(i + 1));
    return bytes;
}

// A REPORT LUNS response stating `length` bytes of entries, holding `entries` entries; entry i
// carries LUN number i * 3.
Buffer ReportLuns(std::uint32_t length, std::size_t entries)
{
    Buffer bytes(KAVO_REPORTLUNS_HEADER_SIZE + entries * KAVO_REPORTLUNS_ENTRY_SIZE, 0);
    PutU32(bytes, 0, length);
    for (std::size_t i = 0; i < entries; ++i)
        bytes[KAVO_REPORTLUNS_HEADER_SIZE + i * KAVO_REPORTLUNS_ENTRY_SIZE + KAVO_REPORTLUNS_NUMBER_OFFSET] =
            static_cast<std::uint8_t>(i * 3);
    return bytes;
}

}  // namespace

class TestScsiResponses : public QObject
{
    Q_OBJECT

private slots:
    void mappingCountIsCutToTheRoom_data();
    void mappingCountIsCutToTheRoom();
    void readCapacity_data();
    void readCapacity();
    void reportLunsBelievesOnlyAWholeList_data();
    void reportLunsBelievesOnlyAWholeList();
    void inquiryFieldsAreCutToTheResponse();
};

void TestScsiResponses::mappingCountIsCutToTheRoom_data()
{
    QTest::addColumn<Buffer>("buffer");
    QTest::addColumn<int>("entries");
    QTest::newRow("count within the room") << Mapping(2, 3) << 2;
    QTest::newRow("count beyond the room") << Mapping(40, 2) << 2;
    QTest::newRow("largest count") << Mapping(0xFFFFFFFFu, 1) << 1;
    QTest::newRow("no entries") << Mapping(0, 0) << 0;
    QTest::newRow("shorter than the header") << Buffer{5, 0, 0} << 0;
    QTest::newRow("a partial entry is no room") << [] {
        Buffer bytes = Mapping(2, 1);
        bytes.resize(bytes.size() + sizeof(KavoFcpScsiEntry) - 1);
        return bytes;
    }() << 1;
}

void TestScsiResponses::mappingCountIsCutToTheRoom()
{
    QFETCH(Buffer, buffer);
    QFETCH(int, entries);
    const std::vector<KavoFcpScsiEntry> read = MappingEntries(buffer);
    QCOMPARE(int(read.size()), entries);
    for (std::size_t i = 0; i < read.size(); ++i)
        QCOMPARE(read[i].FcId, std::uint32_t(i + 1));
}

void TestScsiResponses::readCapacity_data()
{
    QTest::addColumn<Buffer>("response");
    QTest::addColumn<bool>("read");
    QTest::addColumn<quint64>("blocks");
    QTest::addColumn<quint32>("blockLength");
    const auto response = [](std::uint32_t blocks, std::uint32_t length, std::uint64_t blocks64, std::size_t size) {
        Buffer bytes(16, 0);
        PutU32(bytes, 0, blocks);
        PutU32(bytes, 4, length);
        PutU32(bytes, 8, static_cast<std::uint32_t>(blocks64));
        PutU32(bytes, 12, static_cast<std::uint32_t>(blocks64 >> 32));
        bytes.resize(size);
        return bytes;
    };
    QTest::newRow("32-bit count") << response(2048, 512, 0, 16) << true << quint64{2048} << quint32{512};
    QTest::newRow("all ones: the 64-bit count")
        << response(0xFFFFFFFFu, 4096, 0x100000000ull, 16) << true << quint64{0x100000000ull} << quint32{4096};
    QTest::newRow("all ones, no room for the 64-bit count") << response(0xFFFFFFFFu, 512, 7, 12) << false
                                                            << quint64{0} << quint32{0};
    QTest::newRow("no room for the block length") << response(2048, 512, 0, 7) << false << quint64{0} << quint32{0};
}

void TestScsiResponses::readCapacity()
{
    QFETCH(Buffer, response);
    QFETCH(bool, read);
    QFETCH(quint64, blocks);
    QFETCH(quint32, blockLength);
    const std::optional<Capacity> capacity = ParseReadCapacity(response);
    QCOMPARE(capacity.has_value(), read);
    if (capacity) {
        QCOMPARE(capacity->blocks, blocks);
        QCOMPARE(capacity->blockLength, blockLength);
    }
}

void TestScsiResponses::reportLunsBelievesOnlyAWholeList_data()
{
    QTest::addColumn<Buffer>("response");
    QTest::addColumn<QList<int>>("luns");
    QTest::newRow("whole list") << ReportLuns(24, 3) << QList<int>{0, 3, 6};
    QTest::newRow("response longer than the list") << ReportLuns(8, 3) << QList<int>{0};
    QTest::newRow("list runs past the response") << ReportLuns(32, 3) << QList<int>{};
    QTest::newRow("largest length") << ReportLuns(0xFFFFFFFFu, 1) << QList<int>{};
    QTest::newRow("length not a whole entry") << ReportLuns(12, 2) << QList<int>{0};
    QTest::newRow("empty list") << ReportLuns(0, 0) << QList<int>{};
    QTest::newRow("shorter than the length field") << Buffer{0, 0, 0} << QList<int>{};
}

void TestScsiResponses::reportLunsBelievesOnlyAWholeList()
{
    QFETCH(Buffer, response);
    QFETCH(QList<int>, luns);
    QList<int> read;
    for (const Bytes8& entry : ReportLunsEntries(response))
        read << ReportedLunNumber(entry);
    QCOMPARE(read, luns);
}

void TestScsiResponses::inquiryFieldsAreCutToTheResponse()
{
    const QByteArray text = QByteArrayLiteral("\0\0\0\0\0\0\0\0KAVO    ARRAY-9         0420");
    const Buffer whole(text.begin(), text.end());
    const InquiryIds full = ParseInquiry(whole);
    QCOMPARE(full.vendorId, QStringLiteral("KAVO    "));
    QCOMPARE(full.productId, QStringLiteral("ARRAY-9         "));
    QCOMPARE(full.revision, QStringLiteral("0420"));

    const InquiryIds cut = ParseInquiry(std::span(whole).first(20));
    QCOMPARE(cut.vendorId, QStringLiteral("KAVO    "));
    QCOMPARE(cut.productId, QStringLiteral("ARRA"));
    QVERIFY(cut.revision.isEmpty());
}

QTEST_APPLESS_MAIN(TestScsiResponses)
#include "tst_scsiresponses.moc"
