// The tagged list writer, checked byte by byte, and how a list reaches a caller's buffer.
#include "common/attributelistwriter.h"

#include <QTest>

using kavo::AttributeListWriter;

namespace {

std::vector<std::uint8_t> bytes(std::initializer_list<int> values)
{
    std::vector<std::uint8_t> result;
    for (const int v : values)
        result.push_back(static_cast<std::uint8_t>(v));
    return result;
}

}  // namespace

class TestAttributeList : public QObject
{
    Q_OBJECT

private slots:
    void emptyListIsItsCount();
    void entriesAreTagLengthValue();
    void textsCarryTheirNul();
    void deliveryNeedsRoomForTheWholeList_data();
    void deliveryNeedsRoomForTheWholeList();
};

void TestAttributeList::emptyListIsItsCount()
{
    AttributeListWriter list;
    QCOMPARE(list.bytes(), bytes({0, 0, 0, 0}));
}

void TestAttributeList::entriesAreTagLengthValue()
{
    AttributeListWriter list;
    list.addU32(0x30B, 0x01020304);
    list.addU64(0x401, 0x1122334455667788ull);
    const std::uint8_t raw[] = {0xAA, 0xBB};
    list.addBytes(0x213, raw);
    QCOMPARE(list.entryCount(), 3u);
    QCOMPARE(list.bytes(), bytes({3, 0, 0, 0,                                              //
                                  0x0B, 0x03, 4, 0, 0x04, 0x03, 0x02, 0x01,                //
                                  0x01, 0x04, 8, 0, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11,  //
                                  0x13, 0x02, 2, 0, 0xAA, 0xBB}));
}

void TestAttributeList::textsCarryTheirNul()
{
    AttributeListWriter list;
    list.addText(0x101, QStringLiteral("h\u00e9"));
    list.addText(0x102, QString());
    QCOMPARE(list.bytes(), bytes({2, 0, 0, 0,                          //
                                  0x01, 0x01, 4, 0, 'h', 0xC3, 0xA9, 0,  //
                                  0x02, 0x01, 1, 0, 0}));
}

void TestAttributeList::deliveryNeedsRoomForTheWholeList_data()
{
    QTest::addColumn<quint32>("capacity");
    QTest::addColumn<bool>("withBuffer");
    QTest::addColumn<int>("status");
    QTest::addColumn<quint32>("sizeOut");
    QTest::newRow("no buffer") << 0u << false << int(KAVO_ERR_MORE_DATA) << 12u;
    QTest::newRow("one byte short") << 11u << true << int(KAVO_ERR_MORE_DATA) << 12u;
    QTest::newRow("exact") << 12u << true << int(KAVO_OK) << 12u;
    QTest::newRow("roomy") << 64u << true << int(KAVO_OK) << 12u;
}

void TestAttributeList::deliveryNeedsRoomForTheWholeList()
{
    QFETCH(quint32, capacity);
    QFETCH(bool, withBuffer);
    QFETCH(int, status);
    QFETCH(quint32, sizeOut);
    AttributeListWriter list;
    list.addU32(0x305, 5);
    std::vector<std::uint8_t> buffer(64, 0xEE);
    std::uint32_t size = capacity;
    QCOMPARE(kavo::deliverList(list.bytes(), withBuffer ? buffer.data() : nullptr, size), status);
    QCOMPARE(size, sizeOut);
    if (status == KAVO_OK)
        QVERIFY(std::equal(list.bytes().begin(), list.bytes().end(), buffer.begin()));
    else
        QCOMPARE(buffer[0], 0xEE);
    QCOMPARE(buffer[12], 0xEE);
}

QTEST_GUILESS_MAIN(TestAttributeList)
#include "tst_kavo_attributelist.moc"
