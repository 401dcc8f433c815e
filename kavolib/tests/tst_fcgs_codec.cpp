// The FC-GS codec against frames written out by hand from the standard's layouts: the CT_IU
// preamble, the name server's payloads and FDMI's, and the answers a fabric must not get past.
#include "fabric/fcgs/ctiu.h"
#include "fabric/fcgs/fdmi.h"
#include "fabric/fcgs/nameserver.h"

#include <QtTest>

#include <cstring>
#include <optional>
#include <vector>

using namespace kavo::fcgs;

Q_DECLARE_METATYPE(CtReply::Kind)

namespace {

// Hex digits with spaces and '|' between fields for reading; fromHex skips them.
QByteArray hex(const char* digits)
{
    return QByteArray::fromHex(digits);
}

std::span<const std::uint8_t> bytesOf(const QByteArray& bytes)
{
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

QByteArray asBytes(std::span<const std::uint8_t> bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

WWN wwnOf(const char* digits)
{
    const QByteArray bytes = hex(digits);
    WWN wwn{};
    std::memcpy(wwn.wwn, bytes.constData(), std::min<std::size_t>(sizeof wwn.wwn, static_cast<std::size_t>(bytes.size())));
    return wwn;
}

QByteArray asBytes(const WWN& wwn)
{
    return QByteArray(reinterpret_cast<const char*>(wwn.wwn), sizeof wwn.wwn);
}

QByteArray asBytes(const std::optional<WWN>& wwn)
{
    return wwn ? asBytes(*wwn) : QByteArray();
}

// How an attribute's value reads: the typed reader of AttributeBlock that belongs to its type.
enum class ValueKind { Text, U32, Wwn, Fc4Types };

void addAttribute(fdmi::AttributeBlock& block, ValueKind kind, std::uint16_t type, const QVariant& value)
{
    switch (kind) {
    case ValueKind::Text:
        block.addText(type, value.toByteArray());
        break;
    case ValueKind::U32:
        block.addU32(type, value.toUInt());
        break;
    case ValueKind::Wwn:
        block.addWwn(type, wwnOf(value.toByteArray().toHex().constData()));
        break;
    case ValueKind::Fc4Types:
        block.addBytes(type, bytesOf(value.toByteArray()));
        break;
    }
}

// The value as its typed reader gives it, in the form the tables write it; invalid when absent.
QVariant readAttribute(const fdmi::AttributeBlock& block, ValueKind kind, std::uint16_t type)
{
    switch (kind) {
    case ValueKind::Text:
        if (const auto text = block.text(type))
            return *text;
        break;
    case ValueKind::U32:
        if (const auto number = block.u32(type))
            return QVariant::fromValue(*number);
        break;
    case ValueKind::Wwn:
        if (const auto wwn = block.wwn(type))
            return asBytes(*wwn);
        break;
    case ValueKind::Fc4Types:
        if (const auto types = block.fc4Types(type))
            return asBytes(*types);
        break;
    }
    return {};
}

}  // namespace

Q_DECLARE_METATYPE(ValueKind)

class TestFcgsCodec : public QObject
{
    Q_OBJECT

private slots:
    // CT_IU
    void requestPreamble_data();
    void requestPreamble();
    void replies_data();
    void replies();
    void serverReadsRequest();
    void serverRefusesRequest_data();
    void serverRefusesRequest();
    void serverAnswers_data();
    void serverAnswers();

    // Name server
    void nameServerRequests_data();
    void nameServerRequests();
    void gidFtAnswers_data();
    void gidFtAnswers();
    void gidFtCountIsCapped();
    void gidFtEncoding();
    void names_data();
    void names();
    void fc4Features_data();
    void fc4Features();
    void fc4FeaturesEncoding_data();
    void fc4FeaturesEncoding();
    void symbolicNames_data();
    void symbolicNames();
    void symbolicNameEncoding_data();
    void symbolicNameEncoding();
    void nameServerRequestsServerSide();

    // FDMI
    void fdmiRequests();
    void nameLists_data();
    void nameLists();
    void nameListEncoding();
    void hbaAttributes_data();
    void hbaAttributes();
    void portAttributes_data();
    void portAttributes();
    void attributeBlockRefusals_data();
    void attributeBlockRefusals();
    void attributeCountIsCapped();
    void malformedValuesReadAsAbsent_data();
    void malformedValuesReadAsAbsent();
    void attributeBlockLength();
    void ghatEncoding();
    void ghatLayouts_data();
    void ghatLayouts();
    void builders_data();
    void builders();
};

// ---- CT_IU ----------------------------------------------------------------------------------

void TestFcgsCodec::requestPreamble_data()
{
    QTest::addColumn<int>("gsType");
    QTest::addColumn<int>("gsSubtype");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("maxWords");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("frame");

    QTest::newRow("GID_FT to the name server")
        << 0xFC << 0x02 << 0x0171 << 2048 << hex("00 00 00 08")
        << hex("01 000000"     // revision 01h, IN_ID 0
               "FC 02 00 00"   // GS type directory, subtype name server, options, reserved
               "0171 0800"     // command GID_FT, maximum size 2048 words
               "00 00 00 00"   // reserved, reason, explanation, vendor unique
               "00 00 00 08"); // payload: scope 0, FC-4 type FCP
    QTest::newRow("GRHL to FDMI, no size limit")
        << 0xFA << 0x10 << 0x0100 << 0 << QByteArray()
        << hex("01 000000"
               "FA 10 00 00"   // management server, FDMI
               "0100 0000"     // GRHL, no maximum
               "00 00 00 00");
}

void TestFcgsCodec::requestPreamble()
{
    QFETCH(int, gsType);
    QFETCH(int, gsSubtype);
    QFETCH(int, command);
    QFETCH(int, maxWords);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, frame);
    const std::vector<std::uint8_t> encoded =
        encodeCtRequest(static_cast<std::uint8_t>(gsType), static_cast<std::uint8_t>(gsSubtype),
                        static_cast<std::uint16_t>(command), static_cast<std::uint16_t>(maxWords), bytesOf(payload));
    QCOMPARE(asBytes(encoded).toHex(' '), frame.toHex(' '));
}

void TestFcgsCodec::replies_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("gsType");
    QTest::addColumn<int>("gsSubtype");
    QTest::addColumn<CtReply::Kind>("kind");
    QTest::addColumn<int>("reason");
    QTest::addColumn<int>("explanation");
    QTest::addColumn<int>("vendor");
    QTest::addColumn<int>("residual");
    QTest::addColumn<QByteArray>("payload");

