// The Linux backend's readings of the kernel's sysfs texts and SCSI answers, case by case.
#include "common/identitytexts.h"
#include "common/scsilayout.h"
#include "linux/fccodes.h"
#include "linux/scsicommands.h"
#include "linux/sysfsformats.h"

#include <QtTest>

#include <optional>

using namespace kavo;
using namespace kavo::linux_fc;

// optional<uint32_t> is a column type in the tables below, and QtTest finds column types through
// Qt's metatype system when addColumn and QFETCH name them.
Q_DECLARE_METATYPE(std::optional<std::uint32_t>)
Q_DECLARE_METATYPE(std::optional<std::uint64_t>)

namespace {

// QCOMPARE and the stream into a data row need the exact column type, which a bare std::nullopt
// does not have.
constexpr std::optional<std::uint32_t> kNone = std::nullopt;

// Gives a WWN as eight bytes in the order the struct holds them, or an empty array for no value,
// so a table can tell a name of eight zero bytes from no name at all.
QByteArray bytesOf(const std::optional<WWN>& wwn)
{
    return wwn ? QByteArray(reinterpret_cast<const char*>(wwn->wwn), 8) : QByteArray();
}

}  // namespace

// Each slot ending in _data fills a table, and QtTest runs the slot of the same name without that
// ending once per row; slots without a table run once. The parsers under test are free functions
// on texts or byte buffers, so no test needs a sysfs tree or a device.
class TestLinuxCodes : public QObject
{
    Q_OBJECT

private slots:
    void portTypes_data();
    void portTypes();
    void portStates_data();
    void portStates();
    void speeds_data();
    void speeds();
    void classes_data();
    void classes();
    void wwns_data();
    void wwns();
    void fabricNames_data();
    void fabricNames();
    void textsThatStandForNothing_data();
    void textsThatStandForNothing();
    void modelInSymbolicName_data();
    void modelInSymbolicName();
    void versionsInSymbolicName_data();
    void versionsInSymbolicName();
    void modelFromPciIdsText();
    void numbers();
    void fc4Maps();
    void kernelLuns_data();
    void kernelLuns();
    void readCapacity();
    void reportLuns();
};

void TestLinuxCodes::portTypes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<std::uint32_t>>("code");
    QTest::newRow("unknown") << "Unknown" << std::optional<std::uint32_t>(1);
    QTest::newRow("other") << "Other" << std::optional<std::uint32_t>(2);
    QTest::newRow("not present") << "Not Present" << std::optional<std::uint32_t>(3);
    QTest::newRow("N_Port") << "NPort (fabric via point-to-point)" << std::optional<std::uint32_t>(5);
    QTest::newRow("NL_Port") << "NLPort (fabric via loop)" << std::optional<std::uint32_t>(6);
    QTest::newRow("L_Port") << "LPort (private loop)" << std::optional<std::uint32_t>(20);
    QTest::newRow("point to point") << "Point-To-Point (direct nport connection)" << std::optional<std::uint32_t>(21);
    // A virtual port takes the same code as the N_Port above, so the code alone does not tell the
    // two apart.
    QTest::newRow("NPIV") << "NPIV VPORT" << std::optional<std::uint32_t>(5);
    QTest::newRow("cut short") << "NPort" << kNone;
    QTest::newRow("other case") << "nport (fabric via point-to-point)" << kNone;
}

void TestLinuxCodes::portTypes()
{
    QFETCH(QString, text);
    QFETCH(std::optional<std::uint32_t>, code);
    QCOMPARE(portTypeCode(text), code);
}

void TestLinuxCodes::portStates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<std::uint32_t>>("code");
    // Twelve kernel states fold onto eight codes: Blocked shares 6 with Linkdown, Marginal counts
    // as online with 2, and Unknown, Not Present and Deleted all become 1.
    const std::pair<const char*, std::uint32_t> rows[] = {
        {"Online", 2},  {"Offline", 3}, {"Bypassed", 4}, {"Diagnostics", 5}, {"Linkdown", 6},    {"Error", 7},
        {"Loopback", 8}, {"Blocked", 6}, {"Unknown", 1},  {"Not Present", 1}, {"Deleted", 1}, {"Marginal", 2},
    };
    for (const auto& [text, code] : rows)
        QTest::newRow(text) << QString::fromLatin1(text) << std::optional<std::uint32_t>(code);
    QTest::newRow("not a state") << "Up" << kNone;
}

