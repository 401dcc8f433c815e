// The fabric-services emulator asked through the FC-GS codec, as the Linux backend asks a real
// fabric: the name server's port list and per-port answers, FDMI's HBAs and attributes, the
// rejects and their explanations, the Maximum Size cut, ports that reach no fabric, the knobs
// that make a service silent, busy, rejecting or slow, and a fabric of 1,000 HBAs.
#include "tst_fabric_emulator_fixture.h"

#include "backendfactory.h"
#include "tst_linux_sysfstree.h"

#include <QtTest>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

using namespace fabrictest;
using namespace std::chrono_literals;

// The local port of the sysfs tree (host7) is dbhost01's adapter; apphost02 (managed) and
// bkphost03 (unmanaged) have one adapter each on the same fabric.
constexpr const char* kFabricTopology = R"({
  "localHost": "dbhost01",
  "adapterTypes": { "1": "KV-2160" },
  "hosts": [
    { "name": "dbhost01", "adapters": [
      { "portWwn": "21:00:00:24:ff:3d:d4:e2", "nodeWwn": "20:00:00:24:ff:3d:d4:e2",
        "fabricWwn": "10:00:00:05:1e:0a:1b:2c", "typeCode": 1, "fcId": "0x010200" } ] },
    { "name": "apphost02", "adapters": [
      { "portWwn": "21:00:00:24:ff:00:00:02", "nodeWwn": "20:00:00:24:ff:00:00:02",
        "fabricWwn": "10:00:00:05:1e:0a:1b:2c", "typeCode": 1, "model": "KV-2160" } ] },
    { "name": "bkphost03", "managed": false, "adapters": [
      { "portWwn": "21:00:00:24:ff:00:00:03", "nodeWwn": "20:00:00:24:ff:00:00:03",
        "fabricWwn": "10:00:00:05:1e:0a:1b:2c", "typeCode": 1 } ] }
  ]
})";

enum class FabricFile { Unset, Good, Missing, NotJson };

}  // namespace

Q_DECLARE_METATYPE(FabricFile)
Q_DECLARE_METATYPE(WwnBytes)
Q_DECLARE_METATYPE(std::vector<ExpectedPort>)
Q_DECLARE_METATYPE(std::vector<WwnBytes>)
Q_DECLARE_METATYPE(Request)
Q_DECLARE_METATYPE(ServiceBehaviour::Mode)
Q_DECLARE_METATYPE(CtExchange::Outcome)
Q_DECLARE_METATYPE(fcgs::CtReply::Kind)

class TestFabricEmulator : public QObject
{
    Q_OBJECT

private slots:
    void nameServerListsTheFabricsPortsInIdOrder_data();
    void nameServerListsTheFabricsPortsInIdOrder();
    void nameServerAnswersPerPort_data();
    void nameServerAnswersPerPort();
    void fdmiListsManagedHbasAndTheirPorts_data();
    void fdmiListsManagedHbasAndTheirPorts();
    void fdmiHbaAttributes();
    void ghatLayoutKnob_data();
    void ghatLayoutKnob();
    void classesOfServiceByPort_data();
    void classesOfServiceByPort();
    void fdmiPortAttributes();
    void fdmiPortAttributesLeaveOutWhatTheTopologyDoesNotSay();
    void rejects_data();
    void rejects();
    void framesTheServerCannotTake_data();
    void framesTheServerCannotTake();
    void maximumSizeCutsTheAnswer_data();
    void maximumSizeCutsTheAnswer();
    void neverWritesPastTheResponseBuffer();
    void portsThatReachNoService_data();
    void portsThatReachNoService();
    void aPortAloneOnItsFabric();
    void nameServerAnswersByZone_data();
    void nameServerAnswersByZone();
    void zonesHideNodesButNotFdmi();
    void serviceKnobs_data();
    void serviceKnobs();
    void silenceEndsWithinTheCallersTimeout_data();
    void silenceEndsWithinTheCallersTimeout();
    void latencyDelaysEveryAnswer();
    void countsRequestsPerCommand();
    void manyThreadsAtOnce();
    void aFabricOf1000Hbas();
    void fabricTopologyFromTheEnvironment_data();
    void fabricTopologyFromTheEnvironment();
    void cleanup();
};

void TestFabricEmulator::cleanup()
{
    for (const char* variable : {"KAVO_BACKEND", "KAVO_SYSFS_ROOT", "KAVO_DEV_DIR", "KAVO_FABRIC_TOPOLOGY"})
        qunsetenv(variable);
}

void TestFabricEmulator::nameServerListsTheFabricsPortsInIdOrder_data()
{
    QTest::addColumn<WwnBytes>("from");
    QTest::addColumn<std::vector<ExpectedPort>>("expected");
    // Kept: valid ids unique on their fabric. Given, from 010000h up in file order (adapters,
    // then targets): M2 (none), U1 and T1 (the same id), M3 (FFFFFCh is no N_Port id).
    const std::vector<ExpectedPort> fabricA = {{0x010000, M2, nodeM, true},
                                               {0x010001, U1, nodeU1, true},
                                               {0x010002, T1, nodeT1, false},
                                               {0x010100, L1, nodeL1, true},
                                               {0x010200, M1, nodeM, true}};
    const std::vector<ExpectedPort> fabricB = {
        {0x010000, M3, nodeM3, true}, {0x020100, L2, nodeL2, true}, {0x020400, T2, nodeT2, false}};
    QTest::newRow("fabric A from the local host's port") << L1 << fabricA;
    QTest::newRow("fabric A from an unmanaged host's port") << U1 << fabricA;
    QTest::newRow("fabric B") << L2 << fabricB;
}

void TestFabricEmulator::nameServerListsTheFabricsPortsInIdOrder()
{
    QFETCH(WwnBytes, from);
    QFETCH(std::vector<ExpectedPort>, expected);
    FabricEmulator emulator(smallSan());

    const Answer list = ask(emulator, from, toNameServer(ns::kGidFt, ns::gidFtRequest(ns::kFc4TypeFcp)));
    QCOMPARE(list.outcome, Outcome::Answered);
    QCOMPARE(list.reply().kind, fcgs::CtReply::Kind::Accept);
    const std::optional<ns::PortIdList> ids = ns::parseGidFt(list.payload());
    QVERIFY(ids && ids->complete);
    QCOMPARE(ids->ids.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ExpectedPort& port = expected[i];
        QCOMPARE(ids->ids[i], port.id);
        QCOMPARE(portNameOf(emulator, from, port.id), std::optional(port.port));
        const Answer node = ask(emulator, from, toNameServer(ns::kGnnId, ns::portIdRequest(port.id)));
        QCOMPARE(bytesOf(ns::parseName(node.payload())), std::optional(port.node));
        const Answer features = ask(emulator, from, toNameServer(ns::kGffId, ns::portIdRequest(port.id)));
        const std::optional<ns::FcpFeatures> fcp = ns::parseGffId(features.payload());
        QVERIFY(fcp);
        QCOMPARE(fcp->initiator, port.initiator);
        QCOMPARE(fcp->target, !port.initiator);
    }
}