    const auto accept = CtReply::Kind::Accept;
    const auto reject = CtReply::Kind::Reject;
    const auto malformed = CtReply::Kind::Malformed;

    QTest::newRow("accept of GPN_ID")
        << hex("01 000000 | FC 02 00 00 | 8002 0000 | 00 00 00 00"  // FS_ACC, residual 0
               "21 00 00 24 ff 4a 5b 6c")                          // the port name
        << 0xFC << 0x02 << accept << 0 << 0 << 0 << 0 << hex("21 00 00 24 ff 4a 5b 6c");
    QTest::newRow("partial accept: 3 words held back")
        << hex("01 000000 | FC 02 00 00 | 8002 0003 | 00 00 00 00"  // FS_ACC, residual 3 words
               "00 01 02 03")
        << 0xFC << 0x02 << accept << 0 << 0 << 0 << 3 << hex("00 01 02 03");
    QTest::newRow("reject: unable to perform, no FC-4 types registered")
        << hex("01 000000 | FC 02 00 00 | 8001 0000 | 00 09 07 00")  // FS_RJT, reason 09h, explanation 07h
        << 0xFC << 0x02 << reject << 0x09 << 0x07 << 0 << 0 << QByteArray();
    QTest::newRow("reject: command not supported, vendor unique code")
        << hex("01 000000 | FA 10 00 00 | 8001 0000 | 00 0B 00 5A")  // FS_RJT, reason 0Bh, vendor 5Ah
        << 0xFA << 0x10 << reject << 0x0B << 0 << 0x5A << 0 << QByteArray();
    QTest::newRow("accept from FDMI with an attribute block")
        << hex("01 123456 | FA 10 00 00 | 8002 0000 | 00 00 00 00 | 00 00 00 00")
        << 0xFA << 0x10 << accept << 0 << 0 << 0 << 0 << hex("00 00 00 00");
    QTest::newRow("one byte short of the preamble")
        << hex("01 000000 | FC 02 00 00 | 8002 0000 | 00 00 00")
        << 0xFC << 0x02 << malformed << 0 << 0 << 0 << 0 << QByteArray();
    QTest::newRow("empty")
        << QByteArray() << 0xFC << 0x02 << malformed << 0 << 0 << 0 << 0 << QByteArray();
    QTest::newRow("revision 02h")
        << hex("02 000000 | FC 02 00 00 | 8002 0000 | 00 00 00 00")
        << 0xFC << 0x02 << malformed << 0 << 0 << 0 << 0 << QByteArray();
    QTest::newRow("the management server answering a name-server question")
        << hex("01 000000 | FA 02 00 00 | 8002 0000 | 00 00 00 00")
        << 0xFC << 0x02 << malformed << 0 << 0 << 0 << 0 << QByteArray();
    QTest::newRow("another subtype of the directory")
        << hex("01 000000 | FC 03 00 00 | 8002 0000 | 00 00 00 00")
        << 0xFC << 0x02 << malformed << 0 << 0 << 0 << 0 << QByteArray();
    QTest::newRow("the request echoed back")
        << hex("01 000000 | FC 02 00 00 | 0171 0000 | 00 00 00 00 | 00 00 00 08")
        << 0xFC << 0x02 << malformed << 0 << 0 << 0 << 0 << QByteArray();
    QTest::newRow("a response code that is neither accept nor reject")
        << hex("01 000000 | FC 02 00 00 | 8003 0000 | 00 00 00 00")
        << 0xFC << 0x02 << malformed << 0 << 0 << 0 << 0 << QByteArray();
}

void TestFcgsCodec::replies()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, gsType);
    QFETCH(int, gsSubtype);
    QFETCH(CtReply::Kind, kind);
    QFETCH(int, reason);
    QFETCH(int, explanation);
    QFETCH(int, vendor);
    QFETCH(int, residual);
    QFETCH(QByteArray, payload);
    const CtReply reply =
        parseCtReply(bytesOf(frame), static_cast<std::uint8_t>(gsType), static_cast<std::uint8_t>(gsSubtype));
    QCOMPARE(reply.kind, kind);
    QCOMPARE(reply.reason, reason);
    QCOMPARE(reply.explanation, explanation);
    QCOMPARE(reply.vendorUnique, vendor);
    QCOMPARE(reply.residualWords, residual);
    QCOMPARE(asBytes(reply.payload).toHex(' '), payload.toHex(' '));
}

void TestFcgsCodec::serverReadsRequest()
{
    const QByteArray frame = hex("01 000000 | FC 02 00 00 | 0112 0100 | 00 00 00 00"  // GPN_ID, at most 256 words
                                 "00 01 0a 00");                                     // port id 010A00
    const std::optional<CtRequestView> request = parseCtRequest(bytesOf(frame));
    QVERIFY(request);
    QCOMPARE(request->gsType, 0xFC);
    QCOMPARE(request->gsSubtype, 0x02);
    QCOMPARE(request->command, ns::kGpnId);
    QCOMPARE(request->maxResponseWords, 256);
    QCOMPARE(asBytes(request->payload), hex("00 01 0a 00"));
}

void TestFcgsCodec::serverRefusesRequest_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("short") << hex("01 000000 | FC 02 00 00 | 0112 0100");
    QTest::newRow("revision 00h") << hex("00 000000 | FC 02 00 00 | 0112 0100 | 00 00 00 00");
}

void TestFcgsCodec::serverRefusesRequest()
{
    QFETCH(QByteArray, frame);
    QVERIFY(!parseCtRequest(bytesOf(frame)));
}

