// A second opinion on the FC-GS codec: a name-server conversation built by our encoders is
// written as FC-2 frames into a capture file, and Wireshark's tshark must read every field as
// we meant it. Skipped where tshark is not installed.
//
// What tshark cannot check: Wireshark has no FDMI dissector (FDMI frames are checked up to the
// CT_IU preamble only), and its GFF_ID decoder reads the first byte of the FC-4 Features object
// as FCP's, where FC-GS puts FCP (type 08h) in the low nibble of byte 7; the GFF_ID exchange is
// checked for being paired and named only (tst_fcgs_codec checks the nibble).
#include "fabric/fcgs/ctiu.h"
#include "fabric/fcgs/fdmi.h"
#include "fabric/fcgs/nameserver.h"
#include "fc2pcapwriter.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <vector>

using namespace kavo::fcgs;

namespace {

constexpr std::uint32_t kLocalPort = 0x010A00;
constexpr std::uint32_t kRemotePort = 0x010B00;
constexpr std::uint32_t kUnregisteredPort = 0x030000;
constexpr int kTsharkTimeoutMs = 60'000;

WWN wwnOf(std::uint64_t value)
{
    WWN wwn{};
    for (int i = 0; i < 8; ++i)
        wwn.wwn[i] = static_cast<std::uint8_t>(value >> (56 - 8 * i));
    return wwn;
}

const WWN kRemotePortName = wwnOf(0x21000024FF4A5B6C);
const WWN kRemoteNodeName = wwnOf(0x20000024FF4A5B6C);

struct Exchange
{
    std::uint32_t service = kDirectoryServerId;
    std::vector<std::uint8_t> request;
    std::vector<std::uint8_t> reply;
};

std::vector<std::uint8_t> nameServerRequest(std::uint16_t command, std::span<const std::uint8_t> payload,
                                            std::uint16_t maxWords = 0)
{
    return encodeCtRequest(kGsTypeDirectory, kGsSubtypeNameServer, command, maxWords, payload);
}

// The server's side of each exchange, also from our codec, read back from the request.
std::vector<std::uint8_t> acceptOf(const std::vector<std::uint8_t>& request, std::span<const std::uint8_t> payload)
{
    return encodeCtAccept(*parseCtRequest(request), payload);
}

std::vector<Exchange> conversation()
{
    std::vector<Exchange> exchanges;
    const auto add = [&exchanges](std::vector<std::uint8_t> request, std::span<const std::uint8_t> answer) {
        std::vector<std::uint8_t> reply = acceptOf(request, answer);
        exchanges.push_back({kDirectoryServerId, std::move(request), std::move(reply)});
    };
    const std::uint32_t ids[] = {kLocalPort, kRemotePort, 0x020C01};
    add(nameServerRequest(ns::kGidFt, ns::gidFtRequest(ns::kFc4TypeFcp), 512), ns::encodeGidFt(ids));
    add(nameServerRequest(ns::kGpnId, ns::portIdRequest(kRemotePort)), ns::encodeName(kRemotePortName));
    add(nameServerRequest(ns::kGnnId, ns::portIdRequest(kRemotePort)), ns::encodeName(kRemoteNodeName));
    add(nameServerRequest(ns::kGffId, ns::portIdRequest(kRemotePort)), ns::encodeGffId({false, true}));
    add(nameServerRequest(ns::kGspnId, ns::portIdRequest(kRemotePort)), ns::encodeSymbolicName("port0 of host1"));
    add(nameServerRequest(ns::kGsnnNn, ns::nodeNameRequest(kRemoteNodeName)), ns::encodeSymbolicName("host1 KV3202"));

    std::vector<std::uint8_t> unregistered = nameServerRequest(ns::kGpnId, ns::portIdRequest(kUnregisteredPort));
    std::vector<std::uint8_t> rejected = encodeCtReject(*parseCtRequest(unregistered), kRejectUnableToPerform, 0x01);
    exchanges.push_back({kDirectoryServerId, std::move(unregistered), std::move(rejected)});

    std::vector<std::uint8_t> grhl = encodeCtRequest(kGsTypeManagement, kGsSubtypeFdmi, fdmi::kGrhl, 0, fdmi::grhlRequest());
    const WWN hbas[] = {kRemoteNodeName};
    std::vector<std::uint8_t> hbaList = acceptOf(grhl, fdmi::encodeGrhl(hbas));
    exchanges.push_back({kManagementServerId, std::move(grhl), std::move(hbaList)});
    return exchanges;
}

// Each request and its reply share an OX_ID, so Wireshark pairs them and decodes the reply by
// the request's command.
QByteArray captureOf(const std::vector<Exchange>& exchanges)
{
    fc2pcap::Writer writer;
    std::uint16_t oxId = 0x0100;
    for (const Exchange& exchange : exchanges) {
        ++oxId;
        writer.addFrame({fc2pcap::kRctlUnsolicitedControl, exchange.service, kLocalPort, fc2pcap::kTypeFcServices,
                         fc2pcap::kRequestFctl, 0, 0, oxId, 0xFFFF},
                        exchange.request);
        writer.addFrame({fc2pcap::kRctlSolicitedControl, kLocalPort, exchange.service, fc2pcap::kTypeFcServices,
                         fc2pcap::kReplyFctl, 0, 0, oxId, static_cast<std::uint16_t>(0x0200 + oxId)},
                        exchange.reply);
    }
    return writer.bytes();
}

// The fields tshark prints, frame by frame. The Info column is named _ws.col.Info before
// Wireshark 4.2 and _ws.col.info after; an unknown column field prints empty, so both are asked.
const QStringList kFields = {
    "frame.number", "_ws.col.Info", "_ws.col.info", "fc.r_ctl", "fc.type", "fc.d_id", "fc.s_id", "fc.ox_id",
    "fc.fctl.exchange_responder", "fcct.revision", "fcct.gstype", "fcct.gssubtype", "fcdns.opcode",
    "fcdns.maxres_size", "fcdns.req.fc4type", "fcdns.req.portid", "fcdns.req.nname", "fcdns.rply.portid",
    "fcdns.rply.pname", "fcdns.rply.nname", "fcdns.rply.spnamelen", "fcdns.rply.spname", "fcdns.rply.snamelen",
    "fcdns.rply.sname", "fcdns.rply.reason", "fcdns.rply.reasondet",
};

}  // namespace