void TestFabricEmulator::nameServerAnswersPerPort_data()
{
    QTest::addColumn<Request>("request");
    QTest::addColumn<QByteArray>("symbolicName");  // of an accept
    QTest::addColumn<int>("explanation");          // of an "unable to perform" reject; -1: accepted

    const auto symbolicPort = [](std::uint32_t id) { return toNameServer(ns::kGspnId, ns::portIdRequest(id)); };
    const auto symbolicNode = [](const WwnBytes& node) {
        return toNameServer(ns::kGsnnNn, ns::nodeNameRequest(wwn(node)));
    };
    QTest::newRow("GSPN_ID of an adapter") << symbolicPort(0x010100) << QByteArray("dbhost01 host3 port 0") << -1;
    QTest::newRow("GSPN_ID of an adapter without one")
        << symbolicPort(0x010000) << QByteArray() << int(nsExplanation::kSymbolicPortNameNotRegistered);
    QTest::newRow("GSPN_ID of a target")
        << symbolicPort(0x010002) << QByteArray() << int(nsExplanation::kSymbolicPortNameNotRegistered);
    QTest::newRow("GSPN_ID of an id nobody has")
        << symbolicPort(0x010003) << QByteArray() << int(nsExplanation::kPortIdNotRegistered);
    QTest::newRow("GSNN_NN of a one-port HBA")
        << symbolicNode(nodeL1) << QByteArray("KV-2160 FV2.10A7 DV8.3.1.2") << -1;
    QTest::newRow("GSNN_NN: the first port of the node that has one")
        << symbolicNode(nodeM) << QByteArray("apphost02 HBA") << -1;
    QTest::newRow("GSNN_NN of a node without one")
        << symbolicNode(nodeU1) << QByteArray() << int(nsExplanation::kSymbolicNodeNameNotRegistered);
    QTest::newRow("GSNN_NN of a node of another fabric")
        << symbolicNode(nodeL2) << QByteArray() << int(nsExplanation::kNodeNameNotRegistered);
    QTest::newRow("GPN_ID of an id of another fabric")
        << toNameServer(ns::kGpnId, ns::portIdRequest(0x020100)) << QByteArray()
        << int(nsExplanation::kPortIdNotRegistered);
    QTest::newRow("GNN_ID of an id nobody has")
        << toNameServer(ns::kGnnId, ns::portIdRequest(0x7F0000)) << QByteArray()
        << int(nsExplanation::kPortIdNotRegistered);
    QTest::newRow("GFF_ID of an id nobody has")
        << toNameServer(ns::kGffId, ns::portIdRequest(0x010003)) << QByteArray()
        << int(nsExplanation::kPortIdNotRegistered);
}

void TestFabricEmulator::nameServerAnswersPerPort()
{
    QFETCH(Request, request);
    QFETCH(QByteArray, symbolicName);
    QFETCH(int, explanation);
    FabricEmulator emulator(smallSan());

    const Answer answer = ask(emulator, L1, request);
    QCOMPARE(answer.outcome, Outcome::Answered);
    const fcgs::CtReply reply = answer.reply();
    if (explanation >= 0) {
        QCOMPARE(reply.kind, fcgs::CtReply::Kind::Reject);
        QCOMPARE(reply.reason, fcgs::kRejectUnableToPerform);
        QCOMPARE(int(reply.explanation), explanation);
        return;
    }
    QCOMPARE(reply.kind, fcgs::CtReply::Kind::Accept);
    QCOMPARE(ns::parseSymbolicName(reply.payload), std::optional(symbolicName));
}

void TestFabricEmulator::fdmiListsManagedHbasAndTheirPorts_data()
{
    QTest::addColumn<WwnBytes>("from");
    QTest::addColumn<std::vector<WwnBytes>>("hbas");
    QTest::addColumn<std::vector<WwnBytes>>("portsOfEach");  // the ports of all, in order
    // bkphost03 is unmanaged: U1 is in the name server only.
    QTest::newRow("fabric A") << L1 << std::vector{nodeL1, nodeM} << std::vector{L1, M1, M2};
    QTest::newRow("fabric A seen from the unmanaged host") << U1 << std::vector{nodeL1, nodeM}
                                                           << std::vector{L1, M1, M2};
    QTest::newRow("fabric B: M3 is its own HBA there") << L2 << std::vector{nodeL2, nodeM3} << std::vector{L2, M3};
    QTest::newRow("fabric C: nobody registered") << Z1 << std::vector<WwnBytes>{} << std::vector<WwnBytes>{};
}

void TestFabricEmulator::fdmiListsManagedHbasAndTheirPorts()
{
    QFETCH(WwnBytes, from);
    QFETCH(std::vector<WwnBytes>, hbas);
    QFETCH(std::vector<WwnBytes>, portsOfEach);
    FabricEmulator emulator(smallSan());

    const Answer list = ask(emulator, from, toFdmi(fdmi::kGrhl, fdmi::grhlRequest()));
    QCOMPARE(list.reply().kind, fcgs::CtReply::Kind::Accept);
    const std::optional<std::vector<WWN>> registered = fdmi::parseGrhl(list.payload());
    QVERIFY(registered);
    QCOMPARE(names(*registered), hbas);
    std::vector<WwnBytes> ports;
    for (const WwnBytes& hba : hbas) {
        const Answer portList = ask(emulator, from, toFdmi(fdmi::kGrpl, fdmi::hbaIdentifierRequest(wwn(hba))));
        const std::optional<std::vector<WWN>> ofHba = fdmi::parseGrpl(portList.payload());
        QVERIFY(ofHba);
        for (const WwnBytes& port : names(*ofHba))
            ports.push_back(port);
    }
    QCOMPARE(ports, portsOfEach);
}

