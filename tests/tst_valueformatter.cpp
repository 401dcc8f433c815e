// Every formatting rule, row by row, with the edge cases that matter to the pages and discovery.
#include "model/valueformatter.h"
#include "resources/stringids.h"
#include "resources/stringtable.h"

#include <QTest>

#include <array>
#include <map>

using Bytes8 = std::array<std::uint8_t, 8>;
using Bytes32 = std::array<std::uint8_t, 32>;
// The tests feed raw adapter values to one CValueFormatter and compare the text exactly, including
// case, separators and trailing spaces. Most are data-driven: a _data slot declares typed columns
// and adds rows, then Qt Test runs the slot of the same name once per row, where QFETCH reads the
// cells back. Byte arrays travel through those columns as well, which is why Bytes8 is declared as
// a metatype. The last pair of slots checks the string table instead of the formatter.
Q_DECLARE_METATYPE(Bytes8)

class TestValueFormatter : public QObject
{
    Q_OBJECT

private slots:
    void formatStatus_data();
    void formatStatus();
    void formatStatusUsesOnlyTheLowByte();
    void formatWwn_data();
    void formatWwn();
    void formatFcId_data();
    void formatFcId();
    void formatLun_data();
    void formatLun();
    void formatPortType_data();
    void formatPortType();
    void formatPortState_data();
    void formatPortState();
    void formatPortSpeed_data();
    void formatPortSpeed();
    void formatCos_data();
    void formatCos();
    void formatFc4Types();
    void stringTableLookups_data();
    void stringTableLookups();

private:
    // Qt Test runs all slots on one object, so this formatter serves every row, and no row may
    // depend on what an earlier one formatted.
    CValueFormatter m_formatter;
};

// The status messages by low byte; every other low byte reads "Unknown".
static const std::map<int, QString> kStatusMessages = {
    {2, "Not supported"},
    {4, "Argument error"},
    {5, "Illegal WWN"},
    {6, "Illegal index"},
    {7, "Buffer too small for amount of data"},
    {188, "Bad data"},
    {189, "Download in progress"},
    {190, "Not an Ostrel port"},
    {191, "Insufficient buffer size"},
    {192, "No local HBA"},
    {193, "Buffer allocation error"},
    {194, "Firmware image incompatible with selected adapter"},
    {195, "Bad resource file checksum"},
    {196, "Firmware image too long"},
    {197, "Firmware image too short"},
    {198, "Invalid firmware image base address"},
    {199, "Error reading resource file"},
    {200, "Error opening resource file"},
    {206, "Authentication failure"},
    {207, "Send software resource error"},
    {248, "Link unavailable"},
    {249, "Link unavailable"},
    {250, "Link unavailable"},
    {251, "Link unavailable"},
    {252, "Link unavailable"},
    {253, "Link unavailable"},
    {254, "IO operation timed out"},
    {255, "IO buffer overflow"},
};

void TestValueFormatter::formatStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("expected");
    // Covers all 256 low bytes, so a message missing from the formatter or added by mistake fails
    // its own row. 188 expects "Bad data (188)", while 3, which is not in the map, expects
    // "Unknown (3)".
    for (int lowByte = 0; lowByte < 256; ++lowByte) {
        const auto known = kStatusMessages.find(lowByte);
        const QString message = known == kStatusMessages.end() ? QStringLiteral("Unknown") : known->second;
        QTest::addRow("%d", lowByte) << lowByte << QStringLiteral("%1 (%2)").arg(message).arg(lowByte);
    }
}

void TestValueFormatter::formatStatus()
{
    QFETCH(int, status);
    QFETCH(QString, expected);
    QCOMPARE(m_formatter.FormatStatus(status), expected);
}

