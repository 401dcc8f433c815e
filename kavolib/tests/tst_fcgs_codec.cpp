// The FC-GS codec against frames written out by hand from the standard's layouts: the CT_IU
// preamble, the name server's payloads and FDMI's, and the answers a fabric must not get past.
#include "fcgs/ctiu.h"
#include "fcgs/fdmi.h"
#include "fcgs/nameserver.h"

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

}  // namespace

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

QTEST_APPLESS_MAIN(TestFcgsCodec)
#include "tst_fcgs_codec.moc"