void TestFabricEmulator::fdmiHbaAttributes()
{
    FabricEmulator emulator(smallSan());

    const Answer full = ask(emulator, M1, toFdmi(fdmi::kGhat, fdmi::hbaIdentifierRequest(wwn(nodeL1))));
    const std::optional<fdmi::HbaAttributes> l1 = fdmi::parseGhat(full.payload(), wwn(nodeL1));
    QVERIFY(l1);
    QCOMPARE(bytesOf(l1->hbaId), nodeL1);
    QCOMPARE(names(l1->ports), std::vector{L1});
    const fdmi::AttributeBlock& a = l1->attributes;
    QCOMPARE(bytesOf(a.wwn(fdmi::kHbaNodeName)), std::optional(nodeL1));
    QCOMPARE(a.text(fdmi::kHbaManufacturer), std::optional(QByteArray("Kavo Systems")));
    QCOMPARE(a.text(fdmi::kHbaSerialNumber), std::optional(QByteArray("KV42A11873")));
    QCOMPARE(a.text(fdmi::kHbaModel), std::optional(QByteArray("KV-2160")));
    QCOMPARE(a.text(fdmi::kHbaModelDescription),
             std::optional(QByteArray("Kavo KV-2160 2Gb PCI-X Fibre Channel Adapter")));
    QCOMPARE(a.text(fdmi::kHbaHardwareVersion), std::optional(QByteArray("2002606d")));
    QCOMPARE(a.text(fdmi::kHbaDriverVersion), std::optional(QByteArray("8.3.1.2")));
    QCOMPARE(a.text(fdmi::kHbaOptionRomVersion), std::optional(QByteArray("1.71a0")));
    QCOMPARE(a.text(fdmi::kHbaFirmwareVersion), std::optional(QByteArray("2.10A7")));
    QCOMPARE(a.text(fdmi::kHbaNodeSymbolicName), std::optional(QByteArray("KV-2160 FV2.10A7 DV8.3.1.2")));
    QCOMPARE(a.u32(fdmi::kHbaNumberOfPorts), std::optional(1u));

    // A two-port HBA: its first port's attributes, both ports listed, no empty texts.
    const Answer pair = ask(emulator, L1, toFdmi(fdmi::kGhat, fdmi::hbaIdentifierRequest(wwn(nodeM))));
    const std::optional<fdmi::HbaAttributes> m = fdmi::parseGhat(pair.payload(), wwn(nodeM));
    QVERIFY(m);
    QCOMPARE(names(m->ports), (std::vector{M1, M2}));
    QCOMPARE(m->attributes.text(fdmi::kHbaModel), std::optional(QByteArray("KV-2162D")));
    QCOMPARE(m->attributes.u32(fdmi::kHbaNumberOfPorts), std::optional(2u));
    QCOMPARE(m->attributes.text(fdmi::kHbaNodeSymbolicName), std::optional(QByteArray("apphost02 HBA")));
    for (const std::uint16_t absent : {fdmi::kHbaSerialNumber, fdmi::kHbaModelDescription,
                                       fdmi::kHbaHardwareVersion, fdmi::kHbaDriverVersion,
                                       fdmi::kHbaOptionRomVersion, fdmi::kHbaFirmwareVersion})
        QVERIFY2(m->attributes.find(absent) == nullptr, qPrintable(QString::number(absent, 16)));
}

void TestFabricEmulator::ghatLayoutKnob_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("listAt");  // where the port count starts
    QTest::newRow("with the identifier") << int(fdmi::GhatLayout::WithIdentifier) << 8;
    QTest::newRow("without it") << int(fdmi::GhatLayout::WithoutIdentifier) << 0;
}

void TestFabricEmulator::ghatLayoutKnob()
{
    QFETCH(int, layout);
    QFETCH(int, listAt);
    FabricEmulatorOptions options;
    options.ghatLayout = static_cast<fdmi::GhatLayout>(layout);
    FabricEmulator emulator(smallSan(), options);
    const Answer pair = ask(emulator, L1, toFdmi(fdmi::kGhat, fdmi::hbaIdentifierRequest(wwn(nodeM))));
    const std::span<const std::uint8_t> payload = pair.payload();
    QVERIFY(payload.size() > std::size_t(listAt) + 4);
    QCOMPARE(payload[std::size_t(listAt) + 3], std::uint8_t{2});  // two registered ports
    QCOMPARE(int(fdmi::ghatLayoutOf(payload, wwn(nodeM))), layout);
    const std::optional<fdmi::HbaAttributes> m = fdmi::parseGhat(payload, wwn(nodeM));
    QVERIFY(m);
    QCOMPARE(names(m->ports), (std::vector{M1, M2}));
    QCOMPARE(m->attributes.text(fdmi::kHbaModel), std::optional(QByteArray("KV-2162D")));
}

void TestFabricEmulator::classesOfServiceByPort_data()
{
    QTest::addColumn<std::uint32_t>("id");
    QTest::addColumn<int>("classes");  // FC-GS bits; -1: rejected, not registered
    QTest::newRow("class 3") << std::uint32_t{0x010100} << 0x08;
    QTest::newRow("classes 2 and 3") << std::uint32_t{0x010200} << 0x0C;
    QTest::newRow("a target") << std::uint32_t{0x010002} << -1;
}

void TestFabricEmulator::classesOfServiceByPort()
{
    QFETCH(std::uint32_t, id);
    QFETCH(int, classes);
    FabricEmulator emulator(smallSan());
    const Answer answer = ask(emulator, L1, toNameServer(ns::kGcsId, ns::portIdRequest(id)));
    const fcgs::CtReply reply = answer.reply();
    if (classes < 0) {
        QCOMPARE(reply.kind, fcgs::CtReply::Kind::Reject);
        QCOMPARE(reply.explanation, nsExplanation::kClassOfServiceNotRegistered);
        return;
    }
    QCOMPARE(reply.kind, fcgs::CtReply::Kind::Accept);
    QCOMPARE(ns::parseGcsId(reply.payload), std::optional(std::uint32_t(classes)));
}

void TestFabricEmulator::fdmiPortAttributes()
{
    FabricEmulator emulator(smallSan());

    const Answer l1 = ask(emulator, M2, toFdmi(fdmi::kGpat, fdmi::portNameRequest(wwn(L1))));
    const std::optional<fdmi::AttributeBlock> a = fdmi::parseGpat(l1.payload());
    QVERIFY(a);
    std::array<std::uint8_t, 32> fcp{};
    fcp[2] = 0x01;
    std::array<std::uint8_t, 32> fcpAndCt = fcp;
    fcpAndCt[7] = 0x01;
    QCOMPARE(a->fc4Types(fdmi::kPortFc4Types), std::optional(fcp));
    QCOMPARE(a->fc4Types(fdmi::kPortActiveFc4Types), std::optional(fcpAndCt));
    QCOMPARE(a->u32(fdmi::kPortSupportedSpeed), std::optional(3u));  // 1 and 2 Gb
    QCOMPARE(a->u32(fdmi::kPortCurrentSpeed), std::optional(2u));    // 2 Gb
    QCOMPARE(a->u32(fdmi::kPortMaxFrameSize), std::optional(2112u));
    QCOMPARE(a->text(fdmi::kPortOsDeviceName), std::optional(QByteArray("host3")));
    QCOMPARE(a->text(fdmi::kPortHostName), std::optional(QByteArray("dbhost01")));
    QCOMPARE(bytesOf(a->wwn(fdmi::kPortNodeName)), std::optional(nodeL1));
    QCOMPARE(bytesOf(a->wwn(fdmi::kPortPortName)), std::optional(L1));
    QCOMPARE(a->text(fdmi::kPortSymbolicName), std::optional(QByteArray("dbhost01 host3 port 0")));
    QCOMPARE(a->u32(fdmi::kPortType), std::optional(0x01u));              // N_Port
    QCOMPARE(a->u32(fdmi::kPortSupportedClasses), std::optional(0x08u));  // class 3
    QCOMPARE(bytesOf(a->wwn(fdmi::kPortFabricName)), std::optional(FA));
    QCOMPARE(a->u32(fdmi::kPortState), std::optional(2u));  // online
    QCOMPARE(a->u32(fdmi::kPortDiscoveredPorts), std::optional(7u));
    QCOMPARE(a->u32(fdmi::kPortIdentifier), std::optional(0x010100u));

    // The FDMI codes where they differ from the topology's.
    const Answer m1 = ask(emulator, L1, toFdmi(fdmi::kGpat, fdmi::portNameRequest(wwn(M1))));
    const std::optional<fdmi::AttributeBlock> b = fdmi::parseGpat(m1.payload());
    QVERIFY(b);
    QCOMPARE(b->u32(fdmi::kPortSupportedSpeed), std::optional(0x210u));   // 8 Gb and 128 Gb
    QCOMPARE(b->u32(fdmi::kPortCurrentSpeed), std::optional(0x8000u));    // not established
    QCOMPARE(b->u32(fdmi::kPortSupportedClasses), std::optional(0x0Cu));  // classes 2 and 3
    QCOMPARE(b->u32(fdmi::kPortState), std::optional(6u));                // link down
    QCOMPARE(b->text(fdmi::kPortHostName), std::optional(QByteArray("apphost02")));
}