void TestFcgsCodec::serverAnswers_data()
{
    QTest::addColumn<int>("maxWords");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("residualGiven");
    QTest::addColumn<QByteArray>("accept");

    QTest::newRow("fits")
        << 4 << hex("00 01 02 03 | 80 01 02 04") << 0
        << hex("01 000000 | FC 02 00 00 | 8002 0000 | 00 00 00 00 | 00 01 02 03 | 80 01 02 04");
    QTest::newRow("no limit asked")
        << 0 << hex("00 01 02 03 | 80 01 02 04") << 0
        << hex("01 000000 | FC 02 00 00 | 8002 0000 | 00 00 00 00 | 00 01 02 03 | 80 01 02 04");
    QTest::newRow("one word over the limit is held back")
        << 1 << hex("00 01 02 03 | 80 01 02 04") << 0
        << hex("01 000000 | FC 02 00 00 | 8002 0001 | 00 00 00 00 | 00 01 02 03");
    QTest::newRow("residual the server already held back adds up")
        << 1 << hex("00 01 02 03 | 00 01 02 04") << 5
        << hex("01 000000 | FC 02 00 00 | 8002 0006 | 00 00 00 00 | 00 01 02 03");
}

void TestFcgsCodec::serverAnswers()
{
    QFETCH(int, maxWords);
    QFETCH(QByteArray, payload);
    QFETCH(int, residualGiven);
    QFETCH(QByteArray, accept);
    CtRequestView request;
    request.gsType = kGsTypeDirectory;
    request.gsSubtype = kGsSubtypeNameServer;
    request.command = ns::kGidFt;
    request.maxResponseWords = static_cast<std::uint16_t>(maxWords);
    const std::vector<std::uint8_t> encoded =
        encodeCtAccept(request, bytesOf(payload), static_cast<std::uint16_t>(residualGiven));
    QCOMPARE(asBytes(encoded).toHex(' '), accept.toHex(' '));

    const std::vector<std::uint8_t> rejected = encodeCtReject(request, kRejectUnableToPerform, 0x07);
    QCOMPARE(asBytes(rejected).toHex(' '),
             hex("01 000000 | FC 02 00 00 | 8001 0000 | 00 09 07 00").toHex(' '));  // FS_RJT 09h/07h
}

// ---- Name server ----------------------------------------------------------------------------

void TestFcgsCodec::nameServerRequests_data()
{
    QTest::addColumn<QByteArray>("encoded");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("GID_FT, FCP, whole fabric")
        << asBytes(ns::gidFtRequest(ns::kFc4TypeFcp)) << hex("00 | 00 | 00 | 08");  // reserved, domain, area, type
    QTest::newRow("GPN_ID of 010A00")
        << asBytes(ns::portIdRequest(0x010A00)) << hex("00 | 01 0a 00");          // reserved, port id
    QTest::newRow("a port id wider than 24 bits keeps its 24 bits")
        << asBytes(ns::portIdRequest(0xAB0A0B0C)) << hex("00 | 0a 0b 0c");
    QTest::newRow("GSNN_NN")
        << asBytes(ns::nodeNameRequest(wwnOf("20 00 00 24 ff 4a 5b 6c"))) << hex("20 00 00 24 ff 4a 5b 6c");
}

void TestFcgsCodec::nameServerRequests()
{
    QFETCH(QByteArray, encoded);
    QFETCH(QByteArray, expected);
    QCOMPARE(encoded.toHex(' '), expected.toHex(' '));
}

using PortIds = QList<quint32>;

void TestFcgsCodec::gidFtAnswers_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<PortIds>("ids");
    QTest::addColumn<bool>("complete");

    QTest::newRow("three ports, the last flagged")
        << hex("00 010a00 | 00 010b00 | 80 020c01")  // control, port id; bit 7 of control: last
        << true << PortIds{0x010A00, 0x010B00, 0x020C01} << true;
    QTest::newRow("one port")
        << hex("80 010a00") << true << PortIds{0x010A00} << true;
    QTest::newRow("the buffer's slack after the last entry is not read")
        << hex("80 010a00 | 00 00 00 00 | ff ff ff")
        << true << PortIds{0x010A00} << true;
    QTest::newRow("reserved control bits are not the last flag")
        << hex("7f 010a00 | 80 010b00") << true << PortIds{0x010A00, 0x010B00} << true;
    QTest::newRow("cut short without the last flag: partial")
        << hex("00 010a00 | 00 010b00") << true << PortIds{0x010A00, 0x010B00} << false;
    QTest::newRow("no entry") << QByteArray() << false << PortIds{} << false;
    QTest::newRow("half an entry") << hex("80 01") << false << PortIds{} << false;
    QTest::newRow("an entry and a piece of one, unflagged")
        << hex("00 010a00 | 00 01") << false << PortIds{} << false;
}

void TestFcgsCodec::gidFtAnswers()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, parsed);
    QFETCH(PortIds, ids);
    QFETCH(bool, complete);
    const std::optional<ns::PortIdList> list = ns::parseGidFt(bytesOf(payload));
    QCOMPARE(list.has_value(), parsed);
    if (!list)
        return;
    QCOMPARE(PortIds(list->ids.begin(), list->ids.end()), ids);
    QCOMPARE(list->complete, complete);
}

// A fabric cannot make one answer hold more than 65,536 ports.
void TestFcgsCodec::gidFtCountIsCapped()
{
    std::vector<std::uint32_t> ids(65536);
    for (std::size_t i = 0; i < ids.size(); ++i)
        ids[i] = static_cast<std::uint32_t>(0x010000 + i);
    const std::vector<std::uint8_t> atTheCap = ns::encodeGidFt(ids);
    const std::optional<ns::PortIdList> list = ns::parseGidFt(atTheCap);
    QVERIFY(list);
    QCOMPARE(list->ids.size(), ids.size());
    QVERIFY(list->complete);

    ids.push_back(0xFFFF00);
    QVERIFY(!ns::parseGidFt(ns::encodeGidFt(ids)));
    std::vector<std::uint8_t> unflagged = atTheCap;
    unflagged[unflagged.size() - 4] = 0;
    unflagged.insert(unflagged.end(), {0x00, 0x02, 0x00, 0x00});
    QVERIFY(!ns::parseGidFt(unflagged));
}