void TestLinuxCodes::portStates()
{
    QFETCH(QString, text);
    QFETCH(std::optional<std::uint32_t>, code);
    QCOMPARE(portStateCode(text), code);
}

void TestLinuxCodes::speeds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<std::uint32_t>>("current");
    QTest::addColumn<std::optional<std::uint32_t>>("supported");
    auto code = [](std::uint32_t value) { return std::optional<std::uint32_t>(value); };
    QTest::newRow("1G") << "1 Gbit" << code(1) << code(1);
    QTest::newRow("2G") << "2 Gbit" << code(2) << code(2);
    // Codes are single bits that do not follow the order of the speeds: 10 Gbit has 4, while the
    // slower 8 Gbit has 0x10.
    QTest::newRow("10G") << "10 Gbit" << code(4) << code(4);
    QTest::newRow("8G") << "8 Gbit" << code(0x10) << code(0x10);
    QTest::newRow("32G") << "32 Gbit" << code(0x40) << code(0x40);
    QTest::newRow("unknown") << "unknown" << code(0) << code(0);
    // 5 is a state and not a sum of bits; in a mask it would read as 1 Gbit (1) plus 10 Gbit (4),
    // so the supported side gives 0.
    QTest::newRow("not negotiated") << "Not Negotiated" << code(5) << code(0);
    // A port runs at one speed, so a list has no current code. As a mask the three bits add up:
    // 0x08 | 0x10 | 0x20 = 0x38.
    QTest::newRow("4, 8 and 16") << "4 Gbit, 8 Gbit, 16 Gbit" << kNone << code(0x38);
    QTest::newRow("1, 2 and 10") << "1 Gbit, 2 Gbit, 10 Gbit" << kNone << code(7);
    QTest::newRow("25G, a bit above 32G's") << "25 Gbit" << code(0x800) << code(0x800);
    QTest::newRow("256G, the fastest") << "256 Gbit" << code(0x4000) << code(0x4000);
    QTest::newRow("a speed the transport never prints") << "9 Gbit" << kNone << kNone;
    QTest::newRow("a rate with a leading zero") << "08 Gbit" << kNone << kNone;
    QTest::newRow("no rate") << " Gbit" << kNone << kNone;
    QTest::newRow("another unit") << "8 Gbps" << kNone << kNone;
    // The good name's bit is not kept: the answer is no value rather than 0x10, so a caller does
    // not take a partial mask for the whole list.
    QTest::newRow("one bad name spoils the list") << "8 Gbit, 9 Gbit" << kNone << kNone;
}

void TestLinuxCodes::speeds()
{
    QFETCH(QString, text);
    QFETCH(std::optional<std::uint32_t>, current);
    QFETCH(std::optional<std::uint32_t>, supported);
    QCOMPARE(speedCode(text), current);
    QCOMPARE(supportedSpeedMask(text), supported);
}

void TestLinuxCodes::classes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<std::uint32_t>>("mask");
    QTest::newRow("class 3") << "Class 3" << std::optional<std::uint32_t>(4);
    QTest::newRow("classes 2 and 3") << "Class 2, Class 3" << std::optional<std::uint32_t>(6);
    // Class n has the bit 1 << (n - 1) for classes 1 to 3, so 1 | 2 | 4 = 7. Class 4 is a known
    // name that adds nothing, unlike Class 9 below, which makes the whole text unreadable.
    QTest::newRow("class 4 has no bit") << "Class 1, Class 2, Class 3, Class 4" << std::optional<std::uint32_t>(7);
    QTest::newRow("unspecified") << "unspecified" << std::optional<std::uint32_t>(0);
    QTest::newRow("not a class") << "Class 9" << kNone;
}

void TestLinuxCodes::classes()
{
    QFETCH(QString, text);
    QFETCH(std::optional<std::uint32_t>, mask);
    QCOMPARE(classMask(text), mask);
}