void TestFabricEmulator::fdmiPortAttributesLeaveOutWhatTheTopologyDoesNotSay()
{
    FabricEmulator emulator(smallSan());
    const std::uint32_t assigned = portIdOf(emulator, L1, M2);
    QCOMPARE(assigned, 0x010000u);

    const Answer m2 = ask(emulator, L1, toFdmi(fdmi::kGpat, fdmi::portNameRequest(wwn(M2))));
    const std::optional<fdmi::AttributeBlock> a = fdmi::parseGpat(m2.payload());
    QVERIFY(a);
    QVERIFY(!a->find(fdmi::kPortOsDeviceName));
    QVERIFY(!a->find(fdmi::kPortSymbolicName));
    QVERIFY(!a->find(fdmi::kPortDiscoveredPorts));
    QCOMPARE(a->u32(fdmi::kPortIdentifier), std::optional(assigned));  // the name server's id
    QCOMPARE(bytesOf(a->wwn(fdmi::kPortNodeName)), std::optional(nodeM));
}

void TestFabricEmulator::rejects_data()
{
    QTest::addColumn<Request>("request");
    QTest::addColumn<int>("reason");
    QTest::addColumn<int>("explanation");

    const int unable = fcgs::kRejectUnableToPerform;
    const int notSupported = fcgs::kRejectNotSupported;
    QTest::newRow("name server: GA_NXT") << toNameServer(0x0100, ns::portIdRequest(0)) << notSupported << 0;
    QTest::newRow("name server: a registration (RFT_ID)") << toNameServer(0x0217, std::vector<std::uint8_t>(36))
                                                          << notSupported << 0;
    QTest::newRow("FDMI: a registration (RHBA)")
        << toFdmi(0x0200, std::vector<std::uint8_t>(12)) << notSupported << 0;
    QTest::newRow("FDMI: a deregistration (DHBA)") << toFdmi(0x0300, fdmi::hbaIdentifierRequest(wwn(nodeL1)))
                                                   << notSupported << 0;
    QTest::newRow("GID_FT of another FC-4 type (IP)") << toNameServer(ns::kGidFt, ns::gidFtRequest(0x05)) << unable
                                                      << int(nsExplanation::kFc4TypesNotRegistered);
    QTest::newRow("GHAT of an HBA nobody registered")
        << toFdmi(fdmi::kGhat, fdmi::hbaIdentifierRequest(wwn(nodeU1))) << unable
        << int(fdmiExplanation::kHbaNotRegistered);
    QTest::newRow("GRPL of an HBA of another fabric")
        << toFdmi(fdmi::kGrpl, fdmi::hbaIdentifierRequest(wwn(nodeL2))) << unable
        << int(fdmiExplanation::kHbaNotRegistered);
    QTest::newRow("GPAT of an unmanaged host's port") << toFdmi(fdmi::kGpat, fdmi::portNameRequest(wwn(U1)))
                                                      << unable << int(fdmiExplanation::kPortNotRegistered);
    QTest::newRow("GPAT of a target") << toFdmi(fdmi::kGpat, fdmi::portNameRequest(wwn(T1))) << unable
                                      << int(fdmiExplanation::kPortNotRegistered);
    QTest::newRow("GPAT of a port of another fabric") << toFdmi(fdmi::kGpat, fdmi::portNameRequest(wwn(L2)))
                                                      << unable << int(fdmiExplanation::kPortNotRegistered);
    QTest::newRow("GPN_ID too short")
        << toNameServer(ns::kGpnId, bytes({0x00, 0x01})) << int(fcgs::kRejectInvalidIuSize) << 0;
    QTest::newRow("GPAT too short")
        << toFdmi(fdmi::kGpat, bytes({0x10, 0x00})) << int(fcgs::kRejectInvalidIuSize) << 0;
}

void TestFabricEmulator::rejects()
{
    QFETCH(Request, request);
    QFETCH(int, reason);
    QFETCH(int, explanation);
    FabricEmulator emulator(smallSan());

    const Answer answer = ask(emulator, L1, request);
    QCOMPARE(answer.outcome, Outcome::Answered);
    const fcgs::CtReply reply = answer.reply();
    QCOMPARE(reply.kind, fcgs::CtReply::Kind::Reject);
    QCOMPARE(int(reply.reason), reason);
    QCOMPARE(int(reply.explanation), explanation);
}

void TestFabricEmulator::framesTheServerCannotTake_data()
{
    QTest::addColumn<std::uint32_t>("address");
    QTest::addColumn<std::uint8_t>("gsType");
    QTest::addColumn<std::uint8_t>("gsSubtype");
    QTest::addColumn<std::uint8_t>("revision");
    QTest::addColumn<std::uint16_t>("command");  // one the server it reaches would answer
    QTest::addColumn<int>("reason");

    QTest::newRow("FDMI's request at the name server")
        << fcgs::kDirectoryServerId << fcgs::kGsTypeManagement << fcgs::kGsSubtypeFdmi << fcgs::kCtRevision
        << std::uint16_t{ns::kGidFt} << int(fcgs::kRejectNotSupported);
    QTest::newRow("the name server's request at the management server")
        << fcgs::kManagementServerId << fcgs::kGsTypeDirectory << fcgs::kGsSubtypeNameServer << fcgs::kCtRevision
        << std::uint16_t{fdmi::kGrhl} << int(fcgs::kRejectNotSupported);
    QTest::newRow("another management service (the fabric configuration server)")
        << fcgs::kManagementServerId << fcgs::kGsTypeManagement << std::uint8_t{0x01} << fcgs::kCtRevision
        << std::uint16_t{fdmi::kGrhl} << int(fcgs::kRejectNotSupported);
    QTest::newRow("the unzoned name server's request (FAh, 02h) at the name server")
        << fcgs::kDirectoryServerId << fcgs::kGsTypeManagement << fcgs::kGsSubtypeNameServer << fcgs::kCtRevision
        << std::uint16_t{ns::kGidFt} << int(fcgs::kRejectNotSupported);
    QTest::newRow("another CT revision") << fcgs::kDirectoryServerId << fcgs::kGsTypeDirectory
                                         << fcgs::kGsSubtypeNameServer << std::uint8_t{0x02}
                                         << std::uint16_t{ns::kGidFt} << int(fcgs::kRejectInvalidVersion);
}