void TestFcgsCodec::gidFtEncoding()
{
    const std::uint32_t ids[] = {0x010A00, 0xFF010203, 0x020C01};
    QCOMPARE(asBytes(ns::encodeGidFt(ids)).toHex(' '),
             hex("00 010a00 | 00 010203 | 80 020c01").toHex(' '));  // last flag on the last only
    QVERIFY(ns::encodeGidFt({}).empty());
}

void TestFcgsCodec::names_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("port name") << hex("21 00 00 24 ff 4a 5b 6c") << hex("21 00 00 24 ff 4a 5b 6c");
    QTest::newRow("seven bytes") << hex("21 00 00 24 ff 4a 5b") << QByteArray();
    QTest::newRow("nothing") << QByteArray() << QByteArray();
}

void TestFcgsCodec::names()
{
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, name);
    QCOMPARE(asBytes(ns::parseName(bytesOf(payload))).toHex(' '), name.toHex(' '));
    QCOMPARE(asBytes(ns::parseNodeNameRequest(bytesOf(payload))).toHex(' '), name.toHex(' '));
    if (!name.isEmpty()) {
        QCOMPARE(asBytes(ns::encodeName(wwnOf(name.toHex().constData()))).toHex(' '), payload.toHex(' '));
    }
}

void TestFcgsCodec::fc4Features_data()
{
    QTest::addColumn<int>("byteIndex");
    QTest::addColumn<int>("byteValue");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<bool>("target");
    QTest::addColumn<bool>("initiator");

    // Word 1 (bytes 4-7) holds types 08h-0Fh, 4 bits each from the word's low end: FCP (08h)
    // is the low nibble of byte 7; bit 0 target, bit 1 initiator.
    QTest::newRow("FCP target") << 7 << 0x01 << 128 << true << true << false;
    QTest::newRow("FCP initiator") << 7 << 0x02 << 128 << true << false << true;
    QTest::newRow("FCP initiator and target") << 7 << 0x03 << 128 << true << true << true;
    QTest::newRow("type 09h's nibble is not FCP's") << 7 << 0x30 << 128 << true << false << false;
    QTest::newRow("type 0Ah's nibble is not FCP's") << 6 << 0x03 << 128 << true << false << false;
    QTest::newRow("type 00h's nibble is not FCP's") << 3 << 0x03 << 128 << true << false << false;
    QTest::newRow("type 0Fh's nibble is not FCP's") << 4 << 0x30 << 128 << true << false << false;
    QTest::newRow("a byte short of the object") << 7 << 0x03 << 127 << false << false << false;
}

void TestFcgsCodec::fc4Features()
{
    QFETCH(int, byteIndex);
    QFETCH(int, byteValue);
    QFETCH(int, size);
    QFETCH(bool, parsed);
    QFETCH(bool, target);
    QFETCH(bool, initiator);
    QByteArray payload(size, '\0');
    payload[byteIndex] = static_cast<char>(byteValue);
    const std::optional<ns::FcpFeatures> features = ns::parseGffId(bytesOf(payload));
    QCOMPARE(features.has_value(), parsed);
    if (!features)
        return;
    QCOMPARE(features->target, target);
    QCOMPARE(features->initiator, initiator);
}

void TestFcgsCodec::fc4FeaturesEncoding_data()
{
    QTest::addColumn<bool>("target");
    QTest::addColumn<bool>("initiator");
    QTest::addColumn<int>("byte7");
    QTest::newRow("initiator") << false << true << 0x02;
    QTest::newRow("target") << true << false << 0x01;
    QTest::newRow("both") << true << true << 0x03;
    QTest::newRow("neither") << false << false << 0x00;
}

void TestFcgsCodec::fc4FeaturesEncoding()
{
    QFETCH(bool, target);
    QFETCH(bool, initiator);
    QFETCH(int, byte7);
    QByteArray expected(128, '\0');
    expected[7] = static_cast<char>(byte7);
    QCOMPARE(asBytes(ns::encodeGffId({target, initiator})).toHex(' '), expected.toHex(' '));
}

void TestFcgsCodec::symbolicNames_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("name and padding") << hex("05 | 68 6f 73 74 31 | 00 00") << true << QByteArray("host1");
    QTest::newRow("length counts a NUL") << hex("06 | 68 6f 73 74 31 00 | 00") << true << QByteArray("host1");
    QTest::newRow("empty name") << hex("00 | 00 00 00") << true << QByteArray("");
    QTest::newRow("length past the bytes") << hex("09 | 68 6f 73 74 31 | 00 00") << false << QByteArray();
    QTest::newRow("no length byte") << QByteArray() << false << QByteArray();
    QByteArray longest(256, 'n');
    longest[0] = '\xff';
    QTest::newRow("255 bytes") << longest << true << QByteArray(255, 'n');
}

void TestFcgsCodec::symbolicNames()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, parsed);
    QFETCH(QByteArray, name);
    const std::optional<QByteArray> read = ns::parseSymbolicName(bytesOf(payload));
    QCOMPARE(read.has_value(), parsed);
    if (read) {
        QCOMPARE(*read, name);
    }
}

void TestFcgsCodec::symbolicNameEncoding_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("padded to a word") << QByteArray("host1") << hex("05 | 68 6f 73 74 31 | 00 00");
    QTest::newRow("three letters fill the word") << QByteArray("abc") << hex("03 | 61 62 63");
    QTest::newRow("empty") << QByteArray() << hex("00 | 00 00 00");
    QByteArray cut(256, 'n');
    cut[0] = '\xff';
    QTest::newRow("cut to 255 bytes") << QByteArray(300, 'n') << cut;
}

void TestFcgsCodec::symbolicNameEncoding()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, payload);
    QCOMPARE(asBytes(ns::encodeSymbolicName(name)).toHex(' '), payload.toHex(' '));
}

