// The Linux backend's SCSI commands through a transport the test answers: which node a command
// goes to, what the library makes of the device's answer, and what each failure answers.
#include "common/scsilayout.h"
#include "hostilefiles.h"
#include "linux/linuxbackend.h"
#include "linux/sgiotransport.h"
#include "tst_linux_sysfstree.h"

#include <QtTest>

#include <cstring>
#include <functional>
#include <grp.h>
#include <sys/stat.h>

using namespace kavo::linux_fc;
using namespace linuxtest;

namespace {

// Local port on host 3. The adapterMoved case later gives this same name to host 4, so a route has
// to follow the WWN and not the host number.
constexpr std::uint64_t kAdapter = 0x21000024ff3dd4e2;
constexpr std::uint64_t kArray = 0x500601603ee0a1b2;    // LUNs 0 (sg and bsg), 1 (bsg only), 300
constexpr std::uint64_t kNoLuns = 0x500601603ee0ffff;  // a target without SCSI devices
// Present as a remote port but with the initiator role, so commands to it must be refused by role
// and not because the name is unknown.
constexpr std::uint64_t kInitiator = 0x21000024ff001122;

// One command as the backend handed it over. The node and the CDB are copied, because the spans
// given to execute() need not outlive the call.
struct Sent
{
    DeviceNode node;
    std::vector<std::uint8_t> cdb;
    // Size of the data buffer the backend offered, not the number of bytes the answer filled.
    std::size_t allocation = 0;
};

// Answers each command from a function of the CDB; records what was sent.
class FakeTransport : public ScsiTransport
{
public:
    using Answer = std::function<ScsiResult(std::span<const std::uint8_t> cdb, std::span<std::uint8_t> data,
                                            std::span<std::uint8_t> sense)>;
    // Has to be set before the first command: calling an empty std::function throws.
    Answer answer;
    std::vector<Sent> sent;