void TestFabricEmulator::framesTheServerCannotTake()
{
    QFETCH(std::uint32_t, address);
    QFETCH(std::uint8_t, gsType);
    QFETCH(std::uint8_t, gsSubtype);
    QFETCH(std::uint8_t, revision);
    QFETCH(std::uint16_t, command);
    QFETCH(int, reason);
    FabricEmulator emulator(smallSan());

    const std::vector<std::uint8_t> payload =
        command == ns::kGidFt ? ns::gidFtRequest(ns::kFc4TypeFcp) : fdmi::grhlRequest();
    std::vector<std::uint8_t> request = fcgs::encodeCtRequest(gsType, gsSubtype, command, 0, payload);
    request[0] = revision;
    std::vector<std::uint8_t> response(256);
    const CtExchange done = emulator.exchange(localPort(L1), address, request, response, 1000ms);
    QCOMPARE(done.outcome, Outcome::Answered);
    response.resize(done.responseLength);
    const fcgs::CtReply reply = fcgs::parseCtReply(response, gsType, gsSubtype);
    QCOMPARE(reply.kind, fcgs::CtReply::Kind::Reject);
    QCOMPARE(int(reply.reason), reason);
}

void TestFabricEmulator::maximumSizeCutsTheAnswer_data()
{
    QTest::addColumn<Request>("request");
    QTest::addColumn<int>("keptBytes");
    QTest::addColumn<int>("residualWords");

    Request ids = toNameServer(ns::kGidFt, ns::gidFtRequest(ns::kFc4TypeFcp));
    ids.maxWords = 2;  // two of fabric A's five ids
    QTest::newRow("GID_FT") << ids << 8 << 3;
    Request hbas = toFdmi(fdmi::kGrhl, fdmi::grhlRequest());
    hbas.maxWords = 3;  // the count and one of two HBA ids
    QTest::newRow("GRHL") << hbas << 12 << 2;
    Request exact = ids;
    exact.maxWords = 5;  // room for all of it: nothing held back
    QTest::newRow("GID_FT that just fits") << exact << 20 << 0;
}

void TestFabricEmulator::maximumSizeCutsTheAnswer()
{
    QFETCH(Request, request);
    QFETCH(int, keptBytes);
    QFETCH(int, residualWords);
    FabricEmulator emulator(smallSan());

    const Answer answer = ask(emulator, L1, request);
    const fcgs::CtReply reply = answer.reply();
    QCOMPARE(reply.kind, fcgs::CtReply::Kind::Accept);
    QCOMPARE(int(reply.payload.size()), keptBytes);
    QCOMPARE(int(reply.residualWords), residualWords);
    if (request.command == ns::kGidFt) {
        const std::optional<ns::PortIdList> list = ns::parseGidFt(reply.payload);
        QVERIFY(list);
        QCOMPARE(list->complete, residualWords == 0);
        QCOMPARE(list->ids.front(), 0x010000u);  // the first ids, in order
    }
}

void TestFabricEmulator::neverWritesPastTheResponseBuffer()
{
    FabricEmulator emulator(smallSan());
    const std::vector<std::uint8_t> request =
        fcgs::encodeCtRequest(fcgs::kGsTypeDirectory, fcgs::kGsSubtypeNameServer, ns::kGidFt, 0,
                              ns::gidFtRequest(ns::kFc4TypeFcp));
    std::vector<std::uint8_t> buffer(64, 0xEE);
    const std::span<std::uint8_t> room(buffer.data(), 24);  // the preamble and two of five ids
    const CtExchange done = emulator.exchange(localPort(L1), fcgs::kDirectoryServerId, request, room, 1000ms);
    QCOMPARE(done.outcome, Outcome::Answered);
    QCOMPARE(done.responseLength, std::size_t{24});
    QVERIFY(std::all_of(buffer.begin() + 24, buffer.end(), [](std::uint8_t b) { return b == 0xEE; }));
    const std::optional<ns::PortIdList> list =
        ns::parseGidFt(fcgs::parseCtReply(room, fcgs::kGsTypeDirectory, fcgs::kGsSubtypeNameServer).payload);
    QVERIFY(list);
    QCOMPARE(list->ids, (std::vector<std::uint32_t>{0x010000, 0x010001}));
    QVERIFY(!list->complete);

    const CtExchange none = emulator.exchange(localPort(L1), fcgs::kDirectoryServerId, request, {}, 1000ms);
    QCOMPARE(none.outcome, Outcome::Answered);
    QCOMPARE(none.responseLength, std::size_t{0});
}

void TestFabricEmulator::portsThatReachNoService_data()
{
    QTest::addColumn<WwnBytes>("from");
    QTest::addColumn<std::uint32_t>("address");
    QTest::addColumn<int>("requestBytes");  // cut from a well-formed GID_FT
    QTest::addColumn<bool>("emptyTopology");
    QTest::addColumn<CtExchange::Outcome>("outcome");

    QTest::newRow("a port the topology does not know") << Unknown << fcgs::kDirectoryServerId << 20 << false
                                                       << Outcome::Failed;
    QTest::newRow("a port without a fabric") << N1 << fcgs::kManagementServerId << 20 << false << Outcome::Failed;
    QTest::newRow("a target's port is no local port") << T1 << fcgs::kDirectoryServerId << 20 << false
                                                      << Outcome::Failed;
    QTest::newRow("an emulator of no fabric") << L1 << fcgs::kDirectoryServerId << 20 << true << Outcome::Failed;
    QTest::newRow("a well-known address with no service (FFFFFDh)")
        << L1 << std::uint32_t{0xFFFFFD} << 20 << false << Outcome::Rejected;
    QTest::newRow("a frame shorter than the preamble") << L1 << fcgs::kDirectoryServerId << 12 << false
                                                       << Outcome::Rejected;
}