void TestFcgsCodec::nameServerRequestsServerSide()
{
    QCOMPARE(ns::parseGidFtRequest(bytesOf(hex("00 00 00 08"))), std::optional<std::uint8_t>(0x08));
    QVERIFY(!ns::parseGidFtRequest(bytesOf(hex("00 01 00 08"))));  // scoped to domain 01h
    QVERIFY(!ns::parseGidFtRequest(bytesOf(hex("00 00 0a 08"))));  // scoped to area 0Ah
    QVERIFY(!ns::parseGidFtRequest(bytesOf(hex("00 00 00"))));
    QCOMPARE(ns::parsePortIdRequest(bytesOf(hex("00 01 0a 00"))), std::optional<std::uint32_t>(0x010A00));
    QVERIFY(!ns::parsePortIdRequest(bytesOf(hex("00 01 0a"))));
}

// ---- FDMI -----------------------------------------------------------------------------------

void TestFcgsCodec::fdmiRequests()
{
    const WWN hba = wwnOf("20 00 00 24 ff 4a 5b 6c");
    QCOMPARE(asBytes(fdmi::hbaIdentifierRequest(hba)), hex("20 00 00 24 ff 4a 5b 6c"));  // HBA identifier
    QCOMPARE(asBytes(fdmi::portNameRequest(wwnOf("10 00 00 90 fa 01 02 03"))), hex("10 00 00 90 fa 01 02 03"));
    QVERIFY(fdmi::grhlRequest().empty());
    QCOMPARE(asBytes(fdmi::parseWwnRequest(bytesOf(hex("20 00 00 24 ff 4a 5b 6c")))), asBytes(hba));
    QVERIFY(!fdmi::parseWwnRequest(bytesOf(hex("20 00 00 24 ff 4a 5b"))));
}

void TestFcgsCodec::nameLists_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<QByteArray>("names");  // the names read, one after the other

    QTest::newRow("two HBAs")
        << hex("00 00 00 02"                 // number of entries
               "20 00 00 24 ff 4a 5b 6c"     // HBA identifier 1
               "20 00 00 90 fa 01 02 03")    // HBA identifier 2
        << true << hex("20 00 00 24 ff 4a 5b 6c 20 00 00 90 fa 01 02 03");
    QTest::newRow("none registered") << hex("00 00 00 00") << true << QByteArray();
    QTest::newRow("bytes past the count are not names")
        << hex("00 00 00 01 | 20 00 00 24 ff 4a 5b 6c | 20 00 00 90") << true << hex("20 00 00 24 ff 4a 5b 6c");
    QTest::newRow("count one more than the names")
        << hex("00 00 00 02 | 20 00 00 24 ff 4a 5b 6c") << false << QByteArray();
    QTest::newRow("count of four billion in a short payload")
        << hex("ff ff ff ff | 20 00 00 24 ff 4a 5b 6c") << false << QByteArray();
    QTest::newRow("a name cut short") << hex("00 00 00 01 | 20 00 00 24 ff 4a 5b") << false << QByteArray();
    QTest::newRow("no count") << hex("00 00 00") << false << QByteArray();
}

void TestFcgsCodec::nameLists()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, parsed);
    QFETCH(QByteArray, names);
    // GRHL's HBA list and GRPL's port list have the same form.
    for (const auto& parse : {fdmi::parseGrhl, fdmi::parseGrpl}) {
        const std::optional<std::vector<WWN>> list = parse(bytesOf(payload));
        QCOMPARE(list.has_value(), parsed);
        if (!list)
            continue;
        QByteArray read;
        for (const WWN& name : *list)
            read += asBytes(name);
        QCOMPARE(read.toHex(' '), names.toHex(' '));
    }
}

void TestFcgsCodec::nameListEncoding()
{
    const WWN names[] = {wwnOf("10 00 00 24 ff 4a 5b 6c"), wwnOf("10 00 00 24 ff 4a 5b 6d")};
    const QByteArray expected = hex("00 00 00 02 | 10 00 00 24 ff 4a 5b 6c | 10 00 00 24 ff 4a 5b 6d");
    QCOMPARE(asBytes(fdmi::encodeGrhl(names)).toHex(' '), expected.toHex(' '));
    QCOMPARE(asBytes(fdmi::encodeGrpl(names)).toHex(' '), expected.toHex(' '));
    QCOMPARE(asBytes(fdmi::encodeGrhl({})).toHex(' '), hex("00 00 00 00").toHex(' '));
}

namespace {

void addAttributeColumns()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<ValueKind>("kind");
    QTest::addColumn<QByteArray>("entry");  // type, length (header included), value and padding
    QTest::addColumn<QVariant>("value");
}

QByteArray fc4TypesFcpAndCt()
{
    // Bit T of the 256-bit map, words big-endian: FCP (08h) is bit 0 of byte 2, CT (20h) bit 0
    // of byte 7.
    QByteArray types(32, '\0');
    types[2] = 0x01;
    types[7] = 0x01;
    return types;
}

}  // namespace