void TestValueFormatter::formatStatusUsesOnlyTheLowByte()
{
    // 444 is 256 + 188, so both the message and the number in brackets come from 188.
    QCOMPARE(m_formatter.FormatStatus(444), QStringLiteral("Bad data (188)"));
    QCOMPARE(m_formatter.FormatStatus(0x1FE), QStringLiteral("IO operation timed out (254)"));
    // Negative values are reduced the same way: -1 has all bits set and gives 255, while INT32_MIN
    // has only the top bit set and gives 0.
    QCOMPARE(m_formatter.FormatStatus(-1), QStringLiteral("IO buffer overflow (255)"));
    QCOMPARE(m_formatter.FormatStatus(INT32_MIN), QStringLiteral("Unknown (0)"));
}

void TestValueFormatter::formatWwn_data()
{
    QTest::addColumn<Bytes8>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("byte 0 first") << Bytes8{0x20, 0x00, 0x00, 0x11, 0x22, 0xAA, 0xBB, 0xCC}
                                  << "20.00.00.11.22.AA.BB.CC";
    // An all-zero name is still written out in full, with no special text for it.
    QTest::newRow("no fabric") << Bytes8{} << "00.00.00.00.00.00.00.00";
    QTest::newRow("all ones") << Bytes8{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}
                              << "FF.FF.FF.FF.FF.FF.FF.FF";
    QTest::newRow("small bytes keep two digits") << Bytes8{1, 2, 3, 4, 5, 6, 7, 0x0A}
                                                 << "01.02.03.04.05.06.07.0A";
}

void TestValueFormatter::formatWwn()
{
    QFETCH(Bytes8, bytes);
    QFETCH(QString, expected);
    WWN wwn;
    // The bytes are copied in array order, so the first byte of the row is wwn[0] and must be
    // printed first.
    std::copy(bytes.begin(), bytes.end(), wwn.wwn);
    const QString text = m_formatter.FormatWwn(wwn);
    QCOMPARE(text, expected);
    // Eight bytes of two digits plus seven dots: 16 + 7 = 23, whatever the values.
    QCOMPARE(text.size(), 23);
}

void TestValueFormatter::formatFcId_data()
{
    // Qt Test checks each cell's type against its column, so the numbers below carry a u suffix; a
    // plain 0 would be an int and stop the test.
    QTest::addColumn<quint32>("fcId");
    QTest::addColumn<QString>("expected");
    QTest::newRow("24-bit id") << 0x610A00u << "610A00";
    // The hex text is not padded: the top digit of 0A1B2C is zero and is dropped, leaving five
    // characters.
    QTest::newRow("no leading zeros") << 0x0A1B2Cu << "A1B2C";
    QTest::newRow("loop id") << 0xEFu << "EF";
    QTest::newRow("zero") << 0u << "0";
    // The value is not cut to 24 bits; all eight digits appear.
    QTest::newRow("full 32 bits") << 0xFFFFFFFFu << "FFFFFFFF";
}

void TestValueFormatter::formatFcId()
{
    QFETCH(quint32, fcId);
    QFETCH(QString, expected);
    QCOMPARE(m_formatter.FormatFcId(fcId), expected);
}

void TestValueFormatter::formatLun_data()
{
    QTest::addColumn<Bytes8>("bytes");
    QTest::addColumn<QString>("expected");
    // The eight bytes are read as four 16-bit words, low byte first, so 00 01 becomes 0x0100 and
    // prints as 0100.
    QTest::newRow("LUN 1 in the first word") << Bytes8{0x00, 0x01, 0, 0, 0, 0, 0, 0} << "0100 0000 0000 0000";
    QTest::newRow("flat addressing bit") << Bytes8{0x00, 0x80, 0, 0, 0, 0, 0, 0} << "8000 0000 0000 0000";
    // Each word swaps its own two bytes, but the words keep their order: 34 12 gives 1234 and
    // comes first.
    QTest::newRow("words are little-endian") << Bytes8{0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A, 0xF0, 0xDE}
                                             << "1234 5678 9ABC DEF0";
    QTest::newRow("zero") << Bytes8{} << "0000 0000 0000 0000";
}