void TestFabricEmulator::portsThatReachNoService()
{
    QFETCH(WwnBytes, from);
    QFETCH(std::uint32_t, address);
    QFETCH(int, requestBytes);
    QFETCH(bool, emptyTopology);
    QFETCH(CtExchange::Outcome, outcome);
    FabricEmulator emulator(emptyTopology ? Topology{} : smallSan());
    QCOMPARE(emulator.fabricCount(), emptyTopology ? std::size_t{0} : std::size_t{3});

    std::vector<std::uint8_t> request = fcgs::encodeCtRequest(fcgs::kGsTypeDirectory, fcgs::kGsSubtypeNameServer,
                                                              ns::kGidFt, 0, ns::gidFtRequest(ns::kFc4TypeFcp));
    request.resize(static_cast<std::size_t>(requestBytes));
    std::vector<std::uint8_t> response(256, 0xEE);
    const CtExchange done = emulator.exchange(localPort(from), address, request, response, 1000ms);
    QCOMPARE(done.outcome, outcome);
    QCOMPARE(done.responseLength, std::size_t{0});
}

void TestFabricEmulator::aPortAloneOnItsFabric()
{
    FabricEmulator emulator(smallSan());
    QCOMPARE(portIdsSeenFrom(emulator, Z1), std::vector<std::uint32_t>{0x010000});
    const Answer hbas = ask(emulator, Z1, toFdmi(fdmi::kGrhl, fdmi::grhlRequest()));
    QCOMPARE(hbas.reply().kind, fcgs::CtReply::Kind::Accept);
    QCOMPARE(fdmi::parseGrhl(hbas.payload()).value_or(std::vector<WWN>(1)).size(), std::size_t{0});
    // Its own port is not registered with FDMI: the host is unmanaged.
    const Answer self = ask(emulator, Z1, toFdmi(fdmi::kGpat, fdmi::portNameRequest(wwn(Z1))));
    QCOMPARE(self.reply().explanation, fdmiExplanation::kPortNotRegistered);
}

// Fabric A's ids (as nameServerListsTheFabricsPortsInIdOrder finds them): M2 010000h, U1 010001h,
// T1 010002h, L1 010100h, M1 010200h; fabric B's: M3 010000h, L2 020100h, T2 020400h. The zones
// put L1 with M1 and T1, and U1 with M1; no zone has a member on fabric B.
Topology zonedSan()
{
    Topology san = smallSan();
    san.zones = {{QStringLiteral("db"), {L1, M1, T1}}, {QStringLiteral("backup"), {U1, M1}}};
    return san;
}

void TestFabricEmulator::nameServerAnswersByZone_data()
{
    QTest::addColumn<WwnBytes>("from");
    QTest::addColumn<std::vector<std::uint32_t>>("fabricIds");
    QTest::addColumn<std::vector<std::uint32_t>>("seen");
    const std::vector<std::uint32_t> fabricA{0x010000, 0x010001, 0x010002, 0x010100, 0x010200};
    const std::vector<std::uint32_t> fabricB{0x010000, 0x020100, 0x020400};
    QTest::newRow("one zone") << L1 << fabricA << std::vector<std::uint32_t>{0x010002, 0x010100, 0x010200};
    QTest::newRow("another zone") << U1 << fabricA << std::vector<std::uint32_t>{0x010001, 0x010200};
    QTest::newRow("two zones") << M1 << fabricA << std::vector<std::uint32_t>{0x010001, 0x010002, 0x010100, 0x010200};
    QTest::newRow("no zone: itself alone") << M2 << fabricA << std::vector<std::uint32_t>{0x010000};
    QTest::newRow("fabric without zone members: all of it") << L2 << fabricB << fabricB;
}

void TestFabricEmulator::nameServerAnswersByZone()
{
    QFETCH(WwnBytes, from);
    QFETCH(std::vector<std::uint32_t>, fabricIds);
    QFETCH(std::vector<std::uint32_t>, seen);
    FabricEmulator emulator(zonedSan());
    QCOMPARE(portIdsSeenFrom(emulator, from), seen);
    // A port the asker may not see is, to it, not logged in: every question about it is refused.
    for (const std::uint32_t id : fabricIds) {
        const bool visible = std::find(seen.begin(), seen.end(), id) != seen.end();
        for (const std::uint16_t command : {ns::kGpnId, ns::kGnnId, ns::kGffId}) {
            const fcgs::CtReply reply = ask(emulator, from, toNameServer(command, ns::portIdRequest(id))).reply();
            QCOMPARE(reply.kind == fcgs::CtReply::Kind::Accept, visible);
            if (!visible)
                QCOMPARE(reply.explanation, nsExplanation::kPortIdNotRegistered);
        }
    }
}

void TestFabricEmulator::zonesHideNodesButNotFdmi()
{
    FabricEmulator emulator(zonedSan());
    const auto symbolicNode = [&](const WwnBytes& from, const WwnBytes& node) {
        // The answer, not its reply: the reply's payload points into the answer's frame.
        return ask(emulator, from, toNameServer(ns::kGsnnNn, ns::nodeNameRequest(wwn(node))));
    };
    QCOMPARE(symbolicNode(L1, nodeU1).reply().explanation, nsExplanation::kNodeNameNotRegistered);  // U1 is not L1's
    QCOMPARE(symbolicNode(U1, nodeU1).reply().explanation, nsExplanation::kSymbolicNodeNameNotRegistered);  // its own
    // Node M is seen through M1; its symbolic name is the node's, though M2 (which has it) is not seen.
    QCOMPARE(ns::parseSymbolicName(symbolicNode(L1, nodeM).payload()), std::optional(QByteArray("apphost02 HBA")));

    // FDMI answers fabric-wide, to a port in no zone as to any other.
    FabricEmulator unzoned(smallSan());
    const Answer all = ask(unzoned, L1, toFdmi(fdmi::kGrhl, fdmi::grhlRequest()));
    const Answer fromNoZone = ask(emulator, M2, toFdmi(fdmi::kGrhl, fdmi::grhlRequest()));
    QCOMPARE(fromNoZone.reply().kind, fcgs::CtReply::Kind::Accept);
    QCOMPARE(fromNoZone.frame, all.frame);
    const Answer attributes = ask(emulator, M2, toFdmi(fdmi::kGpat, fdmi::portNameRequest(wwn(L1))));
    QCOMPARE(attributes.reply().kind, fcgs::CtReply::Kind::Accept);
}

void TestFabricEmulator::serviceKnobs_data()
{
    using Mode = ServiceBehaviour::Mode;
    QTest::addColumn<ServiceBehaviour::Mode>("nameServer");
    QTest::addColumn<ServiceBehaviour::Mode>("fdmi");
    QTest::addColumn<CtExchange::Outcome>("nameServerOutcome");
    QTest::addColumn<CtExchange::Outcome>("fdmiOutcome");
    QTest::addColumn<fcgs::CtReply::Kind>("nameServerReply");
    QTest::addColumn<fcgs::CtReply::Kind>("fdmiReply");
    using Kind = fcgs::CtReply::Kind;

    QTest::newRow("both answer") << Mode::Answer << Mode::Answer << Outcome::Answered << Outcome::Answered
                                 << Kind::Accept << Kind::Accept;
    QTest::newRow("FDMI silent") << Mode::Answer << Mode::NoAnswer << Outcome::Answered << Outcome::Timeout
                                 << Kind::Accept << Kind::Malformed;
    QTest::newRow("name server busy") << Mode::Busy << Mode::Answer << Outcome::Busy << Outcome::Answered
                                      << Kind::Malformed << Kind::Accept;
    QTest::newRow("name server rejects everything") << Mode::Reject << Mode::Answer << Outcome::Answered
                                                    << Outcome::Answered << Kind::Reject << Kind::Accept;
    QTest::newRow("FDMI rejects everything") << Mode::Answer << Mode::Reject << Outcome::Answered
                                             << Outcome::Answered << Kind::Accept << Kind::Reject;
}