    // Records before it answers, so commands that fail are counted in sent as well.
    ScsiResult execute(const DeviceNode& node, std::span<const std::uint8_t> cdb, std::span<std::uint8_t> dataIn,
                       std::span<std::uint8_t> sense) override
    {
        sent.push_back({node, {cdb.begin(), cdb.end()}, dataIn.size()});
        return answer(cdb, dataIn, sense);
    }
};

// Answers like a device whose data may exceed the buffer: it copies what fits and reports that
// count. A 4808-byte LUN list offered to a smaller buffer is cut, yet its header still announces
// the full length.
ScsiResult good(std::span<std::uint8_t> data, std::span<const std::uint8_t> bytes)
{
    const std::size_t n = std::min(data.size(), bytes.size());
    std::memcpy(data.data(), bytes.data(), n);
    return {ScsiResult::Outcome::Good, n, 0};
}

// An answer that leaves both buffers as they were and reports no data and no sense bytes.
ScsiResult outcome(ScsiResult::Outcome what)
{
    return {what, 0, 0};
}

// Big-endian bytes, the order SCSI uses on the wire: be(4096, 4) gives 00 00 10 00. At most 8
// bytes can be asked for, since a wider shift of a 64-bit value is undefined.
std::vector<std::uint8_t> be(std::uint64_t value, int bytes)
{
    std::vector<std::uint8_t> out;
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return out;
}

std::vector<std::uint8_t> concat(std::initializer_list<std::vector<std::uint8_t>> parts)
{
    std::vector<std::uint8_t> out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The digits are not padded with zeros; the names written with it here all have their full 16
// digits.
QString hex(std::uint64_t value)
{
    return QStringLiteral("0x%1").arg(value, 0, 16);
}

// A fake sysfs tree, a fake transport and a backend wired to both. The tree is declared before the
// backend, so it is destroyed after it and the directory outlives its reader.
struct Rig
{
    SysfsTree tree;
    // Shared with the backend's configuration, so a test can set the answer after construction and
    // read what was sent afterwards.
    std::shared_ptr<FakeTransport> scsi = std::make_shared<FakeTransport>();
    std::shared_ptr<LinuxBackend> backend;
    WWN adapter = wwnOf(kAdapter);
    // The notice callback holds its own reference, so the list stays valid for as long as the
    // backend keeps the callback.
    std::shared_ptr<QByteArrayList> notices = std::make_shared<QByteArrayList>();

    explicit Rig(const QString& deviceDir = QStringLiteral("/dev"))
    {
        HostSpec host;
        host.host = 3;
        host.fcHost = onlineFabricPort(hex(kAdapter), hex(0x20000024ff3dd4e2), hex(0x100000051e0a1b2c),
                                       QStringLiteral("0x010200"));
        tree.addHost(host);
        const RemotePortRef array = tree.addRemotePort(3, 0, hex(kArray), QStringLiteral("FCP Target"));
        tree.addLun(array, 0, QStringLiteral("sdb"), QStringLiteral("sg2"));
        // Without an sg name for this LUN the backend has to fall back to the bsg node.
        tree.addLun(array, 1, QStringLiteral("sdc"), QString());
        // 0x412C is LUN 300 in flat addressing: 0x4000 marks the form and 0x12C is 300. The tests
        // then ask for it by the plain number 300.
        tree.addLun(array, 0x412C, QStringLiteral("sdd"), QStringLiteral("sg4"));
        tree.addRemotePort(3, 1, hex(kNoLuns), QStringLiteral("FCP Target"));
        tree.addRemotePort(3, 2, hex(kInitiator), QStringLiteral("FCP Initiator"));
        LinuxBackendConfig config;
        config.sysfsRoot = tree.root();
        config.deviceDir = deviceDir;
        config.hostName = QStringLiteral("dbhost01");
        config.scsi = scsi;
        config.notice = [notices = notices](const QByteArray& line) { notices->append(line); };
        backend = std::make_shared<LinuxBackend>(std::move(config));
    }

    // Gives the adapter's WWN for both local names and turns the plain LUN number into the FCP
    // form the call takes. The sizes of the two vectors are the room the caller offers.
    KAVO_STATUS readCapacity(std::uint64_t target, std::uint16_t lun, std::vector<std::uint8_t>& response,
                             std::vector<std::uint8_t>& sense)
    {
        return backend->scsiReadCapacity(adapter, adapter, wwnOf(target), kavo::fcpLunFromNumber(lun), response, sense);
    }
};

}  // namespace

// Lets the enum be a test data column and be read back with QFETCH. The macro specialises a Qt
// template, so it has to stand outside any namespace.
Q_DECLARE_METATYPE(ScsiResult::Outcome)

class TestLinuxScsi : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs each private slot as a test, and calls a slot ending in _data first to fill the
    // rows its partner is run with.
    void inquiryGoesToTheLunsNode_data();
    void inquiryGoesToTheLunsNode();
    void readCapacity_data();
    void readCapacity();
    void reportLuns();
    void reportLunsAsksAgainForALongList();
    void reportLunsWithoutPermissionGivesTheKernelsLuns();
    void devicesWithoutRightsAreSaidOnce_data();
    void devicesWithoutRightsAreSaidOnce();
    void theRightsNeededNameTheNodesGroup();
    void lunsFoundWithoutTheTargetDirectoryUnderThePort();
    void failures_data();
    void failures();
    void systemTransportOpensOnlyDevices_data();
    void systemTransportOpensOnlyDevices();
    void routing_data();
    void routing();
    void routesFollowPortsThatChange_data();
    void routesFollowPortsThatChange();
};

void TestLinuxScsi::inquiryGoesToTheLunsNode_data()
{
    QTest::addColumn<int>("lun");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("bsg");
    // A character literal streamed into a row is stored as a QString, which is why it fits the
    // path column.
    QTest::newRow("sg node") << 0 << "/dev/sg2" << false;
    // The bsg node is named by host, channel, target and LUN, so 3:0:0:1 is LUN 1 of the array.
    QTest::newRow("no sg driver: bsg") << 1 << "/dev/bsg/3:0:0:1" << true;
    QTest::newRow("flat LUN 300") << 300 << "/dev/sg4" << false;
}