class TestFcgsTshark : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readsEachField_data();
    void readsEachField();

private:
    QTemporaryDir m_dir;
    std::vector<QHash<QString, QString>> m_frames;  // index 0 is frame 1
};

void TestFcgsTshark::initTestCase()
{
    const QString tshark = QStandardPaths::findExecutable(QStringLiteral("tshark"));
    if (tshark.isEmpty())
        QSKIP("tshark is not installed (Debian package tshark)");
    QVERIFY(m_dir.isValid());

    QFile capture(m_dir.filePath(QStringLiteral("nameserver.pcap")));
    QVERIFY(capture.open(QIODevice::WriteOnly));
    capture.write(captureOf(conversation()));
    capture.close();

    // A private home, so tshark neither reads nor writes the user's Wireshark profile.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        environment.insert(QString::fromLatin1(name), m_dir.path());
    QStringList arguments{"-n", "-r", capture.fileName(), "-T", "fields", "-E", "separator=/t", "-E", "occurrence=a",
                          "-E", "aggregator=,"};
    for (const QString& field : kFields)
        arguments << "-e" << field;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(m_dir.path());
    process.start(tshark, arguments);
    QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
    if (!process.waitForFinished(kTsharkTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        QFAIL("tshark did not finish within a minute");
    }
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
             process.readAllStandardError().constData());

    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    for (const QByteArray& line : lines) {
        if (line.isEmpty())
            continue;
        const QList<QByteArray> values = line.split('\t');
        QCOMPARE(values.size(), kFields.size());
        QHash<QString, QString> frame;
        for (qsizetype i = 0; i < values.size(); ++i)
            frame.insert(kFields[i], QString::fromUtf8(values[i]));
        frame.insert(QStringLiteral("info"), frame.value("_ws.col.Info") + frame.value("_ws.col.info"));
        m_frames.push_back(frame);
    }
    QCOMPARE(m_frames.size(), 2 * conversation().size());
}