void TestFcgsCodec::hbaAttributes_data()
{
    addAttributeColumns();
    using enum ValueKind;
    const auto row = [](const char* name, fdmi::HbaAttribute type, ValueKind kind, const char* entry,
                        const QVariant& value) {
        QTest::newRow(name) << int{type} << kind << hex(entry) << value;
    };
    row("node name", fdmi::kHbaNodeName, Wwn, "0001 000c | 20 00 00 24 ff 4a 5b 6c", hex("20 00 00 24 ff 4a 5b 6c"));
    row("manufacturer", fdmi::kHbaManufacturer, Text, "0002 000c | 4b 61 76 6f 00 00 00 00", QByteArray("Kavo"));
    row("serial number", fdmi::kHbaSerialNumber, Text, "0003 0010 | 4b 56 31 32 33 34 35 36 37 38 00 00",
        QByteArray("KV12345678"));
    row("model", fdmi::kHbaModel, Text, "0004 000c | 4b 56 33 32 30 32 00 00", QByteArray("KV3202"));
    row("model description", fdmi::kHbaModelDescription, Text,
        "0005 0018 | 33 32 47 62 20 32 2d 70 6f 72 74 20 46 43 20 48 42 41 00 00", QByteArray("32Gb 2-port FC HBA"));
    row("hardware version", fdmi::kHbaHardwareVersion, Text, "0006 0010 | 30 30 30 30 30 30 30 62 00 00 00 00",
        QByteArray("0000000b"));
    row("driver version", fdmi::kHbaDriverVersion, Text, "0007 0010 | 31 34 2e 32 2e 30 2e 35 00 00 00 00",
        QByteArray("14.2.0.5"));
    row("option ROM version", fdmi::kHbaOptionRomVersion, Text, "0008 000c | 33 2e 31 2e 32 00 00 00",
        QByteArray("3.1.2"));
    row("firmware version", fdmi::kHbaFirmwareVersion, Text, "0009 0010 | 31 34 2e 30 2e 34 39 39 2e 32 35 00",
        QByteArray("14.0.499.25"));
    row("OS name and version", fdmi::kHbaOsNameAndVersion, Text, "000a 0010 | 4c 69 6e 75 78 20 36 2e 31 2e 30 00",
        QByteArray("Linux 6.1.0"));
    row("maximum CT payload", fdmi::kHbaMaxCtPayload, U32, "000b 0008 | 00 00 08 00", 2048u);
    row("node symbolic name", fdmi::kHbaNodeSymbolicName, Text,
        "000c 0014 | 68 6f 73 74 31 20 4b 56 33 32 30 32 00 00 00 00", QByteArray("host1 KV3202"));
    row("vendor specific information", fdmi::kHbaVendorSpecificInfo, U32, "000d 0008 | 00 00 10 df", 0x10DFu);
    row("number of ports", fdmi::kHbaNumberOfPorts, U32, "000e 0008 | 00 00 00 02", 2u);
    row("fabric name", fdmi::kHbaFabricName, Wwn, "000f 000c | 10 00 00 05 1e 01 02 03", hex("10 00 00 05 1e 01 02 03"));
    row("BIOS version", fdmi::kHbaBiosVersion, Text, "0010 0010 | 42 6f 6f 74 3a 31 34 2e 30 00 00 00",
        QByteArray("Boot:14.0"));
    row("BIOS state", fdmi::kHbaBiosState, U32, "0011 0008 | 00 00 00 01", 1u);
    row("vendor identifier", fdmi::kHbaVendorIdentifier, Text, "00e0 000c | 4b 41 56 4f 00 00 00 00",
        QByteArray("KAVO"));
}

void TestFcgsCodec::hbaAttributes()
{
    QFETCH(int, type);
    QFETCH(ValueKind, kind);
    QFETCH(QByteArray, entry);
    QFETCH(QVariant, value);
    const QByteArray payload = hex("20 00 00 24 ff 4a 5b 6c"      // HBA identifier
                                   "00 00 00 01"                  // registered port list: one port
                                   "10 00 00 24 ff 4a 5b 6c"      // its port name
                                   "00 00 00 01")                 // HBA attribute block: one entry
                               + entry;
    const std::optional<fdmi::HbaAttributes> hba = fdmi::parseGhat(bytesOf(payload), wwnOf("20 00 00 24 ff 4a 5b 6c"));
    QVERIFY(hba);
    QCOMPARE(asBytes(hba->hbaId), hex("20 00 00 24 ff 4a 5b 6c"));
    QCOMPARE(hba->ports.size(), 1u);
    QCOMPARE(asBytes(hba->ports[0]), hex("10 00 00 24 ff 4a 5b 6c"));
    QCOMPARE(hba->attributes.entries.size(), 1u);
    QCOMPARE(readAttribute(hba->attributes, kind, static_cast<std::uint16_t>(type)), value);

    fdmi::HbaAttributes built;
    built.hbaId = wwnOf("20 00 00 24 ff 4a 5b 6c");
    built.ports = {wwnOf("10 00 00 24 ff 4a 5b 6c")};
    addAttribute(built.attributes, kind, static_cast<std::uint16_t>(type), value);
    QCOMPARE(asBytes(fdmi::encodeGhat(built)).toHex(' '), payload.toHex(' '));
}

void TestFcgsCodec::portAttributes_data()
{
    addAttributeColumns();
    using enum ValueKind;
    const auto row = [](const char* name, fdmi::PortAttribute type, ValueKind kind, const QByteArray& entry,
                        const QVariant& value) { QTest::newRow(name) << int{type} << kind << entry << value; };
    row("FC-4 types", fdmi::kPortFc4Types, Fc4Types, hex("0001 0024") + fc4TypesFcpAndCt(), fc4TypesFcpAndCt());
    row("supported speed", fdmi::kPortSupportedSpeed, U32, hex("0002 0008 | 00 00 00 58"), 0x58u);  // 4, 8, 32 Gb
    row("current speed", fdmi::kPortCurrentSpeed, U32, hex("0003 0008 | 00 00 00 40"), 0x40u);
    row("maximum frame size", fdmi::kPortMaxFrameSize, U32, hex("0004 0008 | 00 00 08 00"), 2048u);
    row("OS device name", fdmi::kPortOsDeviceName, Text, hex("0005 000c | 68 6f 73 74 35 00 00 00"),
        QByteArray("host5"));
    row("host name", fdmi::kPortHostName, Text, hex("0006 0010 | 73 65 72 76 65 72 30 31 00 00 00 00"),
        QByteArray("server01"));
    row("node name", fdmi::kPortNodeName, Wwn, hex("0007 000c | 20 00 00 24 ff 4a 5b 6c"),
        hex("20 00 00 24 ff 4a 5b 6c"));
    row("port name", fdmi::kPortPortName, Wwn, hex("0008 000c | 10 00 00 24 ff 4a 5b 6c"),
        hex("10 00 00 24 ff 4a 5b 6c"));
    row("port symbolic name", fdmi::kPortSymbolicName, Text,
        hex("0009 0014 | 70 6f 72 74 30 20 6f 66 20 68 6f 73 74 31 00 00"), QByteArray("port0 of host1"));
    row("port type", fdmi::kPortType, U32, hex("000a 0008 | 00 00 00 7f"), 0x7Fu);
    row("supported classes of service", fdmi::kPortSupportedClasses, U32, hex("000b 0008 | 00 00 00 08"), 0x08u);
    row("fabric name", fdmi::kPortFabricName, Wwn, hex("000c 000c | 10 00 00 05 1e 01 02 03"),
        hex("10 00 00 05 1e 01 02 03"));
    row("active FC-4 types", fdmi::kPortActiveFc4Types, Fc4Types, hex("000d 0024") + fc4TypesFcpAndCt(),
        fc4TypesFcpAndCt());
    row("port state", fdmi::kPortState, U32, hex("0101 0008 | 00 00 00 02"), 2u);
    row("discovered ports", fdmi::kPortDiscoveredPorts, U32, hex("0102 0008 | 00 00 00 0c"), 12u);
    row("port identifier", fdmi::kPortIdentifier, U32, hex("0103 0008 | 00 01 0a 00"), 0x010A00u);
}