void TestLinuxCodes::wwns_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("port name") << "0x21000024ff3dd4e2" << QByteArray::fromHex("21000024ff3dd4e2");
    // Missing digits belong at the front, so the value fills the eight bytes from the low end:
    // 0x5000c5 gives five zero bytes, then 50 00 c5.
    QTest::newRow("leading zeros dropped by %llx") << "0x5000c5" << QByteArray::fromHex("00000000005000c5");
    QTest::newRow("zero: no fabric") << "0x0" << QByteArray(8, '\0');
    QTest::newRow("all ones: not set") << "0xffffffffffffffff" << QByteArray();
    QTest::newRow("seventeen digits") << "0x121000024ff3dd4e2" << QByteArray();
    QTest::newRow("not hex") << "0x2100_0024" << QByteArray();
    QTest::newRow("empty") << "" << QByteArray();
}

void TestLinuxCodes::wwns()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(bytesOf(parseWwn(text)), bytes);
}

void TestLinuxCodes::fabricNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");  // 8 zero bytes: no fabric; empty: not a number
    // The numbers below that name no fabric all come back as zero, even the 64-bit all ones that
    // parseWwn refuses. Only the text that is no number gives no value.
    const QByteArray none(8, '\0');
    QTest::newRow("a switch's name") << "0x100000051e0a1b2c" << QByteArray::fromHex("100000051e0a1b2c");
    QTest::newRow("NAA 2") << "0x2001000573dcfa81" << QByteArray::fromHex("2001000573dcfa81");
    QTest::newRow("zero") << "0x0" << none;
    QTest::newRow("all ones in 64 bits") << "0xffffffffffffffff" << none;
    QTest::newRow("all ones in 32 bits (qla2xxx, link down)") << "0xffffffff" << none;
    // The top four bits are the NAA, the name's format. A value whose NAA is 0 is not taken for a
    // fabric's name even though the rest of it is nonzero.
    QTest::newRow("NAA nibble 0") << "0x0000000500a1b2c3" << none;
    QTest::newRow("not a number") << "fabric" << QByteArray();
}

void TestLinuxCodes::fabricNames()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(bytesOf(parseFabricName(text)), bytes);
}

void TestLinuxCodes::textsThatStandForNothing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("meaningful");
    QTest::newRow("a driver") << "lpfc" << true;
    QTest::newRow("older kernels' missing name") << "(null)" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("unknown") << "unknown" << false;
    QTest::newRow("Unknown") << "Unknown" << false;
    QTest::newRow("a word with null in it") << "nullmodem" << true;
}

void TestLinuxCodes::textsThatStandForNothing()
{
    QFETCH(QString, text);
    QFETCH(bool, meaningful);
    QCOMPARE(isMeaningfulText(text), meaningful);
}

void TestLinuxCodes::modelInSymbolicName_data()
{
    QTest::addColumn<QString>("symbolicName");
    QTest::addColumn<QString>("model");  // empty: none
    // In the rows with a model it is the word right before the firmware tag, FW: or FV, so a
    // vendor name in front of it is passed over.
    QTest::newRow("qla2xxx") << "NV-2572 FW:v4.04.04 DVR:v8.03.07.12-k" << "NV-2572";
    QTest::newRow("lpfc") << "Kavo KV-16002B-E FV1.1.21.8 DV11.0.0.10. HN:(none) OS:Linux" << "KV-16002B-E";
    QTest::newRow("lpfc, older") << "Kavo KV-12004-M8 FV2.00A4 DV8.3.23" << "KV-12004-M8";
    QTest::newRow("no version tag") << "Tarrow-825 | 3.2.25.0 | myhost | Linux" << "";
    QTest::newRow("a tag first") << "FW:v8.06.00 DVR:v8.07.00" << "";
    QTest::newRow("a model named (null)") << "(null) FW:v8.06.00" << "";
    QTest::newRow("empty") << "" << "";
}

void TestLinuxCodes::modelInSymbolicName()
{
    QFETCH(QString, symbolicName);
    QFETCH(QString, model);
    QCOMPARE(modelFromSymbolicName(symbolicName).value_or(QString()), model);
}