void TestFcgsTshark::readsEachField_data()
{
    QTest::addColumn<int>("frame");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    const auto row = [](int frame, const char* field, const char* expected) {
        QTest::addRow("frame %d %s", frame, field) << frame << QString::fromLatin1(field) << QString::fromUtf8(expected);
    };

    // GID_FT: FCP ports of the whole fabric, at most 512 words back.
    row(1, "fc.r_ctl", "0x02");
    row(1, "fc.type", "0x20");
    row(1, "fc.d_id", "ff.ff.fc");
    row(1, "fc.s_id", "01.0a.00");
    row(1, "fc.fctl.exchange_responder", "0");
    row(1, "fcct.revision", "1");
    row(1, "fcct.gstype", "0xfc");
    row(1, "fcct.gssubtype", "0x02");
    row(1, "fcdns.opcode", "0x0171");
    row(1, "fcdns.maxres_size", "512");
    row(1, "fcdns.req.fc4type", "0x08");
    row(1, "info", "GID_FT");
    row(2, "fc.r_ctl", "0x03");
    row(2, "fc.d_id", "01.0a.00");
    row(2, "fc.s_id", "ff.ff.fc");
    row(2, "fc.ox_id", "0x0101");
    row(2, "fc.fctl.exchange_responder", "1");
    row(2, "fcdns.opcode", "0x8002");
    row(2, "fcdns.maxres_size", "0");
    row(2, "fcdns.rply.portid", "01.0a.00,01.0b.00,02.0c.01");
    row(2, "info", "ACC (GID_FT)");
    // GPN_ID
    row(3, "fcdns.opcode", "0x0112");
    row(3, "fcdns.req.portid", "01.0b.00");
    row(4, "fcdns.rply.pname", "21:00:00:24:ff:4a:5b:6c");
    row(4, "info", "ACC (GPN_ID)");
    // GNN_ID
    row(5, "fcdns.opcode", "0x0113");
    row(5, "fcdns.req.portid", "01.0b.00");
    row(6, "fcdns.rply.nname", "20:00:00:24:ff:4a:5b:6c");
    row(6, "info", "ACC (GNN_ID)");
    // GFF_ID (the features themselves: see the top of the file)
    row(7, "fcdns.opcode", "0x011f");
    row(7, "fcdns.req.portid", "01.0b.00");
    row(8, "fcdns.opcode", "0x8002");
    row(8, "info", "ACC (GFF_ID)");
    // GSPN_ID
    row(9, "fcdns.opcode", "0x0118");
    row(9, "fcdns.req.portid", "01.0b.00");
    row(10, "fcdns.rply.spnamelen", "14");
    row(10, "fcdns.rply.spname", "port0 of host1");
    row(10, "info", "ACC (GSPN_ID)");
    // GSNN_NN
    row(11, "fcdns.opcode", "0x0139");
    row(11, "fcdns.req.nname", "20:00:00:24:ff:4a:5b:6c");
    row(12, "fcdns.rply.snamelen", "12");
    row(12, "fcdns.rply.sname", "host1 KV3202");
    row(12, "info", "ACC (GSNN_NN)");
    // GPN_ID of a port the fabric does not know: FS_RJT, unable to perform, port id not registered
    row(13, "fcdns.req.portid", "03.00.00");
    row(14, "fcdns.opcode", "0x8001");
    row(14, "fcdns.rply.reason", "0x09");
    row(14, "fcdns.rply.reasondet", "0x01");
    row(14, "info", "RJT (GPN_ID)");
    // GRHL to FDMI: the preamble only
    row(15, "fc.d_id", "ff.ff.fa");
    row(15, "fcct.revision", "1");
    row(15, "fcct.gstype", "0xfa");
    row(15, "fcct.gssubtype", "0x10");
    row(16, "fc.s_id", "ff.ff.fa");
    row(16, "fc.ox_id", "0x0108");
    row(16, "fcct.gstype", "0xfa");
    row(16, "fcct.gssubtype", "0x10");
}

void TestFcgsTshark::readsEachField()
{
    QFETCH(int, frame);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    QVERIFY(frame >= 1 && static_cast<std::size_t>(frame) <= m_frames.size());
    QCOMPARE(m_frames[static_cast<std::size_t>(frame - 1)].value(field), expected);
}

QTEST_GUILESS_MAIN(TestFcgsTshark)
#include "tst_fcgs_tshark.moc"
