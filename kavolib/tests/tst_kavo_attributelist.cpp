// The tagged list writer, checked byte by byte, and how a list reaches a caller's buffer.
#include "common/attributelistwriter.h"

#include <QTest>

#include <set>

using kavo::AttributeListWriter;

namespace {

// Takes ints so that expected lists can mix numbers and characters without casts. Each value is
// cut to its low byte, which turns a negative char back into the byte it stands for.
std::vector<std::uint8_t> bytes(std::initializer_list<int> values)
{
    std::vector<std::uint8_t> result;
    for (const int v : values)
        result.push_back(static_cast<std::uint8_t>(v));
    return result;
}

}  // namespace

// The expected lists are written out as bytes instead of being parsed back, so a change of byte
// order, field width or length rule shows up directly.
class TestAttributeList : public QObject
{
    Q_OBJECT

private slots:
    void emptyListIsItsCount();
    void entriesAreTagLengthValue();
    void textsCarryTheirNul();
    void longTextsAreCutToTheirField_data();
    void longTextsAreCutToTheirField();
    void listsOfLongestTextsFitTheCallersBuffers();
    void deliveryNeedsRoomForTheWholeList_data();
    void deliveryNeedsRoomForTheWholeList();
};

// The count takes four bytes even when nothing follows it.
void TestAttributeList::emptyListIsItsCount()
{
    AttributeListWriter list;
    QCOMPARE(list.bytes(), bytes({0, 0, 0, 0}));
}

// After the 32-bit count each entry is a 16-bit tag, a 16-bit length and the value, numbers low
// byte first: tag 0x30B is written 0B 03. The length covers the value alone, not the four bytes
// before it, and raw bytes keep the order they came in.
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

// The kept bytes leave out the closing NUL: 255 kept make a value of 256 bytes, and the serial
// number's 63 make 64. The limit depends on the tag, so the rows use different ones.
void TestAttributeList::longTextsAreCutToTheirField_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("kept");
    const QString symbolic(1000, QLatin1Char('s'));
    QTest::newRow("symbolic name of 1000") << int(KAVO_PORT_SYMBOLIC_NAME) << symbolic << QByteArray(255, 's');
    QTest::newRow("serial number") << int(KAVO_HBA_SERIAL_NUMBER) << QString(100, QLatin1Char('7')) << QByteArray(63, '7');
    QTest::newRow("fits as it is") << int(KAVO_HBA_MODEL) << QString(255, QLatin1Char('m')) << QByteArray(255, 'm');
    // 127 two-byte characters are 254 bytes; the 128th would split across the limit.
    QTest::newRow("no character split") << int(KAVO_HBA_DESCRIPTION) << QString(200, QChar(0xE9))
                                        << QString(127, QChar(0xE9)).toUtf8();
}

// Reads the single entry back at fixed offsets: count at 0, tag at 4, length at 6, value from 8.
void TestAttributeList::longTextsAreCutToTheirField()
{
    QFETCH(int, tag);
    QFETCH(QString, text);
    QFETCH(QByteArray, kept);
    AttributeListWriter list;
    list.addText(static_cast<std::uint16_t>(tag), text);
    const std::vector<std::uint8_t>& raw = list.bytes();
    // The shift binds tighter than the |, so this joins the low byte at 6 and the high byte at 7.
    const std::size_t length = raw[6] | raw[7] << 8;
    QCOMPARE(length, static_cast<std::size_t>(kept.size()) + 1);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(raw.data() + 8), kept.size()), kept);
    // The cut must leave room for the NUL, so it is still the last byte of the list.
    QCOMPARE(raw.back(), std::uint8_t{0});
}