void TestFcgsCodec::portAttributes()
{
    QFETCH(int, type);
    QFETCH(ValueKind, kind);
    QFETCH(QByteArray, entry);
    QFETCH(QVariant, value);
    const QByteArray payload = hex("00 00 00 01") + entry;  // port attribute block: one entry
    const std::optional<fdmi::AttributeBlock> block = fdmi::parseGpat(bytesOf(payload));
    QVERIFY(block);
    QCOMPARE(block->entries.size(), 1u);
    QCOMPARE(block->entries[0].type, type);
    QCOMPARE(readAttribute(*block, kind, static_cast<std::uint16_t>(type)), value);

    fdmi::AttributeBlock built;
    addAttribute(built, kind, static_cast<std::uint16_t>(type), value);
    QCOMPARE(asBytes(fdmi::encodeGpat(built)).toHex(' '), payload.toHex(' '));
}

void TestFcgsCodec::attributeBlockRefusals_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::newRow("no count") << hex("00 00 00");
    QTest::newRow("count larger than the entries")
        << hex("00 00 00 02 | 0003 0008 | 00 00 00 40");
    QTest::newRow("count of four billion in a short block") << hex("ff ff ff ff | 0003 0008 | 00 00 00 40");
    QTest::newRow("entry header cut short") << hex("00 00 00 01 | 0003 00");
    QTest::newRow("entry length 0 (would never advance)") << hex("00 00 00 02 | 0003 0000 | 0003 0000");
    QTest::newRow("entry length 2, inside its own header") << hex("00 00 00 01 | 0003 0002 | 00 00 00 40");
    QTest::newRow("entry length not a multiple of 4") << hex("00 00 00 01 | 0003 0006 | 00 00 00 40");
    QTest::newRow("entry length past the end") << hex("00 00 00 01 | 0003 000c | 00 00 00 40");
    QTest::newRow("second entry past the end")
        << hex("00 00 00 02 | 0003 0008 | 00 00 00 40 | 0004 0008 | 00 00");
}

void TestFcgsCodec::attributeBlockRefusals()
{
    QFETCH(QByteArray, block);
    QVERIFY(!fdmi::parseGpat(bytesOf(block)));
    std::size_t consumed = 99;
    QVERIFY(!fdmi::parseAttributeBlock(bytesOf(block), consumed));
    // The same block inside a GHAT answer spoils the answer.
    const WWN hbaId = wwnOf("20 00 00 24 ff 4a 5b 6c");
    QVERIFY(!fdmi::parseGhat(bytesOf(hex("20 00 00 24 ff 4a 5b 6c | 00 00 00 00") + block), hbaId));
    QVERIFY(!fdmi::parseGhat(bytesOf(hex("00 00 00 00") + block), hbaId));
}

// A hostile count cannot make one answer hold more than 65,536 attributes, even when the bytes
// for them are there.
void TestFcgsCodec::attributeCountIsCapped()
{
    const auto blockOf = [](std::uint32_t count) {
        QByteArray block = hex("00 00 00 00");
        qToBigEndian(count, block.data());
        block += QByteArray(static_cast<qsizetype>(count), '\0').repeated(4);  // empty entries, zero type
        for (std::uint32_t i = 0; i < count; ++i)
            block[4 + 4 * i + 3] = 0x04;  // length 4: header only
        return block;
    };
    const std::optional<fdmi::AttributeBlock> atTheCap = fdmi::parseGpat(bytesOf(blockOf(65536)));
    QVERIFY(atTheCap);
    QCOMPARE(atTheCap->entries.size(), 65536u);
    QVERIFY(!fdmi::parseGpat(bytesOf(blockOf(65537))));
}

void TestFcgsCodec::malformedValuesReadAsAbsent_data()
{
    QTest::addColumn<ValueKind>("kind");
    QTest::addColumn<QByteArray>("entry");
    using enum ValueKind;
    QTest::newRow("text without its NUL") << Text << hex("0004 000c | 4b 56 33 32 30 32 33 32");
    QTest::newRow("number of 8 bytes") << U32 << hex("0004 000c | 00 00 00 00 00 00 00 02");
    QTest::newRow("number of no bytes") << U32 << hex("0004 0004");
    QTest::newRow("name of 4 bytes") << Wwn << hex("0004 0008 | 20 00 00 24");
    QTest::newRow("name of 12 bytes") << Wwn << hex("0004 0010 | 20 00 00 24 ff 4a 5b 6c 00 00 00 00");
    QTest::newRow("FC-4 types of 16 bytes") << Fc4Types << hex("0004 0014") + QByteArray(16, '\0');
}

void TestFcgsCodec::malformedValuesReadAsAbsent()
{
    QFETCH(ValueKind, kind);
    QFETCH(QByteArray, entry);
    const std::optional<fdmi::AttributeBlock> block = fdmi::parseGpat(bytesOf(hex("00 00 00 01") + entry));
    QVERIFY(block);  // the block itself is sound
    QVERIFY(block->find(0x0004));
    QVERIFY(!readAttribute(*block, kind, 0x0004).isValid());
    QVERIFY(!readAttribute(*block, kind, 0x0005).isValid());  // and an entry that is not there
}