void TestLinuxScsi::inquiryGoesToTheLunsNode()
{
    QFETCH(int, lun);
    QFETCH(QString, path);
    QFETCH(bool, bsg);
    Rig rig;
    const std::vector<std::uint8_t> inquiry = kavo::inquiryData(QStringLiteral("KAVOSTOR"), QStringLiteral("KS5000"),
                                                               QStringLiteral("0420"));
    rig.scsi->answer = [&](auto, auto data, auto) { return good(data, inquiry); };
    // The 0xEE filling shows which bytes the library wrote. The response has room for 20 bytes
    // only, fewer than the INQUIRY asks of the device.
    std::vector<std::uint8_t> response(20, 0xEE), sense(32, 0xEE);
    QCOMPARE(rig.backend->scsiInquiry(rig.adapter, rig.adapter, wwnOf(kArray),
                                      kavo::fcpLunFromNumber(static_cast<std::uint16_t>(lun)), response, sense),
             KAVO_OK);
    QCOMPARE(rig.scsi->sent.size(), std::size_t{1});
    const Sent& sent = rig.scsi->sent.front();
    QCOMPARE(sent.node.path, path);
    QCOMPARE(sent.node.kind == DeviceNode::Kind::Bsg, bsg);
    // The allocation length stays 36 although the caller has room for 20: the library asks for the
    // standard length and cuts the answer itself.
    QCOMPARE(sent.cdb, (std::vector<std::uint8_t>{0x12, 0, 0, 0, 36, 0}));
    QCOMPARE(response, std::vector<std::uint8_t>(inquiry.begin(), inquiry.begin() + 20));  // cut to the room
    // A command that succeeds must not write to the caller's sense buffer.
    QCOMPARE(sense, std::vector<std::uint8_t>(32, 0xEE));
}

// The device reports the address of its last block, the library the number of blocks, so 0x1FFF
// becomes 0x2000. A 10-byte answer of 0xFFFFFFFF means the address does not fit, and the 16-byte
// form has to be asked.
void TestLinuxScsi::readCapacity_data()
{
    QTest::addColumn<quint64>("lastLba10");
    QTest::addColumn<quint64>("lastLba16");  // asked only when the 10-byte form overflows
    QTest::addColumn<quint64>("blocks");
    QTest::addColumn<int>("commands");
    QTest::newRow("small") << quint64(0x1FFF) << quint64(0) << quint64(0x2000) << 1;
    // 0xFFFFFFFE is the largest last address the short form can give, so one command must be
    // enough.
    QTest::newRow("just below the 32-bit limit") << quint64(0xFFFFFFFE) << quint64(0) << quint64(0xFFFFFFFF) << 1;
    QTest::newRow("3 TiB") << quint64(0xFFFFFFFF) << quint64(0x17FFFFFFF) << quint64(0x180000000) << 2;
    // Here the true last address equals the overflow mark. The short answer alone cannot tell the
    // two apart, so the second command is still needed even though it returns the same number.
    QTest::newRow("exactly 2^32 blocks") << quint64(0xFFFFFFFF) << quint64(0xFFFFFFFF) << quint64(0x100000000) << 2;
}

void TestLinuxScsi::readCapacity()
{
    QFETCH(quint64, lastLba10);
    QFETCH(quint64, lastLba16);
    QFETCH(quint64, blocks);
    QFETCH(int, commands);
    Rig rig;
    rig.scsi->answer = [&](std::span<const std::uint8_t> cdb, std::span<std::uint8_t> data, auto) {
        // READ CAPACITY(10) answers 8 bytes, a 4-byte address and a 4-byte block size.
        if (cdb[0] == 0x25)
            return good(data, concat({be(lastLba10, 4), be(4096, 4)}));
        // READ CAPACITY(16) is opcode 0x9E with service action 0x10. Its answer has an 8-byte
        // address, a 4-byte block size and 20 further bytes, 32 in all. Other commands get a check
        // condition, so a wrong CDB cannot end in KAVO_OK.
        if (cdb[0] == 0x9E && cdb[1] == 0x10)
            return good(data, concat({be(lastLba16, 8), be(4096, 4), std::vector<std::uint8_t>(20, 0)}));
        return outcome(ScsiResult::Outcome::CheckCondition);
    };
    std::vector<std::uint8_t> response(KAVO_READCAP_SIZE, 0xEE), sense(32, 0);
    QCOMPARE(rig.readCapacity(kArray, 0, response, sense), KAVO_OK);
    // Catches a needless 16-byte command on a small device as well as a missing one on a large
    // device.
    QCOMPARE(int(rig.scsi->sent.size()), commands);
    QCOMPARE(response, kavo::readCapacityData(blocks, 4096));
}