void TestValueFormatter::formatLun()
{
    QFETCH(Bytes8, bytes);
    QFETCH(QString, expected);
    QCOMPARE(m_formatter.FormatLun(bytes), expected);
}

void TestValueFormatter::formatPortType_data()
{
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QString>("expected");
    // Codes 6 and 7 share one text. The "Unknown" rows sit in the gaps and just past the ends of
    // the known codes, where a range check that is off by one would show.
    const std::pair<quint32, const char*> rows[] = {
        {2, "Other"}, {3, "Not Present"}, {5, "Fabric"}, {6, "Public loop"}, {7, "Public loop"},
        {8, "Fabric port"}, {9, "Fabric expansion port"}, {10, "Generic fabric port"},
        {20, "Private loop"}, {21, "Point-to-point"}, {0, "Unknown"}, {1, "Unknown"}, {4, "Unknown"},
        {11, "Unknown"}, {22, "Unknown"}, {0xFFFFFFFF, "Unknown"},
    };
    // Rows are named by code rather than text, so a failure among the many "Unknown" rows still
    // tells which value broke.
    for (const auto& [code, text] : rows)
        QTest::addRow("%u", code) << code << QString::fromLatin1(text);
}

void TestValueFormatter::formatPortType()
{
    QFETCH(quint32, code);
    QFETCH(QString, expected);
    QCOMPARE(m_formatter.FormatPortType(code), expected);
}

void TestValueFormatter::formatPortState_data()
{
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QString>("expected");
    // The known codes run from 2 to 8 without a gap; 0, 1 and 9 test both edges.
    const std::pair<quint32, const char*> rows[] = {
        {2, "Operational"}, {3, "User offline"}, {4, "Bypassed"}, {5, "In diagnostic mode"},
        {6, "Link down"}, {7, "Port error"}, {8, "Loopback"}, {0, "Unknown"}, {1, "Unknown"}, {9, "Unknown"},
    };
    for (const auto& [code, text] : rows)
        QTest::addRow("%u", code) << code << QString::fromLatin1(text);
}

void TestValueFormatter::formatPortState()
{
    QFETCH(quint32, code);
    QFETCH(QString, expected);
    QCOMPARE(m_formatter.FormatPortState(code), expected);
}

void TestValueFormatter::formatPortSpeed_data()
{
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QString>("expected");
    // Codes below 8 are whole values, not bit sets: 3 is "Unknown", not speeds 1 and 2 together.
    // From 8 up, bits combine and the speeds are listed in rising order: 0x1A is 0x10 + 0x08 +
    // 0x02, giving 2, 4, 8, and 0x1064 takes in bit 0x4 as 10 GBit. One unknown bit spoils the
    // whole value, so 0x8008 is "Unknown" although 0x8 alone is 4 GBit.
    const std::pair<quint32, const char*> rows[] = {
        {0, "Not being reported"}, {1, "1 GBit/sec."}, {2, "2 GBit/sec."}, {3, "Unknown"},
        {4, "10 GBit/sec."}, {5, "Speed not established"}, {6, "Unknown"}, {7, "Unknown"},
        // Faster ports, one bit per speed; supported speeds as several bits.
        {0x8, "4 GBit/sec."}, {0x10, "8 GBit/sec."}, {0x20, "16 GBit/sec."}, {0x40, "32 GBit/sec."},
        {0x1000, "64 GBit/sec."}, {0x2000, "128 GBit/sec."}, {0x4000, "256 GBit/sec."},
        {0x1A, "2, 4, 8 GBit/sec."}, {0x1064, "10, 16, 32, 64 GBit/sec."}, {0xC00, "25, 100 GBit/sec."},
        {0x8008, "Unknown"}, {0x80000000, "Unknown"}, {0xFFFFFFFF, "Unknown"},
    };
    for (const auto& [code, text] : rows)
        QTest::addRow("%u", code) << code << QString::fromLatin1(text);
}