// A GHAT answer's attribute block ends where its entries end: what follows is not read into it.
void TestFcgsCodec::attributeBlockLength()
{
    const QByteArray block = hex("00 00 00 02 | 0003 0008 | 00 00 00 40 | 0004 0008 | 00 00 08 00"
                                 "de ad be ef");  // not part of the block
    std::size_t consumed = 0;
    const std::optional<fdmi::AttributeBlock> read = fdmi::parseAttributeBlock(bytesOf(block), consumed);
    QVERIFY(read);
    QCOMPARE(consumed, 20u);
    QCOMPARE(read->u32(fdmi::kPortCurrentSpeed), std::optional<std::uint32_t>(0x40));
    QCOMPARE(read->u32(fdmi::kPortMaxFrameSize), std::optional<std::uint32_t>(2048));
}

void TestFcgsCodec::ghatEncoding()
{
    fdmi::HbaAttributes hba;
    hba.hbaId = wwnOf("20 00 00 24 ff 4a 5b 6c");
    hba.ports = {wwnOf("10 00 00 24 ff 4a 5b 6c"), wwnOf("10 00 00 24 ff 4a 5b 6d")};
    hba.attributes.addWwn(fdmi::kHbaNodeName, hba.hbaId);
    hba.attributes.addText(fdmi::kHbaModel, "KV3202");
    hba.attributes.addU32(fdmi::kHbaNumberOfPorts, 2);
    const QByteArray expected = hex("20 00 00 24 ff 4a 5b 6c"                   // HBA identifier
                                    "00 00 00 02"                               // registered ports: 2
                                    "10 00 00 24 ff 4a 5b 6c"
                                    "10 00 00 24 ff 4a 5b 6d"
                                    "00 00 00 03"                               // attributes: 3
                                    "0001 000c | 20 00 00 24 ff 4a 5b 6c"       // node name
                                    "0004 000c | 4b 56 33 32 30 32 00 00"       // model "KV3202", NUL, pad
                                    "000e 0008 | 00 00 00 02");                 // number of ports
    QCOMPARE(asBytes(fdmi::encodeGhat(hba)).toHex(' '), expected.toHex(' '));

    const std::optional<fdmi::HbaAttributes> read = fdmi::parseGhat(bytesOf(expected), hba.hbaId);
    QVERIFY(read);
    QCOMPARE(read->ports.size(), 2u);
    QCOMPARE(asBytes(read->ports[1]), hex("10 00 00 24 ff 4a 5b 6d"));
    QCOMPARE(read->attributes.text(fdmi::kHbaModel), std::optional<QByteArray>("KV3202"));
    QCOMPARE(read->attributes.u32(fdmi::kHbaNumberOfPorts), std::optional<std::uint32_t>(2));
}

// GHAT's accept as fabrics lay it out: with the HBA Identifier first, or the port list first.
void TestFcgsCodec::ghatLayouts_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("ports");  // -1: refused
    const QByteArray ports = hex("00 00 00 02 | 10 00 00 24 ff 4a 5b 6c | 10 00 00 24 ff 4a 5b 6d");
    const QByteArray block = hex("00 00 00 01 | 0004 000c | 4b 56 33 32 30 32 00 00");  // model "KV3202"
    using L = fdmi::GhatLayout;
    QTest::newRow("identifier, ports, attributes") << hex("20 00 00 24 ff 4a 5b 6c") + ports + block
                                                   << int(L::WithIdentifier) << 2;
    QTest::newRow("ports, attributes") << ports + block << int(L::WithoutIdentifier) << 2;
    QTest::newRow("no ports, no identifier") << hex("00 00 00 00") + block << int(L::WithoutIdentifier) << 0;
    // Another HBA's identifier is no port count: its first word counts far more ports than came.
    QTest::newRow("another HBA's identifier") << hex("20 00 00 24 ff 4a 5b 6d") + ports + block
                                              << int(L::WithoutIdentifier) << -1;
    QTest::newRow("identifier cut short") << hex("20 00 00 24 ff 4a") << int(L::WithoutIdentifier) << -1;
}

void TestFcgsCodec::ghatLayouts()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, layout);
    QFETCH(int, ports);
    const WWN asked = wwnOf("20 00 00 24 ff 4a 5b 6c");
    QCOMPARE(int(fdmi::ghatLayoutOf(bytesOf(payload), asked)), layout);
    const std::optional<fdmi::HbaAttributes> read = fdmi::parseGhat(bytesOf(payload), asked);
    QCOMPARE(read.has_value(), ports >= 0);
    if (!read)
        return;
    QCOMPARE(asBytes(read->hbaId), asBytes(asked));
    QCOMPARE(int(read->ports.size()), ports);
    QCOMPARE(read->attributes.text(fdmi::kHbaModel), std::optional<QByteArray>("KV3202"));
    // The encoder writes what was read back in the same layout.
    QCOMPARE(asBytes(fdmi::encodeGhat(*read, static_cast<fdmi::GhatLayout>(layout))).toHex(' '), payload.toHex(' '));
}

void TestFcgsCodec::builders_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("entry");
    QTest::newRow("three letters and the NUL fill a word") << QByteArray("abc") << hex("0005 0008 | 61 62 63 00");
    QTest::newRow("four letters take a second word") << QByteArray("abcd") << hex("0005 000c | 61 62 63 64 00 00 00 00");
    QTest::newRow("empty text is its NUL") << QByteArray() << hex("0005 0008 | 00 00 00 00");
    QTest::newRow("cut to 255 bytes and the NUL")
        << QByteArray(400, 'x') << hex("0005 0104") + QByteArray(255, 'x') + QByteArray(1, '\0');
}

void TestFcgsCodec::builders()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, entry);
    fdmi::AttributeBlock block;
    block.addText(fdmi::kPortOsDeviceName, text);
    QCOMPARE(asBytes(fdmi::encodeAttributeBlock(block)).toHex(' '), (hex("00 00 00 01") + entry).toHex(' '));
}

QTEST_APPLESS_MAIN(TestFcgsCodec)
#include "tst_fcgs_codec.moc"