void TestFabricEmulator::serviceKnobs()
{
    QFETCH(ServiceBehaviour::Mode, nameServer);
    QFETCH(ServiceBehaviour::Mode, fdmi);
    QFETCH(CtExchange::Outcome, nameServerOutcome);
    QFETCH(CtExchange::Outcome, fdmiOutcome);
    QFETCH(fcgs::CtReply::Kind, nameServerReply);
    QFETCH(fcgs::CtReply::Kind, fdmiReply);
    FabricEmulatorOptions options;
    options.nameServer = {nameServer, fcgs::kRejectLogicalBusy, 0x00};
    options.fdmi = {fdmi, fcgs::kRejectUnableToPerform, 0x42};
    options.noAnswerWait = 5ms;
    FabricEmulator emulator(smallSan(), options);

    const Answer list = ask(emulator, L1, toNameServer(ns::kGidFt, ns::gidFtRequest(ns::kFc4TypeFcp)));
    QCOMPARE(list.outcome, nameServerOutcome);
    QCOMPARE(list.reply().kind, nameServerReply);
    const Answer hbas = ask(emulator, L1, toFdmi(fdmi::kGrhl, fdmi::grhlRequest()));
    QCOMPARE(hbas.outcome, fdmiOutcome);
    QCOMPARE(hbas.reply().kind, fdmiReply);
    if (nameServerReply == fcgs::CtReply::Kind::Reject)
        QCOMPARE(list.reply().reason, fcgs::kRejectLogicalBusy);
    if (fdmiReply == fcgs::CtReply::Kind::Reject)
        QCOMPARE(hbas.reply().explanation, std::uint8_t{0x42});
    if (nameServerOutcome != Outcome::Answered)
        QVERIFY(list.frame.empty());
    if (fdmiOutcome != Outcome::Answered)
        QVERIFY(hbas.frame.empty());
}

void TestFabricEmulator::silenceEndsWithinTheCallersTimeout_data()
{
    QTest::addColumn<int>("noAnswerWaitMs");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<int>("expectedMs");
    QTest::newRow("its own short wait") << 40 << 5000 << 40;
    QTest::newRow("the caller's shorter timeout") << 5000 << 40 << 40;
}

void TestFabricEmulator::silenceEndsWithinTheCallersTimeout()
{
    QFETCH(int, noAnswerWaitMs);
    QFETCH(int, timeoutMs);
    QFETCH(int, expectedMs);
    FabricEmulatorOptions options;
    options.nameServer.mode = ServiceBehaviour::Mode::NoAnswer;
    options.noAnswerWait = std::chrono::milliseconds(noAnswerWaitMs);
    FabricEmulator emulator(smallSan(), options);

    QElapsedTimer clock;
    clock.start();
    const Answer answer = ask(emulator, L1, toNameServer(ns::kGidFt, ns::gidFtRequest(ns::kFc4TypeFcp)),
                              std::chrono::milliseconds(timeoutMs));
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(answer.outcome, Outcome::Timeout);
    QVERIFY2(elapsed >= expectedMs - 1 && elapsed < expectedMs + 2000, qPrintable(QString::number(elapsed)));
}

void TestFabricEmulator::latencyDelaysEveryAnswer()
{
    FabricEmulatorOptions options;
    options.latency = 60ms;
    FabricEmulator emulator(smallSan(), options);
    const Request list = toNameServer(ns::kGidFt, ns::gidFtRequest(ns::kFc4TypeFcp));

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(ask(emulator, L1, list, 5000ms).outcome, Outcome::Answered);
    QVERIFY(clock.elapsed() >= 59);

    // Slower than the caller waits: the caller's timeout ends it.
    clock.restart();
    QCOMPARE(ask(emulator, L1, list, 20ms).outcome, Outcome::Timeout);
    QVERIFY(clock.elapsed() < 2000);

    options.latency = 0ms;
    emulator.setOptions(options);
    QCOMPARE(ask(emulator, L1, list, 20ms).outcome, Outcome::Answered);
}

void TestFabricEmulator::countsRequestsPerCommand()
{
    FabricEmulatorOptions options;
    options.fdmi.mode = ServiceBehaviour::Mode::Busy;
    FabricEmulator emulator(smallSan(), options);
    for (const std::uint32_t id : portIdsSeenFrom(emulator, L1))
        portNameOf(emulator, L1, id);
    ask(emulator, Unknown, toNameServer(ns::kGpnId, ns::portIdRequest(0x010100)));  // reaches no fabric: still sent
    ask(emulator, L1, toFdmi(fdmi::kGrhl));
    ask(emulator, L1, toFdmi(fdmi::kGrhl));

    QCOMPARE(emulator.requestsReceived(fcgs::kDirectoryServerId, ns::kGidFt), std::uint64_t{1});
    QCOMPARE(emulator.requestsReceived(fcgs::kDirectoryServerId, ns::kGpnId), std::uint64_t{6});
    QCOMPARE(emulator.requestsReceived(fcgs::kManagementServerId, fdmi::kGrhl), std::uint64_t{2});
    QCOMPARE(emulator.requestsReceived(fcgs::kManagementServerId, ns::kGpnId), std::uint64_t{0});
    QCOMPARE(emulator.requestsReceived(), std::uint64_t{9});
    emulator.resetCounters();
    QCOMPARE(emulator.requestsReceived(), std::uint64_t{0});
}