void TestValueFormatter::formatPortSpeed()
{
    QFETCH(quint32, code);
    QFETCH(QString, expected);
    QCOMPARE(m_formatter.FormatPortSpeed(code), expected);
}

void TestValueFormatter::formatCos_data()
{
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<QString>("expected");
    // Bits 1, 2 and 4 stand for classes 1, 2 and 3, joined by commas with one closing period: 5 is
    // 1 + 4, so "Class 1, Class 3." An empty mask leaves just the period, while the tested masks
    // with only a higher bit give "Not supported."
    const std::pair<quint32, const char*> rows[] = {
        {0, "."},
        {1, "Class 1."},
        {2, "Class 2."},
        {3, "Class 1, Class 2."},
        {4, "Class 3."},
        {5, "Class 1, Class 3."},
        {6, "Class 2, Class 3."},
        {7, "Class 1, Class 2, Class 3."},
        {8, "Not supported."},
        {0x80000000, "Not supported."},
    };
    for (const auto& [mask, text] : rows)
        QTest::addRow("%u", mask) << mask << QString::fromLatin1(text);
}

void TestValueFormatter::formatCos()
{
    QFETCH(quint32, mask);
    QFETCH(QString, expected);
    QCOMPARE(m_formatter.FormatCos(mask), expected);
}

void TestValueFormatter::formatFc4Types()
{
    // The braces zero all 32 bytes, so the positions not set below must print as 00.
    Bytes32 map{};
    map[2] = 0x01;
    map[7] = 0x80;
    map[8] = 0x0F;
    map[31] = 0xFF;
    const QString text = m_formatter.FormatFc4Types(map);
    // 32 bytes at three characters each, counting the space after each byte, make 96; three line
    // breaks of two characters bring it to 102.
    QCOMPARE(text.size(), 102);
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // A break after the last line would add an empty fifth entry here.
    QCOMPARE(lines.size(), 4);
    // Eight bytes per line, so index 7 ends this line, index 8 starts the next and index 31 ends
    // the last.
    QCOMPARE(lines[0], QStringLiteral("00 00 01 00 00 00 00 80 "));
    QCOMPARE(lines[1], QStringLiteral("0F 00 00 00 00 00 00 00 "));
    QCOMPARE(lines[2], QStringLiteral("00 00 00 00 00 00 00 00 "));
    QCOMPARE(lines[3], QStringLiteral("00 00 00 00 00 00 00 FF "));
}

void TestValueFormatter::stringTableLookups_data()
{
    QTest::addColumn<uint>("id");
    QTest::addColumn<QString>("expected");
    QTest::newRow("title") << ids::IDS_PROGRAM_TITLE << "Velmora Utility";
    QTest::newRow("ready") << ids::IDS_READY << "Ready";
    QTest::newRow("unavailable") << ids::IDS_UNAVAILABLE << "Unavailable";
    QTest::newRow("help") << ids::IDS_HELP_NOT_FOUND << "Help files cannot be located.";
    QTest::newRow("sysinfo") << ids::IDS_SYSINFO_NOT_AVAILABLE << "SysInfo not available for this host";
    // The two parts of a prompt come back as one string with the newline still between them.
    QTest::newRow("prompt") << ids::ID_REDISCOVER << "Re-execute discovery\nRediscover";
    // An id that is not in the table loads as an empty string.
    QTest::newRow("no such id") << 61211u << "";
    QTest::newRow("exit has no prompt") << 32771u << "";
}

void TestValueFormatter::stringTableLookups()
{
    QFETCH(uint, id);
    QFETCH(QString, expected);
    QCOMPARE(StringTable::Load(id), expected);
    // Load gives the same empty text for an absent id, so Find is checked too: it must hold a
    // value exactly when the expected text is not empty.
    QCOMPARE(StringTable::Find(id).has_value(), !expected.isEmpty());
}

QTEST_GUILESS_MAIN(TestValueFormatter)
#include "tst_valueformatter.moc"