void TestLinuxScsi::reportLuns()
{
    Rig rig;
    // LUN 0, flat LUN 300, peripheral LUN 5, and one in extended form the library cannot name.
    const std::vector<std::uint8_t> answer = concat({be(32, 4), be(0, 4), be(0x0000'0000'0000'0000, 8),
                                                     be(0x412C'0000'0000'0000, 8), be(0x0005'0000'0000'0000, 8),
                                                     be(0xD200'0000'0000'0001, 8)});
    rig.scsi->answer = [&](auto, auto data, auto) { return good(data, answer); };
    std::vector<std::uint8_t> response(64, 0xEE), sense(32, 0);
    QCOMPARE(rig.backend->scsiReportLuns(rig.adapter, rig.adapter, wwnOf(kArray), response, sense), KAVO_OK);
    QCOMPARE(rig.scsi->sent.front().node.path, QStringLiteral("/dev/sg2"));  // through LUN 0
    QCOMPARE(rig.scsi->sent.front().cdb[0], std::uint8_t{0xA0});
    // The device's order is kept, not sorted, and the LUN that has no plain number is left out
    // without failing the call.
    const std::uint16_t expected[] = {0, 300, 5};
    std::vector<std::uint8_t> library = kavo::reportLunsData(expected);
    // The rest of the caller's buffer behind the list must keep its 0xEE filling.
    library.resize(response.size(), 0xEE);
    QCOMPARE(response, library);
}

void TestLinuxScsi::reportLunsAsksAgainForALongList()
{
    Rig rig;
    // 600 LUNs make a list of 8 + 8 * 600 = 4808 bytes, more than the library's first request has
    // room for.
    constexpr std::uint32_t kLuns = 600;
    std::vector<std::uint8_t> answer = concat({be(8 * kLuns, 4), be(0, 4)});
    // Flat addressing puts 0x40 and the high bits in the first byte and the low bits in the
    // second: LUN 599 is 0x257 and becomes 42 57.
    for (std::uint32_t lun = 0; lun < kLuns; ++lun)
        answer.insert(answer.end(), {static_cast<std::uint8_t>(0x40 | (lun >> 8)), static_cast<std::uint8_t>(lun), 0, 0, 0, 0, 0, 0});
    rig.scsi->answer = [&](auto, auto data, auto) { return good(data, answer); };
    std::vector<std::uint8_t> response(8 + 8 * kLuns, 0), sense(32, 0);
    QCOMPARE(rig.backend->scsiReportLuns(rig.adapter, rig.adapter, wwnOf(kArray), response, sense), KAVO_OK);
    QCOMPARE(rig.scsi->sent.size(), std::size_t{2});
    // The second request is sized from the length in the cut first answer: 4800 bytes of list plus
    // the 8-byte header.
    QCOMPARE(rig.scsi->sent.back().allocation, std::size_t{8 + 8 * kLuns});
    // The library's own list is little-endian, unlike the device's: 4800 is 0x12C0 and stands as
    // C0 12.
    QCOMPARE(response[0] | (response[1] << 8), int(8 * kLuns));
    const std::size_t last = 8 + 8 * (kLuns - 1);
    // The last entry starts at 8 + 8 * 599 = 4800 and holds its LUN number in bytes 2 and 3, low
    // byte first: 57 02 for 599. This proves the list is complete to its end.
    QCOMPARE(response[last + 2] | (response[last + 3] << 8), int(kLuns - 1));
}

void TestLinuxScsi::reportLunsWithoutPermissionGivesTheKernelsLuns()
{
    Rig rig;
    // No command succeeds, so the LUNs in the response can come only from the sysfs tree.
    rig.scsi->answer = [](auto, auto, auto) { return outcome(ScsiResult::Outcome::AccessDenied); };
    std::vector<std::uint8_t> response(64, 0xEE), sense(32, 0);
    QCOMPARE(rig.backend->scsiReportLuns(rig.adapter, rig.adapter, wwnOf(kArray), response, sense), KAVO_OK);
    const std::uint16_t expected[] = {0, 1, 300};  // the target's SCSI devices
    std::vector<std::uint8_t> library = kavo::reportLunsData(expected);
    library.resize(response.size(), 0xEE);
    QCOMPARE(response, library);
    // The commands that need the device itself still fail.
    QCOMPARE(int(rig.readCapacity(kArray, 0, response, sense)), int(KAVO_ERR_AUTHENTICATION));
}

void TestLinuxScsi::devicesWithoutRightsAreSaidOnce_data()
{
    QTest::addColumn<ScsiResult::Outcome>("what");
    QTest::addColumn<bool>("said");
    // Only missing rights are worth a notice; the other failures are about one device or command
    // and leave the list of notices empty.
    QTest::newRow("no rights") << ScsiResult::Outcome::AccessDenied << true;
    QTest::newRow("node gone") << ScsiResult::Outcome::NoDevice << false;
    QTest::newRow("host error") << ScsiResult::Outcome::TransportError << false;
    QTest::newRow("check condition") << ScsiResult::Outcome::CheckCondition << false;
}

// Every command to every LUN fails alike without the rights: one line says why, not one a LUN.
void TestLinuxScsi::devicesWithoutRightsAreSaidOnce()
{
    QFETCH(ScsiResult::Outcome, what);
    QFETCH(bool, said);
    Rig rig;
    rig.scsi->answer = [what](auto, auto, auto) { return outcome(what); };
    std::vector<std::uint8_t> response(KAVO_READCAP_SIZE, 0), sense(32, 0);
    for (const std::uint16_t lun : {0, 1, 300}) {
        rig.backend->scsiInquiry(rig.adapter, rig.adapter, wwnOf(kArray), kavo::fcpLunFromNumber(lun), response, sense);
        rig.readCapacity(kArray, lun, response, sense);
    }
    rig.backend->scsiReportLuns(rig.adapter, rig.adapter, wwnOf(kArray), response, sense);
    // Three LUNs with two commands each and one REPORT LUNS make 7, so no failure is retried and
    // an earlier refusal does not stop later commands from being sent.
    QCOMPARE(rig.scsi->sent.size(), std::size_t{7});
    QCOMPARE(rig.notices->size(), said ? 1 : 0);
    if (said) {
        // The notice names the node of the first command refused, LUN 0's, and this is its wording
        // when no group is named.
        QCOMPARE(rig.notices->first(), QByteArray("kavoapi: targets show without vendor, product and capacity: opening /dev/sg2 "
                                                  "needs root or the group that owns it"));
    }
}

void TestLinuxScsi::theRightsNeededNameTheNodesGroup()
{
    // Stands in for /dev, so the node is a real file whose group the library can look up.
    QTemporaryDir dev;
    QVERIFY(dev.isValid());
    QFile node(dev.filePath(QStringLiteral("sg2")));
    QVERIFY(node.open(QIODevice::WriteOnly));
    node.close();
    struct stat status{};
    // The group is read from the file itself, because a new file may take its directory's group
    // and not that of the process.
    QCOMPARE(::stat(QFile::encodeName(node.fileName()).constData(), &status), 0);
    // Null when the system has no entry for the group id; the check below stops the test before
    // the name is read.
    const struct group* owner = ::getgrgid(status.st_gid);
    QVERIFY(owner);
    Rig rig(dev.path());
    rig.scsi->answer = [](auto, auto, auto) { return outcome(ScsiResult::Outcome::AccessDenied); };
    std::vector<std::uint8_t> response(64, 0), sense(32, 0);
    QCOMPARE(rig.backend->scsiInquiry(rig.adapter, rig.adapter, wwnOf(kArray), kavo::fcpLunFromNumber(0), response, sense),
             KAVO_ERR_AUTHENTICATION);
    QCOMPARE(rig.notices->size(), 1);
    const QByteArray expected = "opening " + QFile::encodeName(node.fileName()) + " needs root or group "
                                + QByteArray(owner->gr_name) + ", which owns it";
    // Compares only the end, where the node and its group stand.
    QVERIFY2(rig.notices->first().endsWith(expected), rig.notices->first().constData());
}

void TestLinuxScsi::lunsFoundWithoutTheTargetDirectoryUnderThePort()
{
    // The LUNs are read from rport-H:C-N/targetH:C:T; where a layout lacks it, from the host's list.
    Rig rig;
    // QFile::remove does not delete directories, so this takes away the link through which the
    // port's target directory is reached and leaves the devices themselves in the tree.
    QVERIFY(QFile::remove(rig.tree.root() + QStringLiteral("/class/fc_remote_ports/rport-3:0-0/device")));
    rig.scsi->answer = [](auto, auto, auto) { return outcome(ScsiResult::Outcome::AccessDenied); };
    std::vector<std::uint8_t> response(64, 0xEE), sense(32, 0);
    QCOMPARE(rig.backend->scsiReportLuns(rig.adapter, rig.adapter, wwnOf(kArray), response, sense), KAVO_OK);
    const std::uint16_t expected[] = {0, 1, 300};
    std::vector<std::uint8_t> library = kavo::reportLunsData(expected);
    library.resize(response.size(), 0xEE);
    QCOMPARE(response, library);
}

// The sense bytes reach the caller only with a check condition, the one outcome for which the
// device supplies them.
void TestLinuxScsi::failures_data()
{
    QTest::addColumn<ScsiResult::Outcome>("what");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("senseCopied");
    QTest::newRow("not root") << ScsiResult::Outcome::AccessDenied << int(KAVO_ERR_AUTHENTICATION) << false;
    QTest::newRow("check condition") << ScsiResult::Outcome::CheckCondition << int(KAVO_ERR_ARGUMENT) << true;
    QTest::newRow("timeout") << ScsiResult::Outcome::Timeout << int(KAVO_ERR_IO_TIMEOUT) << false;
    QTest::newRow("node gone") << ScsiResult::Outcome::NoDevice << int(KAVO_ERR_LINK_UNAVAILABLE) << false;
    QTest::newRow("busy") << ScsiResult::Outcome::OtherStatus << int(KAVO_ERR_LINK_UNAVAILABLE) << false;
    QTest::newRow("host error") << ScsiResult::Outcome::TransportError << int(KAVO_ERR_LINK_UNAVAILABLE) << false;
}

void TestLinuxScsi::failures()
{
    QFETCH(ScsiResult::Outcome, what);
    QFETCH(int, status);
    QFETCH(bool, senseCopied);
    Rig rig;
    // Fixed-format sense: key 2 is not ready, and 04/01 says the unit is becoming ready. The
    // length byte of 10 counts what follows the first 8 bytes, 18 in all.
    const std::uint8_t notReady[] = {0x70, 0, 0x02, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x04, 0x01, 0, 0, 0, 0};
    // Writes sense bytes whatever the outcome, so the rows that expect none prove that the library
    // holds them back.
    rig.scsi->answer = [&](auto, auto, std::span<std::uint8_t> sense) {
        std::memcpy(sense.data(), notReady, sizeof notReady);
        return ScsiResult{what, 0, sizeof notReady};
    };
    // Room for 8 of the 18 sense bytes: the copy must be cut to the caller's size.
    std::vector<std::uint8_t> response(KAVO_READCAP_SIZE, 0xEE), sense(8, 0xEE);
    QCOMPARE(int(rig.readCapacity(kArray, 0, response, sense)), status);
    // A failed command must leave the response as the caller had it.
    QCOMPARE(response, std::vector<std::uint8_t>(KAVO_READCAP_SIZE, 0xEE));
    QCOMPARE(sense, senseCopied ? std::vector<std::uint8_t>(notReady, notReady + 8) : std::vector<std::uint8_t>(8, 0xEE));
}

// The rows hold functions that make the path, not paths, because the temporary directory exists
// only once the test itself runs.
void TestLinuxScsi::systemTransportOpensOnlyDevices_data()
{
    QTest::addColumn<hostile::PathMaker>("make");
    QTest::newRow("FIFO") << hostile::inDir(hostile::fifo);
    QTest::newRow("regular file") << hostile::PathMaker([](const QTemporaryDir& dir) { return hostile::sparseFile(dir, 4096); });
    QTest::newRow("directory") << hostile::PathMaker([](const QTemporaryDir& dir) { return dir.path(); });
}

// What stands in an sg node's place and is no device is refused unopened and at once, so a FIFO
// cannot hold a pass.
void TestLinuxScsi::systemTransportOpensOnlyDevices()
{
    QFETCH(hostile::PathMaker, make);
    QTemporaryDir dir;
    const QString path = make(dir);
    QVERIFY(!path.isEmpty());
    // Opening a FIFO can block until its other end is opened, so the call gets a time limit and a
    // hang becomes a failed check. The path is captured by value, giving the call its own copy.
    const auto result = hostile::callWithin<ScsiResult>(std::chrono::seconds(10), [path] {
        SgIoTransport transport(1000);
        const std::uint8_t inquiry[6] = {0x12, 0, 0, 0, 36, 0};
        std::vector<std::uint8_t> data(36), sense(32);
        return transport.execute(DeviceNode{path, DeviceNode::Kind::Sg}, inquiry, data, sense);
    }, path);
    // Has to come before the outcome is read, as there is no result to read when the call did not
    // return in time.
    QVERIFY2(result, "the transport waits on what stands in the node's place");
    QCOMPARE(result->outcome, ScsiResult::Outcome::TransportError);
}

// A port that is unknown or no target answers with the WWN error; a proper target lacking the LUN
// answers with the argument error.
void TestLinuxScsi::routing_data()
{
    QTest::addColumn<quint64>("target");
    QTest::addColumn<int>("lun");
    QTest::addColumn<int>("status");
    QTest::newRow("a LUN the system has no device for") << quint64(kArray) << 7 << int(KAVO_ERR_ARGUMENT);
    QTest::newRow("not a target") << quint64(kInitiator) << 0 << int(KAVO_ERR_ILLEGAL_WWN);
    QTest::newRow("unknown port") << quint64(0x5006) << 0 << int(KAVO_ERR_ILLEGAL_WWN);
    QTest::newRow("a target without devices") << quint64(kNoLuns) << 0 << int(KAVO_ERR_ARGUMENT);
}

void TestLinuxScsi::routing()
{
    QFETCH(quint64, target);
    QFETCH(int, lun);
    QFETCH(int, status);
    Rig rig;
    // The transport would accept anything, so the error can come only from the backend's own
    // routing.
    rig.scsi->answer = [](auto, auto, auto) { return outcome(ScsiResult::Outcome::Good); };
    std::vector<std::uint8_t> response(KAVO_READCAP_SIZE, 0), sense(32, 0);
    QCOMPARE(int(rig.readCapacity(target, static_cast<std::uint16_t>(lun), response, sense)), status);
    // A wrong address must be refused before any command leaves, not sent to some other device.
    QVERIFY(rig.scsi->sent.empty());
    // REPORT LUNS needs a logical unit of the target to go through.
    if (target == kNoLuns)
        QCOMPARE(rig.backend->scsiReportLuns(rig.adapter, rig.adapter, wwnOf(target), response, sense),
                 KAVO_ERR_LINK_UNAVAILABLE);
}

// The backend remembers which port entry carries which WWN; between two commands the ports come,
// go and change, and the second command must reach what the WWNs name then.
enum class PortChange {
    TargetGone,         // its rport entry removed
    EntryTakenOver,     // its entry now carries another port's name
    TargetMoved,        // it came back under another entry, the old entry another port's
    NoLongerTarget,     // its roles changed
    TargetIdChanged,    // the midlayer gave it another target (and LUN 0 another sg node)
    AdapterGone,        // the local port's fc_host removed
    AdapterMoved,       // the adapter's WWN now another fc_host's, with the target behind it
};
Q_DECLARE_METATYPE(PortChange)

namespace {

// Rewrites the tree behind the backend's back. A QVERIFY that fails here returns from this
// function only: the failure is recorded, but the calling test runs on.
void change(Rig& rig, PortChange what)
{
    const QString entry = QStringLiteral("class/fc_remote_ports/rport-3:0-0");
    switch (what) {
    case PortChange::TargetGone:
        QVERIFY(QFile::remove(rig.tree.root() + QLatin1Char('/') + entry));
        break;
    case PortChange::EntryTakenOver:
        // Only the name changes; the entry keeps its number, role and LUNs, so a route remembered
        // by entry alone would reach the wrong port.
        rig.tree.putFile(entry + QStringLiteral("/port_name"), hex(0x500601603ee0c3d4) + QLatin1Char('\n'));
        break;
    case PortChange::TargetMoved: {
        rig.tree.putFile(entry + QStringLiteral("/port_name"), hex(0x500601603ee0c3d4) + QLatin1Char('\n'));
        // The array returns as entry 5 with sg9, while entry 0 still exists under another name.
        const RemotePortRef moved = rig.tree.addRemotePort(3, 5, hex(kArray), QStringLiteral("FCP Target"));
        rig.tree.addLun(moved, 0, QStringLiteral("sdq"), QStringLiteral("sg9"));
        break;
    }
    case PortChange::NoLongerTarget:
        rig.tree.putFile(entry + QStringLiteral("/roles"), QStringLiteral("FCP Initiator\n"));
        break;
    case PortChange::TargetIdChanged: {
        // Another port takes the next target id; then the array's entry is given that id's LUNs.
        const RemotePortRef other = rig.tree.addRemotePort(3, 6, hex(0x500601603ee0c3d4), QStringLiteral("FCP Target"));
        rig.tree.addLun(other, 0, QStringLiteral("sdr"), QStringLiteral("sg8"));
        // Nothing here removes the earlier target directory, so this id is what tells the backend
        // which of the two to read.
        rig.tree.putFile(entry + QStringLiteral("/scsi_target_id"), QString::number(other.targetId) + QLatin1Char('\n'));
        const QString target = QStringLiteral("target3:0:%1").arg(other.targetId);
        rig.tree.putDirectory(entry + QStringLiteral("/device/") + target);
        // sg11 differs from the sg8 of the port that first took this id, so the path shows which
        // directory the node was read from.
        rig.tree.putDirectory(entry + QStringLiteral("/device/") + target + QStringLiteral("/3:0:%1:0/scsi_generic/sg11").arg(other.targetId));
        break;
    }
    case PortChange::AdapterGone:
        // The remote port entries stay in place: the target could still be found, and the command
        // must fail for the adapter's sake.
        QVERIFY(QFile::remove(rig.tree.root() + QStringLiteral("/class/fc_host/host3")));
        break;
    case PortChange::AdapterMoved: {
        // Host 3 takes another name first, so that only host 4 carries the adapter's WWN.
        rig.tree.putFile(QStringLiteral("class/fc_host/host3/port_name"), hex(0x21000024ff3d0000) + QLatin1Char('\n'));
        HostSpec host;
        host.host = 4;
        host.pciFunction = QStringLiteral("0000:06:00.0");
        host.fcHost = onlineFabricPort(hex(kAdapter), hex(0x20000024ff3dd4e2), hex(0x100000051e0a1b2c),
                                       QStringLiteral("0x010300"));
        rig.tree.addHost(host);
        // The array is now seen behind both hosts. Only sg12 is right, since sg2 belongs to host
        // 3, which is no longer the adapter asked for.
        const RemotePortRef array = rig.tree.addRemotePort(4, 0, hex(kArray), QStringLiteral("FCP Target"));
        rig.tree.addLun(array, 0, QStringLiteral("sds"), QStringLiteral("sg12"));
        break;
    }
    }
}

}  // namespace

void TestLinuxScsi::routesFollowPortsThatChange_data()
{
    QTest::addColumn<PortChange>("what");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("path");  // where the second INQUIRY went; none when it went nowhere
    QTest::newRow("target gone") << PortChange::TargetGone << int(KAVO_ERR_ILLEGAL_WWN) << QString();
    QTest::newRow("its entry another port's") << PortChange::EntryTakenOver << int(KAVO_ERR_ILLEGAL_WWN) << QString();
    QTest::newRow("back under another entry") << PortChange::TargetMoved << int(KAVO_OK) << "/dev/sg9";
    QTest::newRow("no longer a target") << PortChange::NoLongerTarget << int(KAVO_ERR_ILLEGAL_WWN) << QString();
    QTest::newRow("another target id") << PortChange::TargetIdChanged << int(KAVO_OK) << "/dev/sg11";
    QTest::newRow("adapter gone") << PortChange::AdapterGone << int(KAVO_ERR_ILLEGAL_WWN) << QString();
    QTest::newRow("adapter on another host") << PortChange::AdapterMoved << int(KAVO_OK) << "/dev/sg12";
}

void TestLinuxScsi::routesFollowPortsThatChange()
{
    QFETCH(PortChange, what);
    QFETCH(int, status);
    QFETCH(QString, path);
    Rig rig;
    rig.scsi->answer = [](auto, auto data, auto) { return good(data, std::vector<std::uint8_t>(36, 0)); };
    std::vector<std::uint8_t> response(KAVO_INQUIRY_SIZE, 0), sense(32, 0);
    // The same call before and after the change, so that only the tree differs between the two
    // answers.
    auto inquiry = [&] {
        return int(rig.backend->scsiInquiry(rig.adapter, rig.adapter, wwnOf(kArray), kavo::fcpLunFromNumber(0),
                                            response, sense));
    };
    // Makes the backend learn the route. Without this first command there would be nothing
    // remembered that could go stale.
    QCOMPARE(inquiry(), int(KAVO_OK));
    change(rig, what);
    QCOMPARE(inquiry(), status);
    // Where the second INQUIRY has to fail, the count stays at 1: it must not be sent along the
    // old route first.
    QCOMPARE(rig.scsi->sent.size(), std::size_t(path.isEmpty() ? 1 : 2));
    QCOMPARE(rig.scsi->sent.front().node.path, QStringLiteral("/dev/sg2"));
    if (!path.isEmpty())
        QCOMPARE(rig.scsi->sent.back().node.path, path);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestLinuxScsi)
#include "tst_linux_scsi.moc"