// Many threads ask at once, as the discovery's workers do; every answer stays whole and every
// request is counted.
void TestFabricEmulator::manyThreadsAtOnce()
{
    FabricEmulator emulator(smallSan());
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&emulator, &wrong, t] {
            const WwnBytes from = t % 2 == 0 ? L1 : M1;
            for (int i = 0; i < kRounds; ++i) {
                if (portNameOf(emulator, from, 0x010200) != M1)
                    ++wrong;
                const Answer ghat = ask(emulator, from, toFdmi(fdmi::kGhat, fdmi::hbaIdentifierRequest(wwn(nodeM))));
                const std::optional<fdmi::HbaAttributes> hba = fdmi::parseGhat(ghat.payload(), wwn(nodeM));
                if (!hba || hba->ports.size() != 2)
                    ++wrong;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    QCOMPARE(wrong.load(), 0);
    QCOMPARE(emulator.requestsReceived(), std::uint64_t{2 * kThreads * kRounds});
}

// 250 managed hosts with four 5-port HBAs each (1,000 HBAs, 5,000 ports) and 20 unmanaged hosts
// with one port each, on one fabric.
void TestFabricEmulator::aFabricOf1000Hbas()
{
    const auto wwnOf = [](std::uint8_t kind, std::uint32_t n) {
        return WwnBytes{kind, 0x00, 0x00, 0x00, std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8),
                        std::uint8_t(n)};
    };
    const WwnBytes fabric = wwnOf(0x10, 0xFAB);
    Topology topology;
    for (std::uint32_t h = 0; h < 270; ++h) {
        const bool managed = h < 250;
        HostSpec host{QStringLiteral("host%1").arg(h), managed, {}, {}, {}};
        const std::uint32_t hbas = managed ? 4 : 1;
        for (std::uint32_t b = 0; b < hbas; ++b) {
            const std::uint32_t hba = h * 4 + b;
            for (std::uint32_t p = 0; p < (managed ? 5u : 1u); ++p) {
                AdapterSpec a = adapter(wwnOf(0x21, hba * 8 + p), wwnOf(0x20, hba), fabric, 0);
                a.model = QStringLiteral("KV-2162D");
                a.numberOfPorts = 5;
                host.adapters.push_back(a);
            }
        }
        topology.hosts.push_back(host);
    }
    FabricEmulator emulator(std::move(topology));
    const WwnBytes from = wwnOf(0x21, 0);

    const std::vector<std::uint32_t> ids = portIdsSeenFrom(emulator, from);
    QCOMPARE(ids.size(), std::size_t{5020});
    QVERIFY(std::is_sorted(ids.begin(), ids.end()));
    QCOMPARE(ids.front(), 0x010000u);
    QCOMPARE(ids.back(), 0x010000u + 5019);
    QCOMPARE(portNameOf(emulator, from, ids.back()), std::optional(wwnOf(0x21, 269 * 4 * 8)));

    const Answer list = ask(emulator, from, toFdmi(fdmi::kGrhl, fdmi::grhlRequest()));
    const std::optional<std::vector<WWN>> hbas = fdmi::parseGrhl(list.payload());
    QVERIFY(hbas);
    QCOMPARE(hbas->size(), std::size_t{1000});
    QCOMPARE(bytesOf(hbas->at(999)), wwnOf(0x20, 999));
    const Answer ports = ask(emulator, from, toFdmi(fdmi::kGrpl, fdmi::hbaIdentifierRequest(hbas->at(617))));
    QCOMPARE(fdmi::parseGrpl(ports.payload()).value_or(std::vector<WWN>{}).size(), std::size_t{5});
    const WwnBytes lastPort = wwnOf(0x21, 999 * 8 + 4);
    const Answer last = ask(emulator, from, toFdmi(fdmi::kGpat, fdmi::portNameRequest(wwn(lastPort))));
    const std::optional<fdmi::AttributeBlock> attributes = fdmi::parseGpat(last.payload());
    QVERIFY(attributes);
    QCOMPARE(attributes->text(fdmi::kPortHostName), std::optional(QByteArray("host249")));
    QCOMPARE(attributes->u32(fdmi::kPortIdentifier), std::optional(0x010000u + 999 * 5 + 4));
}

void TestFabricEmulator::fabricTopologyFromTheEnvironment_data()
{
    QTest::addColumn<FabricFile>("file");
    QTest::addColumn<bool>("withAdapter");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");  // %1: the file, %2: the sysfs root
    QTest::addColumn<int>("discovered");

    const QString noFabric = QStringLiteral("no fabric answers from KAVO_FABRIC_TOPOLOGY: %1: ");
    QTest::newRow("no file: the bsg nodes, of which the tree has none")
        << FabricFile::Unset << true << int(KAVO_OK) << QString() << 0;
    QTest::newRow("a file: its fabric answers") << FabricFile::Good << true << int(KAVO_OK) << QString() << 2;
    QTest::newRow("a missing file") << FabricFile::Missing << true << int(KAVO_ERR_BAD_DATA)
                                    << noFabric + QStringLiteral("cannot be read: No such file or directory") << 0;
    QTest::newRow("a file that is no topology") << FabricFile::NotJson << true << int(KAVO_ERR_BAD_DATA)
        << noFabric + QStringLiteral("line 1, column 3 (offset 2): not valid JSON: expected a value") << 0;
    QTest::newRow("a missing file and no adapter: both said")
        << FabricFile::Missing << false << int(KAVO_ERR_BAD_DATA)
        << noFabric + QStringLiteral("cannot be read: No such file or directory\n"
                                     "kavoapi: no FC host found under %2: class/fc_host is empty")
        << 0;
}

// KAVO_FABRIC_TOPOLOGY gives the Linux backend a fabric that answers from the file, while the
// local ports still come from sysfs.
void TestFabricEmulator::fabricTopologyFromTheEnvironment()
{
    QFETCH(FabricFile, file);
    QFETCH(bool, withAdapter);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(int, discovered);

    linuxtest::SysfsTree tree;
    if (withAdapter) {
        linuxtest::HostSpec host;
        host.host = 7;
        host.fcHost = linuxtest::onlineFabricPort(QStringLiteral("0x21000024ff3dd4e2"),
                                                  QStringLiteral("0x20000024ff3dd4e2"),
                                                  QStringLiteral("0x100000051e0a1b2c"), QStringLiteral("0x010200"));
        tree.addHost(host);
    }
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString path = scratch.filePath(QStringLiteral("fabric.json"));
    if (file == FabricFile::Good || file == FabricFile::NotJson) {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file == FabricFile::Good ? QByteArray(kFabricTopology) : QByteArray("fabric: A"));
    }
    qputenv("KAVO_BACKEND", "linux");
    qputenv("KAVO_SYSFS_ROOT", tree.root().toLocal8Bit());
    qputenv("KAVO_DEV_DIR", tree.deviceDir().toLocal8Bit());
    if (file != FabricFile::Unset)
        qputenv("KAVO_FABRIC_TOPOLOGY", path.toLocal8Bit());

    const kavo::BackendChoice choice = kavo::chooseBackend();
    QVERIFY(choice.backend);
    QCOMPARE(int(choice.status), status);
    QCOMPARE(choice.sanKind, std::uint32_t{KAVO_SAN_LOCAL_ADAPTERS});
    const QString expected = QString(message).replace(QLatin1String("%1"), path);
    QCOMPARE(choice.error, QString(expected).replace(QLatin1String("%2"), tree.root()));
    if (!withAdapter)
        return;
    AdapterQuery query{};
    query.nLocalCount = choice.backend->numberOfLocalAdapters();
    QCOMPARE(query.nLocalCount, 1u);
    AdapterRecord record{};
    QCOMPARE(choice.backend->localAdapterInfo(query, record), KAVO_OK);
    QCOMPARE(int(query.nDiscoveredCount), discovered);
}

QTEST_GUILESS_MAIN(TestFabricEmulator)
#include "tst_fabric_emulator.moc"