void TestLinuxCodes::versionsInSymbolicName_data()
{
    QTest::addColumn<QString>("symbolicName");
    QTest::addColumn<QString>("firmware");  // empty: none
    QTest::addColumn<QString>("driver");
    // The v after FW: and DVR: is dropped, while the rest, suffixes such as -k1 included, is kept.
    QTest::newRow("qla2xxx") << "NV-2460 FW:v8.06.00 DVR:v8.07.00.38.07.4-k1" << "8.06.00" << "8.07.00.38.07.4-k1";
    QTest::newRow("lpfc, the sentence's full stop") << "Kavo KV-16002B-E FV1.1.21.8 DV11.0.0.10. HN:(none) OS:Linux"
                                                    << "1.1.21.8" << "11.0.0.10";
    QTest::newRow("lpfc, older") << "Kavo KV-12004-M8 FV2.00A4 DV8.3.23" << "2.00A4" << "8.3.23";
    QTest::newRow("firmware only") << "NV-2460 FW:v8.06.00" << "8.06.00" << "";
    // FV and DV count as tags only with a version behind them: FVX and DVD have a letter there,
    // FW: has nothing, and (null) is no version.
    QTest::newRow("words that only start like a tag") << "FVX DVD FW: DVR:(null)" << "" << "";
    QTest::newRow("no tag") << "Tarrow-825 | 3.2.25.0 | myhost | Linux" << "" << "";
    QTest::newRow("empty") << "" << "" << "";
}

void TestLinuxCodes::versionsInSymbolicName()
{
    QFETCH(QString, symbolicName);
    QFETCH(QString, firmware);
    QFETCH(QString, driver);
    QCOMPARE(firmwareFromSymbolicName(symbolicName).value_or(QString()), firmware);
    QCOMPARE(driverVersionFromSymbolicName(symbolicName).value_or(QString()), driver);
}

void TestLinuxCodes::modelFromPciIdsText()
{
    QCOMPARE(modelFromPciIds(0x1077, 0x2432), QStringLiteral("PCI 1077:2432"));
    QCOMPARE(modelFromPciIds(0x10df, 0xf0), QStringLiteral("PCI 10df:00f0"));
}

void TestLinuxCodes::numbers()
{
    QCOMPARE(parsePortId(QStringLiteral("0x010200")), std::optional<std::uint32_t>(0x010200));
    QCOMPARE(parsePortId(QStringLiteral("0xffffffff")), kNone);  // -1 printed with %06x: not set
    QCOMPARE(parseMaxFrameSize(QStringLiteral("2048 bytes")), std::optional<std::uint32_t>(2048));
    // 4294967295 is 2^32 - 1, what -1 looks like in an unsigned 32-bit field; like -1 itself it is
    // read as not set.
    QCOMPARE(parseMaxFrameSize(QStringLiteral("4294967295 bytes")), kNone);
    QCOMPARE(parseMaxFrameSize(QStringLiteral("-1 bytes")), kNone);
    // In a counter all ones is a value, unlike in a port id, a frame size or a WWN.
    QCOMPARE(parseCounter(QStringLiteral("0xffffffffffffffff")), std::optional<std::uint64_t>(~0ull));
    QCOMPARE(parseCounter(QStringLiteral("0x1a2b")), std::optional<std::uint64_t>(0x1a2b));
    // Counters are hex with or without the prefix, so "12" means 18.
    QCOMPARE(parseCounter(QStringLiteral("12")), std::optional<std::uint64_t>(0x12));
    QCOMPARE(parseCounter(QStringLiteral("-0x1")), std::optional<std::uint64_t>());
}