// A driver's texts, however long, never make a list too long for the buffers the program passes
// (3000 bytes for the HBA list, 1000 for the port list): each text is cut, the rest stays.
void TestAttributeList::listsOfLongestTextsFitTheCallersBuffers()
{
    // Longer than any text field, so each text below is cut to its own limit and the list becomes
    // as large as it can get.
    const QString huge(5000, QLatin1Char('x'));
    // A text tag missing from this set would be counted as 12 bytes, four of header and eight of
    // value, and the total would come out too small. A new text attribute has to be added here.
    const std::set<int> hbaTexts = {KAVO_HBA_HOST_NAME, KAVO_HBA_ATTR_202, KAVO_HBA_SERIAL_NUMBER, KAVO_HBA_MODEL,
                                    KAVO_HBA_DESCRIPTION, KAVO_HBA_NODE_SYMBOLIC_NAME, KAVO_HBA_HARDWARE_VERSION,
                                    KAVO_HBA_OPTION_ROM_VERSION, KAVO_HBA_FIRMWARE_VERSION, KAVO_HBA_DRIVER_NAME,
                                    KAVO_HBA_OPERATIONAL_FW_NAME, KAVO_HBA_SLI1_FW_NAME, KAVO_HBA_SLI2_FW_NAME,
                                    KAVO_HBA_DRIVER_VERSION};
    AttributeListWriter hba;
    // Steps through the tags as consecutive numbers and gives each one an entry, so a tag added
    // within the range is counted without further change.
    for (int tag = KAVO_HBA_HOST_NAME; tag <= KAVO_HBA_DRIVER_VERSION; ++tag) {
        if (hbaTexts.count(tag))
            hba.addText(static_cast<std::uint16_t>(tag), huge);
        else
            hba.addBytes(static_cast<std::uint16_t>(tag), std::vector<std::uint8_t>(8, 1));  // a WWN, the widest
    }
    // The message is the size reached, which shows at once how far over the limit a failing list
    // is.
    QVERIFY2(hba.bytes().size() <= 3000, QByteArray::number(qulonglong(hba.bytes().size())));
    AttributeListWriter port;
    for (int tag = KAVO_PORT_NODE_WWN; tag <= KAVO_PORT_DEV_LOSS_TMO; ++tag) {
        // Three port tags carry text and two carry 32-byte type maps, 36 bytes each with tag and
        // length. The other tags take the 8-byte value.
        if (tag == KAVO_PORT_SYMBOLIC_NAME || tag == KAVO_PORT_OS_DEVICE_NAME || tag == KAVO_PORT_PCI_ADDRESS)
            port.addText(static_cast<std::uint16_t>(tag), huge);
        else if (tag == KAVO_PORT_OTHER_FC4_TYPES || tag == KAVO_PORT_FC4_TYPES)
            port.addBytes(static_cast<std::uint16_t>(tag), std::vector<std::uint8_t>(32, 1));
        else
            port.addBytes(static_cast<std::uint16_t>(tag), std::vector<std::uint8_t>(8, 1));  // a WWN, the widest else
    }
    QVERIFY2(port.bytes().size() <= 1000, QByteArray::number(qulonglong(port.bytes().size())));
}

// The list under test is 12 bytes: 4 for the count, 2 for the tag, 2 for the length and 4 for the
// value. The rows lie just below and at that size.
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

// The size goes in as the room there is and comes out as the room needed, on success and failure
// alike. A caller can thus ask first with no buffer and then allocate.
void TestAttributeList::deliveryNeedsRoomForTheWholeList()
{
    QFETCH(quint32, capacity);
    QFETCH(bool, withBuffer);
    QFETCH(int, status);
    QFETCH(quint32, sizeOut);
    AttributeListWriter list;
    list.addU32(0x305, 5);
    // Filled with 0xEE so that any byte written by mistake can be seen.
    std::vector<std::uint8_t> buffer(64, 0xEE);
    std::uint32_t size = capacity;
    QCOMPARE(kavo::deliverList(list.bytes(), withBuffer ? buffer.data() : nullptr, size), status);
    QCOMPARE(size, sizeOut);
    // When there is too little room nothing is copied, not even the part that would fit: the first
    // byte keeps its filler.
    if (status == KAVO_OK)
        QVERIFY(std::equal(list.bytes().begin(), list.bytes().end(), buffer.begin()));
    else
        QCOMPARE(buffer[0], 0xEE);
    // Byte 12 is the first one after the list. It must stay untouched even when the caller offers
    // 64 bytes.
    QCOMPARE(buffer[12], 0xEE);
}

QTEST_GUILESS_MAIN(TestAttributeList)
#include "tst_kavo_attributelist.moc"