void TestLinuxCodes::fc4Maps()
{
    QString text;
    for (int i = 0; i < 32; ++i)
        text += QStringLiteral("0x%1 ").arg(i == 2 ? 1 : (i == 7 ? 0x80 : 0), 2, 16, QLatin1Char('0'));
    const auto map = parseFc4Map(text);
    QVERIFY(map);
    QCOMPARE((*map)[2], std::uint8_t{0x01});
    QCOMPARE((*map)[7], std::uint8_t{0x80});
    QCOMPARE(std::count(map->begin(), map->end(), std::uint8_t{0}), 30);
    QVERIFY(!parseFc4Map(text.section(QLatin1Char(' '), 0, 30)));  // 31 bytes
    // Still 32 fields, but one is larger than a byte. replace changes text itself, so this check
    // stands last.
    QVERIFY(!parseFc4Map(text.replace(QStringLiteral("0x80"), QStringLiteral("0x180"))));
}

void TestLinuxCodes::kernelLuns_data()
{
    QTest::addColumn<quint64>("kernelLun");
    QTest::addColumn<quint64>("fcpLun");
    QTest::newRow("LUN 0") << quint64(0) << quint64(kavo::fcpLunFromNumber(0));
    QTest::newRow("LUN 5") << quint64(5) << quint64(kavo::fcpLunFromNumber(5));
    QTest::newRow("LUN 255") << quint64(255) << quint64(kavo::fcpLunFromNumber(255));
    // The kernel names flat-addressed LUN 300 (0x41 0x2C) 16684.
    QTest::newRow("flat LUN 300") << quint64(0x412C) << quint64(kavo::fcpLunFromNumber(300));
    // The kernel's number holds the first level in its low 16 bits: level one is 0x0001, level two
    // 0x0007. In an FCP LUN the levels come first to last, high byte first, as the bytes 00 01 00
    // 07, which a little-endian 64-bit value shows as 0x07000100.
    QTest::newRow("second level") << quint64(0x00070001) << quint64(0x0700'0100);
}

void TestLinuxCodes::kernelLuns()
{
    QFETCH(quint64, kernelLun);
    QFETCH(quint64, fcpLun);
    QCOMPARE(quint64(fcpLunFromKernelLun(kernelLun)), fcpLun);
}

void TestLinuxCodes::readCapacity()
{
    // Big-endian: 0x003FFFFF is the address of the last block and 0x00001000 the block length,
    // 4096. The answer needs all eight bytes, so seven are refused.
    const std::uint8_t rc10[] = {0x00, 0x3F, 0xFF, 0xFF, 0x00, 0x00, 0x10, 0x00};
    const auto small = parseReadCapacity10(rc10);
    QVERIFY(small);
    QCOMPARE(small->lastLba, std::uint64_t{0x3FFFFF});
    QCOMPARE(small->blockLength, std::uint32_t{4096});
    QVERIFY(!parseReadCapacity10(std::span(rc10, 7)));

    const std::uint8_t rc16[] = {0x00, 0x00, 0x00, 0x01, 0x7F, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x02, 0x00};
    const auto big = parseReadCapacity16(rc16);
    QVERIFY(big);
    QCOMPARE(big->lastLba, std::uint64_t{0x17FFFFFFF});
    // The device gives the last address, not the count, so one is added: 0x17FFFFFFF + 1 =
    // 0x180000000. At the top of the range, below, the count stays at all ones, where adding one
    // would wrap to 0 and show an empty disk.
    QCOMPARE(blockCount(big->lastLba), std::uint64_t{0x180000000});
    QCOMPARE(blockCount(~0ull), ~0ull);
}

void TestLinuxCodes::reportLuns()
{
    // Three LUNs announced, two arrived: 0, then flat 300.
    const std::uint8_t data[] = {0, 0, 0, 24, 0, 0, 0, 0, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0x41, 0x2C, 0, 0, 0, 0, 0, 0};
    const auto list = parseReportLuns(data);
    QVERIFY(list);
    // Keeps the announced 24 bytes, three entries of eight, though only 16 arrived; a caller can
    // compare the two to see that the list was cut.
    QCOMPARE(list->listBytes, std::uint32_t{24});
    QCOMPARE(list->luns, (std::vector<std::uint64_t>{kavo::fcpLunFromNumber(0), kavo::fcpLunFromNumber(300)}));
    QVERIFY(!parseReportLuns(std::span(data, 7)));
}

QTEST_GUILESS_MAIN(TestLinuxCodes)
#include "tst_linux_codes.moc"
