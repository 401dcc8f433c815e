// The Linux backend through the Backend interface, on synthetic sysfs trees of the common driver
// families, a tree with missing and unreadable attributes, and a large generated one.
#include "common/scsilayout.h"
#include "linux/linuxbackend.h"
#include "hostilefiles.h"
#include "tst_linux_sysfstree.h"

#include <QDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

using namespace kavo::linux_fc;
using namespace linuxtest;

namespace {

// Port and node names differ within each pair, so a check on one cannot pass with the other. The
// first hex digit of each is 1 or 2, which keeps hex() at its full sixteen digits although it does
// not pad.
constexpr std::uint64_t kQlaPort = 0x21000024ff3dd4e2, kQlaNode = 0x20000024ff3dd4e2;
constexpr std::uint64_t kLpfcPort = 0x10000090fa1b2c3d, kLpfcNode = 0x20000090fa1b2c3d;
constexpr std::uint64_t kBfaPort = 0x200000051e4c5a6b, kBfaNode = 0x100000051e4c5a6b;
constexpr std::uint64_t kFnicPort = 0x20000025b5aa0001, kFnicNode = 0x10000025b5aa0001;
// The four driver builders below report this one fabric, so enumeration() can expect it for host5
// and host10 alike, and zeros for the directly attached host4.
constexpr std::uint64_t kFabric = 0x100000051e0a1b2c;
// The array's port and node names differ in one digit only (3 against b), so a mapping entry that
// mixes up the two fails the comparison.
constexpr std::uint64_t kArray = 0x500601603ee0a1b2, kArrayNode = 0x50060160bee0a1b2;
// This name appears in the trees only as a remote initiator, never as a local port. Addressing it
// must therefore fail although sysfs lists it.
constexpr std::uint64_t kRemoteHost = 0x21000024ff001122;

QString hex(std::uint64_t value)
{
    // Nothing is padded: the value 0x0123 would give "0x123". Names that need leading zeros are
    // therefore written as literal strings in the tests, such as "0x0000ef".
    return QStringLiteral("0x%1").arg(value, 0, 16);
}

QString line(const char* text)
{
    // Gives the text the closing newline that sysfs attributes have. The expected values carry no
    // such newline, so the backend has to strip it.
    return QString::fromUtf8(text) + QLatin1Char('\n');
}

// Norvik qla2xxx: identity in the driver's scsi_host attributes, a link reset offered.
void addQlaHost(SysfsTree& tree, int host = 3)
{
    // The PCI function and its ids stay at HostSpec's defaults. The expected values for this host
    // rely on them: address 0000:05:00.0, device 0x2532 and, where no model is known, the text
    // "PCI 1077:2532".
    HostSpec hostSpec;
    hostSpec.host = host;
    hostSpec.fcHost = onlineFabricPort(hex(kQlaPort), hex(kQlaNode), hex(kFabric), QStringLiteral("0x010200"));
    hostSpec.fcHost.insert(QStringLiteral("speed"), line("8 Gbit"));
    hostSpec.fcHost.insert(QStringLiteral("supported_speeds"), line("2 Gbit, 4 Gbit, 8 Gbit"));
    hostSpec.fcHost.insert(QStringLiteral("symbolic_name"), line("NV-2562 FW:v8.07.00 DVR:v10.02.00.106-k"));
    // The file exists but is empty. Its presence is what the link reset needs: reset() finds "1"
    // in it afterwards, while the bfa host, which has no such file, answers
    // KAVO_ERR_NOT_SUPPORTED.
    hostSpec.fcHost.insert(QStringLiteral("issue_lip"), QString());
    hostSpec.statistics = statistics(0x100);
    // These file names are the driver's own. The model is in model_name here, in modelname for
    // lpfc and in model for bfa, and the backend has to bring all three to KAVO_HBA_MODEL.
    hostSpec.scsiHost = {{QStringLiteral("proc_name"), line("qla2xxx")},
                     {QStringLiteral("model_name"), line("NV-2562")},
                     {QStringLiteral("model_desc"), line("PCI-Express Dual Channel 8Gb Fibre Channel HBA")},
                     {QStringLiteral("serial_num"), line("RFD1234K56789")},
                     {QStringLiteral("fw_version"), line("8.07.00 (d0d5)")},
                     {QStringLiteral("driver_version"), line("10.02.00.106-k")},
                     {QStringLiteral("optrom_bios_version"), line("3.28")},
                     {QStringLiteral("isp_name"), line("ISP2532")}};
    tree.addHost(hostSpec);
}

// Kavo lpfc: its own attribute names, the driver version from the module, some counters the
// firmware does not keep.
void addLpfcHost(SysfsTree& tree)
{
    HostSpec hostSpec;
    hostSpec.host = 5;
    // Function 1 rather than 0, so that the expected address 0000:07:00.1 also shows that the
    // function digit is kept.
    hostSpec.pciFunction = QStringLiteral("0000:07:00.1");
    hostSpec.pciVendor = QStringLiteral("0x10df");
    hostSpec.pciDevice = QStringLiteral("0xf100");
    hostSpec.fcHost = onlineFabricPort(hex(kLpfcPort), hex(kLpfcNode), hex(kFabric), QStringLiteral("0x010300"));
    hostSpec.fcHost.insert(QStringLiteral("speed"), line("16 Gbit"));
    hostSpec.fcHost.insert(QStringLiteral("supported_speeds"), line("4 Gbit, 8 Gbit, 16 Gbit"));
    hostSpec.fcHost.insert(QStringLiteral("supported_classes"), line("Class 2, Class 3"));
    hostSpec.fcHost.insert(QStringLiteral("symbolic_name"), line("Kavo KV-16002B-M6 FV11.4.204.25 DV12.0.0.5"));
    hostSpec.fcHost.insert(QStringLiteral("issue_lip"), QString());
    hostSpec.statistics = statistics(0x200);
    // Replaces the number that statistics() gave this file. All ones means that the counter is not
    // kept, and statisticsCounters() expects the same all ones under tag 0x40F.
    hostSpec.statistics.insert(QStringLiteral("dumped_frames"), line("0xffffffffffffffff"));
    hostSpec.scsiHost = {{QStringLiteral("proc_name"), line("lpfc")},
                     {QStringLiteral("modelname"), line("KV-16002B-M6")},
                     {QStringLiteral("modeldesc"), line("Kavo KV-16002B-M6 16Gb 2-port PCIe Fibre Channel Adapter")},
                     {QStringLiteral("serialnum"), line("FC51234567")},
                     {QStringLiteral("fwrev"), line("11.4.204.25, sli-4:2:c")},
                     {QStringLiteral("hdw"), line("0000000c")},
                     {QStringLiteral("option_rom_version"), line("11.4.204.25")},
                     {QStringLiteral("lpfc_drvr_version"), line("Kavo FibreStream Fibre Channel SCSI driver 12.0.0.5")}};
    tree.addHost(hostSpec);
    tree.addModule(QStringLiteral("lpfc"), QStringLiteral("0:12.0.0.5"));
}

// Tarrow bfa: the HBA API's names as scsi_host attributes, no link reset.
void addBfaHost(SysfsTree& tree)
{
    HostSpec hostSpec;
    hostSpec.host = 7;
    hostSpec.pciFunction = QStringLiteral("0000:0a:00.0");
    hostSpec.pciVendor = QStringLiteral("0x1657");
    hostSpec.pciDevice = QStringLiteral("0x0013");
    hostSpec.fcHost = onlineFabricPort(hex(kBfaPort), hex(kBfaNode), hex(kFabric), QStringLiteral("0x020400"));
    // Replaces the port type that onlineFabricPort() set. The loop type must come out as 6, where
    // the qla host's unchanged type comes out as 5.
    hostSpec.fcHost.insert(QStringLiteral("port_type"), line("NLPort (fabric via loop)"));
    hostSpec.fcHost.insert(QStringLiteral("speed"), line("4 Gbit"));
    hostSpec.fcHost.insert(QStringLiteral("supported_speeds"), line("1 Gbit, 2 Gbit, 4 Gbit, 8 Gbit"));
    hostSpec.statistics = statistics(0x300);
    // symbolic_name stands here in scsi_host, not in fc_host. It therefore fills the HBA list's
    // node symbolic name, while the port list has no symbolic name for this host. Of the driver
    // families, only this one gives number_of_ports; the qla row expects "not available" for it.
    hostSpec.scsiHost = {{QStringLiteral("proc_name"), line("bfa")},
                     {QStringLiteral("serial_number"), line("ALX1234D5E6")},
                     {QStringLiteral("model"), line("Tarrow-825")},
                     {QStringLiteral("model_description"), line("Tarrow-825 8Gbps PCIe dual port FC HBA")},
                     {QStringLiteral("symbolic_name"), line("Tarrow-825 | 3.2.25.0 | myhost | Linux")},
                     {QStringLiteral("hardware_version"), line("Rev-C")},
                     {QStringLiteral("driver_version"), line("3.2.25.0")},
                     {QStringLiteral("option_rom_version"), line("3.2.25.0")},
                     {QStringLiteral("firmware_version"), line("3.2.25.0")},
                     {QStringLiteral("number_of_ports"), line("2")},
                     {QStringLiteral("driver_name"), line("bfa")}};
    tree.addHost(hostSpec);
}

// Halden fnic (libfc): identity in the transport's FDMI attributes, an FCoE link.
void addFnicHost(SysfsTree& tree)
{
    HostSpec hostSpec;
    hostSpec.host = 9;
    hostSpec.pciFunction = QStringLiteral("0000:0c:00.0");
    hostSpec.pciVendor = QStringLiteral("0x1137");
    hostSpec.pciDevice = QStringLiteral("0x0045");
    hostSpec.fcHost = onlineFabricPort(hex(kFnicPort), hex(kFnicNode), hex(kFabric), QStringLiteral("0x2b0011"));
    hostSpec.fcHost.insert(QStringLiteral("speed"), line("10 Gbit"));
    hostSpec.fcHost.insert(QStringLiteral("supported_speeds"), line("10 Gbit"));
    // Differs from the 2048 that the qla row expects, and has the unit behind the number: the
    // backend must parse "2112 bytes" to 2112.
    hostSpec.fcHost.insert(QStringLiteral("maxframe_size"), line("2112 bytes"));
    hostSpec.fcHost.insert(QStringLiteral("manufacturer"), line("Halden Systems, Inc."));
    hostSpec.fcHost.insert(QStringLiteral("serial_number"), line("FCH1234ABCD"));
    hostSpec.fcHost.insert(QStringLiteral("model"), line("UCSC-PCIE-CSC-02"));
    hostSpec.fcHost.insert(QStringLiteral("model_description"), line("Halden HX-1225 Dual Port 10Gb CNA"));
    hostSpec.fcHost.insert(QStringLiteral("hardware_version"), line("A0"));
    hostSpec.fcHost.insert(QStringLiteral("driver_version"), line("1.6.0.47"));
    hostSpec.fcHost.insert(QStringLiteral("firmware_version"), line("4.1(3a)"));
    // A value of nothing but a newline counts as no value: the entry is left out of the list
    // rather than given as an empty text.
    hostSpec.fcHost.insert(QStringLiteral("optionrom_version"), QStringLiteral("\n"));  // set but empty
    hostSpec.fcHost.insert(QStringLiteral("issue_lip"), QString());
    hostSpec.statistics = statistics(0x400);
    hostSpec.scsiHost = {{QStringLiteral("proc_name"), line("fnic")}, {QStringLiteral("drv_version"), line("1.6.0.47")}};
    tree.addHost(hostSpec);
}

using TreeBuilder = std::function<void(SysfsTree&)>;

// Fill the tree before calling this, as the tests here do. Without an io the configuration's sysfs
// stays null; tests that need failing reads or writes pass a FailingSysfs. The shared pointer
// returned lets hostileAttributeFiles() hand the backend to a call that may outlast the test
// function.
std::shared_ptr<LinuxBackend> backendOn(const SysfsTree& tree, std::shared_ptr<const SysfsIo> io = nullptr)
{
    LinuxBackendConfig config;
    config.sysfsRoot = tree.root();
    config.deviceDir = tree.deviceDir();
    // A fixed name makes the expected host name independent of the machine that runs the tests.
    config.hostName = QStringLiteral("dbhost01");
    config.sysfs = std::move(io);
    return std::make_shared<LinuxBackend>(std::move(config));
}

// Chooses the backend call in readList(). The data tables carry it as an int, and driverFamilies()
// casts it back.
enum class ListKind { Hba, Port, Statistics };

// Passes the same WWN as adapter and as port, which is how a local port is addressed here. A
// failed call gives an empty vector, so a caller that must tell a failure from an empty list has
// to ask for the status.
std::vector<std::uint8_t> readList(kavo::Backend& backend, ListKind kind, const WWN& wwn, KAVO_STATUS* status = nullptr)
{
    // Roomy on purpose, so that the size of the buffer plays no part in these reads.
    // longDriverTexts() makes its own calls with the smaller buffers a program passes.
    std::vector<std::uint8_t> buffer(4096, 0);
    auto size = static_cast<std::uint32_t>(buffer.size());
    KAVO_STATUS result = KAVO_OK;
    switch (kind) {
    case ListKind::Hba:
        result = backend.hbaAttributes(wwn, wwn, buffer.data(), size);
        break;
    case ListKind::Port:
        result = backend.portAttributes(wwn, wwn, buffer.data(), size);
        break;
    case ListKind::Statistics:
        result = backend.portStatistics(wwn, wwn, buffer.data(), size);
        break;
    }
    if (status != nullptr)
        *status = result;
    // size goes in as the room and comes back as the bytes used, so the buffer is cut to the list
    // itself. After a failure nothing of the buffer is kept, since its contents mean nothing then.
    buffer.resize(result == KAVO_OK ? size : 0);
    return buffer;
}

// Both a failed call and bytes that do not decode end as an empty vector, and the status of a
// failed call is logged. Tests that expect an entry to be absent must first check that the list is
// not empty, as driverFamilies() does.
std::vector<ListEntry> entriesOf(kavo::Backend& backend, ListKind kind, const WWN& wwn)
{
    KAVO_STATUS status = KAVO_OK;
    const auto bytes = readList(backend, kind, wwn, &status);
    if (status != KAVO_OK)
        qWarning("list read answered %d", status);
    return decodeList(bytes).value_or(std::vector<ListEntry>{});
}

// The eight bytes as they stand in a WWN structure, to be compared with list values and with the
// WWN fields of the records.
QByteArray wwnBytes(std::uint64_t value)
{
    const WWN wwn = wwnOf(value);
    return QByteArray(reinterpret_cast<const char*>(wwn.wwn), 8);
}

// Builds the value byte by byte, lowest first, so the result does not depend on the machine's byte
// order. u32(0x2532) gives the bytes 32 25 00 00.
QByteArray u32(std::uint32_t value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(value >> (8 * i));
    return bytes;
}

// An FC ID takes eight bytes in the list: the number in the first four, lowest byte first, then
// four zeros. fcId(0x010200) gives 00 02 01 00 00 00 00 00.
QByteArray fcId(std::uint32_t value)
{
    return u32(value) + QByteArray(4, '\0');
}

// The map holds one bit per FC-4 type in eight big-endian words. Type 8, FCP, is bit 8 of word 0
// and so lies in byte 2. Type 0x20, CT, is bit 0 of word 1 and so lies in byte 7.
QByteArray fc4Map(bool withCt)
{
    QByteArray map(32, '\0');
    map[2] = 0x01;
    if (withCt)
        map[7] = 0x01;
    return map;
}

// A SysfsIo whose reads and writes of chosen files fail as the kernel's do.
class FailingSysfs : public SysfsIo
{
public:
    // Only the last component is compared, so an entry applies in every directory and for every
    // host: "tx_frames" also matches class/fc_host/host6/statistics/tx_frames. The tests fill it
    // before they hand the object to the backend, which holds it as const.
    QStringList unreadable;  // file names (the last path component)
    // An errno value, returned by write() as it is. 0 lets the write through to the real file of
    // the tree.
    int writeError = 0;

    // Answers for a listed file without touching the disk. It simulates an I/O error that file
    // permissions could not produce, because root may read a file whatever its mode.
    SysfsText read(const QString& path) const override
    {
        // section() with index -1 gives what follows the last slash: "a/b/serial_num" gives
        // "serial_num".
        if (unreadable.contains(path.section(QLatin1Char('/'), -1)))
            return {SysfsText::State::Unreadable, {}};
        return SysfsIo::read(path);
    }
    // With an error set, nothing is written and the tree stays as it was, whatever the path.
    int write(const QString& path, const QByteArray& text) const override
    {
        return writeError != 0 ? writeError : SysfsIo::write(path, text);
    }
};

}  // namespace

// Makes the builder usable as a column type for addColumn() and QFETCH. The macro specialises a
// template of Qt, so it has to stand outside the unnamed namespace and before the first use of the
// type in a table.
Q_DECLARE_METATYPE(TreeBuilder)

class TestLinuxBackend : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in the order of declaration. A slot named x_data is not a
    // test itself: it fills the table, and x then runs once for each row. A new test must be
    // declared here or it does not run.
    void driverFamilies_data();
    void driverFamilies();
    void statisticsCounters();
    void enumeration();
    void typeCodes();
    void discoveredAdapters();
    void addressing_data();
    void addressing();
    void missingAndUnreadable();
    void hostileAttributeFiles_data();
    void hostileAttributeFiles();
    void longDriverTexts_data();
    void longDriverTexts();
    void numbersSysfsDoesNotHave();
    void fabricNameThatIsNoWwn_data();
    void fabricNameThatIsNoWwn();
    void driverNames_data();
    void driverNames();
    void modelFallbacks_data();
    void modelFallbacks();
    void noLocalPortsSaysWhy_data();
    void noLocalPortsSaysWhy();
    void targetsWithoutLuns();
    void targetMapping();
    void mappingRoom();
    void reset_data();
    void reset();
    void firmwareNotSupported();
    void largeTree();
};

// Each row checks one tag in one list of one driver family. An empty value states that the tag
// must be absent, which is not the same as KAVO_VALUE_NOT_AVAILABLE: that is a real entry with a
// number in it.
void TestLinuxBackend::driverFamilies_data()
{
    QTest::addColumn<TreeBuilder>("build");
    QTest::addColumn<quint64>("port");
    QTest::addColumn<int>("list");
    QTest::addColumn<int>("tag");
    QTest::addColumn<QByteArray>("value");  // empty: the entry is left out

    // Keeps the real types while the rows are written, so the compiler catches two fields in the
    // wrong order. The loop at the end converts them to the column types.
    struct Row
    {
        const char* name;
        TreeBuilder build;
        std::uint64_t port;
        ListKind list;
        std::uint16_t tag;
        QByteArray value;
    };
    // A lambda is needed because addQlaHost() has a second parameter. Its default value is lost
    // when the function is taken as a pointer, so it would not convert to a TreeBuilder as the
    // other three do.
    const TreeBuilder qla = [](SysfsTree& t) { addQlaHost(t); };
    const TreeBuilder lpfc = addLpfcHost;
    const TreeBuilder bfa = addBfaHost;
    const TreeBuilder fnic = addFnicHost;
    const ListKind hba = ListKind::Hba, port = ListKind::Port;
    // Speeds are bits, and they do not rise in the order of the speeds: 2 Gbit is 0x2, 10 Gbit
    // 0x4, 4 Gbit 0x8, 8 Gbit 0x10 and 16 Gbit 0x20. So "2 Gbit, 4 Gbit, 8 Gbit" becomes 0x1A.
    // Classes are bits too: "Class 2, Class 3" becomes 6.
    const Row rows[] = {
        {"qla host name", qla, kQlaPort, hba, KAVO_HBA_HOST_NAME, text("dbhost01")},
        {"qla manufacturer", qla, kQlaPort, hba, KAVO_HBA_ATTR_202, {}},
        {"qla serial", qla, kQlaPort, hba, KAVO_HBA_SERIAL_NUMBER, text("RFD1234K56789")},
        {"qla model", qla, kQlaPort, hba, KAVO_HBA_MODEL, text("NV-2562")},
        {"qla description", qla, kQlaPort, hba, KAVO_HBA_DESCRIPTION, text("PCI-Express Dual Channel 8Gb Fibre Channel HBA")},
        {"qla node WWN", qla, kQlaPort, hba, KAVO_HBA_NODE_WWN, wwnBytes(kQlaNode)},
        {"qla node symbolic name", qla, kQlaPort, hba, KAVO_HBA_NODE_SYMBOLIC_NAME, text("NV-2562 FW:v8.07.00 DVR:v10.02.00.106-k")},
        {"qla hardware version", qla, kQlaPort, hba, KAVO_HBA_HARDWARE_VERSION, {}},
        {"qla option ROM", qla, kQlaPort, hba, KAVO_HBA_OPTION_ROM_VERSION, text("3.28")},
        {"qla firmware", qla, kQlaPort, hba, KAVO_HBA_FIRMWARE_VERSION, text("8.07.00 (d0d5)")},
        {"qla ports: not available", qla, kQlaPort, hba, KAVO_HBA_NUMBER_OF_PORTS, u32(KAVO_VALUE_NOT_AVAILABLE)},
        {"qla driver", qla, kQlaPort, hba, KAVO_HBA_DRIVER_NAME, text("qla2xxx")},
        {"qla device id", qla, kQlaPort, hba, KAVO_HBA_DEVICE_ID, u32(0x2532)},
        {"qla boot BIOS", qla, kQlaPort, hba, KAVO_HBA_BOOT_BIOS, {}},
        {"qla driver version", qla, kQlaPort, hba, KAVO_HBA_DRIVER_VERSION, text("10.02.00.106-k")},
        {"qla port WWN", qla, kQlaPort, port, KAVO_PORT_PORT_WWN, wwnBytes(kQlaPort)},
        {"qla FC ID", qla, kQlaPort, port, KAVO_PORT_FC_ID, fcId(0x010200)},
        {"qla type", qla, kQlaPort, port, KAVO_PORT_TYPE, u32(5)},
        {"qla state", qla, kQlaPort, port, KAVO_PORT_STATE, u32(2)},
        {"qla classes", qla, kQlaPort, port, KAVO_PORT_SUPPORTED_COS, u32(4)},
        {"qla active FC-4s", qla, kQlaPort, port, KAVO_PORT_OTHER_FC4_TYPES, fc4Map(false)},
        {"qla supported FC-4s", qla, kQlaPort, port, KAVO_PORT_FC4_TYPES, fc4Map(true)},
        {"qla supported speeds", qla, kQlaPort, port, KAVO_PORT_SUPPORTED_SPEED, u32(0x2 | 0x8 | 0x10)},
        {"qla speed", qla, kQlaPort, port, KAVO_PORT_SPEED, u32(0x10)},
        {"qla frame size", qla, kQlaPort, port, KAVO_PORT_MAX_FRAME_SIZE, u32(2048)},
        {"qla OS device", qla, kQlaPort, port, KAVO_PORT_OS_DEVICE_NAME, text("host3")},
        {"qla fabric", qla, kQlaPort, port, KAVO_PORT_FABRIC_NAME, wwnBytes(kFabric)},
        {"qla discovered ports", qla, kQlaPort, port, KAVO_PORT_DISCOVERED_PORTS, u32(0)},
        {"qla PCI address", qla, kQlaPort, port, KAVO_PORT_PCI_ADDRESS, text("0000:05:00.0")},
        {"lpfc PCI address", lpfc, kLpfcPort, port, KAVO_PORT_PCI_ADDRESS, text("0000:07:00.1")},
        {"lpfc serial", lpfc, kLpfcPort, hba, KAVO_HBA_SERIAL_NUMBER, text("FC51234567")},
        {"lpfc model", lpfc, kLpfcPort, hba, KAVO_HBA_MODEL, text("KV-16002B-M6")},
        {"lpfc description", lpfc, kLpfcPort, hba, KAVO_HBA_DESCRIPTION, text("Kavo KV-16002B-M6 16Gb 2-port PCIe Fibre Channel Adapter")},
        {"lpfc hardware", lpfc, kLpfcPort, hba, KAVO_HBA_HARDWARE_VERSION, text("0000000c")},
        {"lpfc option ROM", lpfc, kLpfcPort, hba, KAVO_HBA_OPTION_ROM_VERSION, text("11.4.204.25")},
        {"lpfc firmware", lpfc, kLpfcPort, hba, KAVO_HBA_FIRMWARE_VERSION, text("11.4.204.25, sli-4:2:c")},
        {"lpfc driver version without epoch", lpfc, kLpfcPort, hba, KAVO_HBA_DRIVER_VERSION, text("12.0.0.5")},
        {"lpfc device id", lpfc, kLpfcPort, hba, KAVO_HBA_DEVICE_ID, u32(0xf100)},
        {"lpfc classes", lpfc, kLpfcPort, port, KAVO_PORT_SUPPORTED_COS, u32(6)},
        {"lpfc speed", lpfc, kLpfcPort, port, KAVO_PORT_SPEED, u32(0x20)},
        {"lpfc supported speeds", lpfc, kLpfcPort, port, KAVO_PORT_SUPPORTED_SPEED, u32(0x8 | 0x10 | 0x20)},
        {"bfa serial", bfa, kBfaPort, hba, KAVO_HBA_SERIAL_NUMBER, text("ALX1234D5E6")},
        {"bfa model", bfa, kBfaPort, hba, KAVO_HBA_MODEL, text("Tarrow-825")},
        {"bfa node symbolic name", bfa, kBfaPort, hba, KAVO_HBA_NODE_SYMBOLIC_NAME, text("Tarrow-825 | 3.2.25.0 | myhost | Linux")},
        {"bfa hardware", bfa, kBfaPort, hba, KAVO_HBA_HARDWARE_VERSION, text("Rev-C")},
        {"bfa ports", bfa, kBfaPort, hba, KAVO_HBA_NUMBER_OF_PORTS, u32(2)},
        {"bfa port symbolic name", bfa, kBfaPort, port, KAVO_PORT_SYMBOLIC_NAME, {}},
        {"bfa type", bfa, kBfaPort, port, KAVO_PORT_TYPE, u32(6)},
        {"bfa speed", bfa, kBfaPort, port, KAVO_PORT_SPEED, u32(0x8)},
        {"fnic manufacturer", fnic, kFnicPort, hba, KAVO_HBA_ATTR_202, text("Halden Systems, Inc.")},
        {"fnic model", fnic, kFnicPort, hba, KAVO_HBA_MODEL, text("UCSC-PCIE-CSC-02")},
        {"fnic hardware", fnic, kFnicPort, hba, KAVO_HBA_HARDWARE_VERSION, text("A0")},
        {"fnic empty option ROM", fnic, kFnicPort, hba, KAVO_HBA_OPTION_ROM_VERSION, {}},
        {"fnic firmware", fnic, kFnicPort, hba, KAVO_HBA_FIRMWARE_VERSION, text("4.1(3a)")},
        {"fnic driver", fnic, kFnicPort, hba, KAVO_HBA_DRIVER_NAME, text("fnic")},
        {"fnic driver version", fnic, kFnicPort, hba, KAVO_HBA_DRIVER_VERSION, text("1.6.0.47")},
        {"fnic speed", fnic, kFnicPort, port, KAVO_PORT_SPEED, u32(4)},
        {"fnic frame size", fnic, kFnicPort, port, KAVO_PORT_MAX_FRAME_SIZE, u32(2112)},
        {"fnic FC ID", fnic, kFnicPort, port, KAVO_PORT_FC_ID, fcId(0x2b0011)},
    };
    // The casts matter: QFETCH needs exactly the type that the column was declared with, so the
    // WWN goes in as quint64 and the enum and the tag go in as int.
    for (const Row& row : rows)
        QTest::newRow(row.name) << row.build << quint64(row.port) << int(row.list) << int(row.tag) << row.value;
}

void TestLinuxBackend::driverFamilies()
{
    QFETCH(TreeBuilder, build);
    QFETCH(quint64, port);
    QFETCH(int, list);
    QFETCH(int, tag);
    QFETCH(QByteArray, value);
    SysfsTree tree;
    build(tree);
    auto backend = backendOn(tree);
    const auto entries = entriesOf(*backend, static_cast<ListKind>(list), wwnOf(port));
    // Without this check, a row that expects an absent tag would also pass when the whole read
    // failed, since entriesOf() then returns nothing.
    QVERIFY(!entries.empty());
    const ListEntry* entry = findEntry(entries, static_cast<std::uint16_t>(tag));
    // An empty expected value means that the tag must not be in the list at all, so an entry with
    // an empty text would fail here.
    if (value.isEmpty()) {
        QVERIFY2(entry == nullptr, "an attribute the driver does not give is left out");
        return;
    }
    QVERIFY(entry != nullptr);
    QCOMPARE(entry->value, value);
}

// Uses the lpfc host because one of its counter files holds all ones. The test thus sees files
// with a value, a file marked as not kept, and counters that have no file.
void TestLinuxBackend::statisticsCounters()
{
    SysfsTree tree;
    addLpfcHost(tree);
    auto backend = backendOn(tree);
    const auto entries = entriesOf(*backend, ListKind::Statistics, wwnOf(kLpfcPort));
    // The list has its full length whatever the driver provides: a counter without a value stays
    // in as all ones instead of being left out.
    QCOMPARE(entries.size(), std::size_t{21});
    // statistics(0x200) numbers the files in its own order, from seconds_since_last_reset on.
    const std::pair<std::uint16_t, std::uint64_t> expected[] = {
        {0x401, 0x200}, {0x402, ~0ull}, {0x405, ~0ull}, {0x406, 0x201}, {0x407, 0x203}, {0x408, 0x202},
        {0x409, 0x204}, {0x40A, ~0ull}, {0x40C, 0x205}, {0x40F, ~0ull},  // dumped_frames: unsupported
        {0x410, 0x209}, {0x413, 0x20C}, {0x415, 0x20E},
    };
    // The files hold different numbers, so two swapped counters show. The order of the tags is not
    // that of the files: 0x407 takes 0x203 and 0x408 takes 0x202.
    for (const auto& [tag, value] : expected) {
        const ListEntry* entry = findEntry(entries, tag);
        QVERIFY(entry != nullptr);
        // Counters are 64 bits wide in the list even where the value is small. leValue() alone
        // would not show a shorter field.
        QCOMPARE(entry->value.size(), 8);
        QCOMPARE(leValue(entry->value), value);
    }
}

// Local adapters are numbered by their host number. host10, host5, host2 and host4 are added out
// of order, and the expected order is host4, host5, host10. Sorting the names as text would put
// host10 first.
void TestLinuxBackend::enumeration()
{
    SysfsTree tree;
    addQlaHost(tree, 10);
    addLpfcHost(tree);
    // A port whose name the driver has not set yet cannot be named in any call.
    HostSpec unnamed;
    // The lowest host number of the four. If this port were counted, it would take index 0 and
    // shift all the others.
    unnamed.host = 2;
    // All ones in port_name is the value for a name not set yet.
    unnamed.fcHost = onlineFabricPort(QStringLiteral("0xffffffffffffffff"), hex(0x2000000000000001), QStringLiteral("0x0"),
                                      QStringLiteral("0x000001"));
    tree.addHost(unnamed);
    // Direct attachment: the fabric name is zero.
    HostSpec direct;
    direct.host = 4;
    direct.pciFunction = QStringLiteral("0000:09:00.0");
    direct.fcHost = onlineFabricPort(hex(0x2100000000000004), hex(0x2000000000000004), QStringLiteral("0x0"),
                                     QStringLiteral("0x0000ef"));
    tree.addHost(direct);
    auto backend = backendOn(tree);

    // Four hosts are in the tree, but the one without a port name does not count.
    QCOMPARE(backend->numberOfLocalAdapters(), 3u);
    const std::uint64_t order[] = {0x2100000000000004, kLpfcPort, kQlaPort};  // host4, host5, host10
    for (std::uint32_t i = 0; i < 3; ++i) {
        // The query goes both ways: the caller sets nLocalIndex, and the call fills in hAdapter,
        // which the caller has to close again.
        AdapterQuery query{};
        query.nLocalIndex = i;
        AdapterRecord record;
        // Fills the record with a pattern first, so that a field the backend does not write shows
        // up instead of passing as zero.
        std::memset(&record, 0xEE, sizeof record);
        QCOMPARE(backend->localAdapterInfo(query, record), KAVO_OK);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(record.adapterWwn.wwn), 8), wwnBytes(order[i]));
        QCOMPARE(QByteArray(record.szHostName), QByteArray("dbhost01"));
        // Lies far behind the eight characters of the name. A zero here rather than 0xEE shows
        // that the rest of the field was cleared and not just the terminator set.
        QCOMPARE(record.szHostName[47], '\0');
        QVERIFY(query.hAdapter != 0);
        QCOMPARE(backend->closeAdapter(query.hAdapter), KAVO_OK);
        // A handle is good for one close. The second close must be refused and not end in some
        // other adapter's handle.
        QCOMPARE(backend->closeAdapter(query.hAdapter), KAVO_ERR_ARGUMENT);
        const QByteArray fabric(reinterpret_cast<const char*>(record.fabricWwn.wwn), 8);
        // Index 0 is the directly attached host4. Its fabric name "0x0" has to be written as eight
        // zero bytes over the 0xEE pattern.
        QCOMPARE(fabric, i == 0 ? QByteArray(8, '\0') : wwnBytes(kFabric));
    }
    AdapterQuery query{};
    // Indexes start at 0, so the number of adapters is itself the first index out of range.
    query.nLocalIndex = 3;
    AdapterRecord record{};
    QCOMPARE(backend->localAdapterInfo(query, record), KAVO_ERR_ILLEGAL_INDEX);
}

// A type code stands for a model, not for a port: equal models share a code, and adapterType()
// turns the code back into the model's name. The indexes follow the hosts 3, 4 and 5.
void TestLinuxBackend::typeCodes()
{
    SysfsTree tree;
    addQlaHost(tree, 3);
    addQlaHost(tree, 4);  // the second port of the same card
    addLpfcHost(tree);
    auto backend = backendOn(tree);
    std::vector<std::uint32_t> codes;
    for (std::uint32_t i = 0; i < 3; ++i) {
        AdapterQuery query{};
        query.nLocalIndex = i;
        AdapterRecord record{};
        QCOMPARE(backend->localAdapterInfo(query, record), KAVO_OK);
        codes.push_back(record.typeCode);
    }
    QCOMPARE(codes[0], codes[1]);
    QVERIFY(codes[0] != codes[2]);
    char model[16];
    // With the array full of 'x', the comparison as a C string succeeds only if the backend writes
    // the terminator itself.
    std::memset(model, 'x', sizeof model);
    QCOMPARE(backend->adapterType(codes[0], model), KAVO_OK);
    QCOMPARE(QByteArray(model), QByteArray("NV-2562"));
    QCOMPARE(backend->adapterType(codes[2], model), KAVO_OK);
    QCOMPARE(QByteArray(model), QByteArray("KV-16002B-M6"));
    // The pattern is set again so that the next check can tell an untouched buffer from the model
    // written before.
    std::memset(model, 'x', sizeof model);
    // A code that no adapter was given. The call must report it and leave the caller's buffer
    // alone, so the first character is still 'x'.
    QCOMPARE(backend->adapterType(0x7777, model), KAVO_ERR_ARGUMENT);
    QCOMPARE(model[0], 'x');
}

// Separates two numbers that are easily confused: nDiscoveredCount counts other hosts' adapters
// and is 0 here, while the port list's count of discovered ports takes in all three remote ports.
void TestLinuxBackend::discoveredAdapters()
{
    SysfsTree tree;
    addQlaHost(tree, 3);
    addLpfcHost(tree);
    tree.addRemotePort(3, 0, hex(kArray), QStringLiteral("FCP Target"));
    tree.addRemotePort(3, 1, hex(kRemoteHost), QStringLiteral("FCP Initiator"));
    tree.addRemotePort(3, 2, hex(kLpfcPort), QStringLiteral("FCP Initiator"));  // the other local port
    auto backend = backendOn(tree);

    // The transport's initiators are not adapters: those come from the fabric's services, which
    // a tree without bsg nodes cannot reach. The other local port is a local adapter of its own.
    AdapterQuery query{};
    AdapterRecord record{};
    QCOMPARE(backend->localAdapterInfo(query, record), KAVO_OK);  // host3
    QCOMPARE(query.nDiscoveredCount, 0u);
    // The pattern proves that a refused call writes nothing into the record: typeCode must still
    // read 0x5A5A5A5A.
    std::memset(&record, 0x5A, sizeof record);
    // The index in the query is still 0, and with no discovered adapter even index 0 is out of
    // range.
    QCOMPARE(backend->discoveredAdapterInfo(query, record), KAVO_ERR_ILLEGAL_INDEX);
    QCOMPARE(record.typeCode, 0x5A5A5A5Au);  // left as it was

    QCOMPARE(readList(*backend, ListKind::Port, wwnOf(kQlaPort)).empty(), false);
    const auto port = decodeList(readList(*backend, ListKind::Port, wwnOf(kQlaPort)));
    QVERIFY(port);
    // One target and two initiators, one of which has the lpfc port's name. The count goes by the
    // transport's entries, not by their role.
    QCOMPARE(leValue(findEntry(*port, KAVO_PORT_DISCOVERED_PORTS)->value), 3u);  // every remote port
}

// The same status is expected from each call that addressing() makes, so a row describes how a
// pair of names is resolved and not what one single call does.
void TestLinuxBackend::addressing_data()
{
    QTest::addColumn<quint64>("adapter");
    QTest::addColumn<quint64>("port");
    QTest::addColumn<int>("status");
    QTest::newRow("local") << quint64(kQlaPort) << quint64(kQlaPort) << int(KAVO_OK);
    // Only what the fabric described of another host's adapter is known (tst_linux_remote).
    QTest::newRow("initiator in sysfs only") << quint64(kRemoteHost) << quint64(kRemoteHost) << int(KAVO_ERR_ILLEGAL_WWN);
    QTest::newRow("a target is no adapter") << quint64(kArray) << quint64(kArray) << int(KAVO_ERR_ILLEGAL_WWN);
    QTest::newRow("unknown") << quint64(0x1234) << quint64(0x1234) << int(KAVO_ERR_ILLEGAL_WWN);
    // The adapter exists, but the second name is not a port in the tree that addressing() builds.
    // A good adapter name must not be enough to get an answer.
    QTest::newRow("two WWNs") << quint64(kQlaPort) << quint64(kLpfcPort) << int(KAVO_ERR_ILLEGAL_WWN);
}

void TestLinuxBackend::addressing()
{
    QFETCH(quint64, adapter);
    QFETCH(quint64, port);
    QFETCH(int, status);
    SysfsTree tree;
    addQlaHost(tree);
    tree.addRemotePort(3, 0, hex(kArray), QStringLiteral("FCP Target"));
    tree.addRemotePort(3, 1, hex(kRemoteHost), QStringLiteral("FCP Initiator"));
    auto backend = backendOn(tree);
    const WWN a = wwnOf(adapter), p = wwnOf(port);
    std::vector<std::uint8_t> buffer(4096);
    // The calls may change size, so it is set back to the full room before each one. Otherwise a
    // short first answer could make the next call fail for lack of room.
    auto size = static_cast<std::uint32_t>(buffer.size());
    QCOMPARE(int(backend->hbaAttributes(a, p, buffer.data(), size)), status);
    size = static_cast<std::uint32_t>(buffer.size());
    QCOMPARE(int(backend->portStatistics(a, p, buffer.data(), size)), status);
    size = static_cast<std::uint32_t>(buffer.size());
    // serverAttributes() takes the adapter name alone. In the row with two different names that
    // name is a good one, so the row's status would not apply here.
    if (adapter == port)
        QCOMPARE(int(backend->serverAttributes(a, buffer.data(), size)), status);
    KavoFcpTargetMapping mapping{};
    // With no room at all, the known adapter would answer KAVO_ERR_MORE_DATA instead of KAVO_OK,
    // because the target takes one entry even without LUNs.
    mapping.NumberOfEntries = 1;  // room for the array, a target without LUNs
    QCOMPARE(int(backend->fcpTargetMapping(a, p, mapping)), status);
}

// Mixes the ways in which a value can be absent: no file, a directory in its place, a read that
// fails, and a text that means "not set". Each must affect its own entry only, and the lists must
// still be given.
void TestLinuxBackend::missingAndUnreadable()
{
    SysfsTree tree;
    HostSpec hostSpec;
    hostSpec.host = 6;
    hostSpec.fcHost = {{QStringLiteral("port_name"), line("0x21000024ff000006")},
                   {QStringLiteral("port_state"), line("Linkdown")},
                   {QStringLiteral("speed"), line("unknown")},
                   {QStringLiteral("port_id"), line("0xffffffff")},
                   {QStringLiteral("maxframe_size"), line("4294967295 bytes")},
                   {QStringLiteral("fabric_name"), line("0xffffffffffffffff")},
                   {QStringLiteral("supported_speeds"), line("a speed from a newer kernel")}};
    // Neither number may appear in the result: tx_frames is made unreadable through the io object,
    // and rx_frames is replaced by a directory.
    hostSpec.statistics = {{QStringLiteral("tx_frames"), line("0x10")}, {QStringLiteral("rx_frames"), line("0x20")}};
    hostSpec.scsiHost = {{QStringLiteral("proc_name"), line("qla2xxx")}, {QStringLiteral("serial_num"), line("S1")}};
    tree.addHost(hostSpec);
    // A directory where the kernel puts a file: root cannot read it either.
    const QString fcHost = QStringLiteral("class/fc_host/host6/");
    // Comes after addHost(), because rx_frames already has a file by then and the directory must
    // be what stands there in the end.
    tree.putDirectory(fcHost + QStringLiteral("node_name"));
    tree.putDirectory(fcHost + QStringLiteral("statistics/rx_frames"));
    tree.putDirectory(QStringLiteral("class/scsi_host/host6/model_name"));
    auto failing = std::make_shared<FailingSysfs>();
    // The tree does hold the serial number "S1". Its absence from the list below thus shows that
    // the failed read was respected.
    failing->unreadable = {QStringLiteral("serial_num"), QStringLiteral("tx_frames")};  // EIO from the driver
    auto backend = backendOn(tree, failing);
    const WWN wwn = wwnOf(0x21000024ff000006);

    const auto hba = entriesOf(*backend, ListKind::Hba, wwn);
    std::vector<std::uint16_t> hbaTags;
    for (const ListEntry& entry : hba)
        hbaTags.push_back(entry.tag);
    // Compares the whole list of tags, so both an extra entry and a changed order fail. The serial
    // number and the node WWN are missing because they could not be read. The number of ports
    // stays in, with its "not available" value.
    QCOMPARE(hbaTags, (std::vector<std::uint16_t>{KAVO_HBA_HOST_NAME, KAVO_HBA_MODEL, KAVO_HBA_NUMBER_OF_PORTS,
                                                  KAVO_HBA_DRIVER_NAME, KAVO_HBA_DEVICE_ID}));
    // model_name unreadable and no symbolic name: the model the PCI ids give.
    QCOMPARE(findEntry(hba, KAVO_HBA_MODEL)->value, text("PCI 1077:2532"));
    QCOMPARE(findEntry(hba, KAVO_HBA_NUMBER_OF_PORTS)->value, u32(KAVO_VALUE_NOT_AVAILABLE));

    const auto port = entriesOf(*backend, ListKind::Port, wwn);
    std::vector<std::uint16_t> portTags;
    for (const ListEntry& entry : port)
        portTags.push_back(entry.tag);
    // A speed text that the backend does not know leaves the supported speeds out, and without a
    // port_type file there is no port type. The current speed "unknown" does stay in, as 0.
    QCOMPARE(portTags, (std::vector<std::uint16_t>{KAVO_PORT_PORT_WWN, KAVO_PORT_FC_ID, KAVO_PORT_STATE, KAVO_PORT_SPEED,
                                                   KAVO_PORT_MAX_FRAME_SIZE, KAVO_PORT_OS_DEVICE_NAME,
                                                   KAVO_PORT_DISCOVERED_PORTS, KAVO_PORT_FABRIC_NAME,
                                                   KAVO_PORT_PCI_ADDRESS}));
    // Unset port id and frame size (all ones in sysfs) are the list's "not available", not 0.
    QCOMPARE(findEntry(port, KAVO_PORT_FC_ID)->value, fcId(KAVO_VALUE_NOT_AVAILABLE));
    QCOMPARE(findEntry(port, KAVO_PORT_MAX_FRAME_SIZE)->value, u32(KAVO_VALUE_NOT_AVAILABLE));
    // The state "Linkdown" has the code 6, where the online hosts give 2.
    QCOMPARE(findEntry(port, KAVO_PORT_STATE)->value, u32(6));
    QCOMPARE(findEntry(port, KAVO_PORT_SPEED)->value, u32(0));
    // A fabric name of all ones means that there is no fabric. The entry stays in the list, as
    // eight zero bytes and not as eight times 0xFF.
    QCOMPARE(findEntry(port, KAVO_PORT_FABRIC_NAME)->value, QByteArray(8, '\0'));

    const auto stats = entriesOf(*backend, ListKind::Statistics, wwn);
    QCOMPARE(stats.size(), std::size_t{21});
    for (const ListEntry& entry : stats)
        QCOMPARE(leValue(entry.value), ~0ull);  // every counter missing or unreadable
}

// Each row puts something into the place of one attribute that could block, never end, be far too
// long or fail to open. The maker returns the path, or an empty string if it could not set the
// thing up.
void TestLinuxBackend::hostileAttributeFiles_data()
{
    QTest::addColumn<hostile::PathMaker>("make");
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<int>("tag");
    QTest::addColumn<QString>("counter");  // the statistics file replaced, if it is one
    const auto symbolic = QStringLiteral("symbolic_name");
    QTest::newRow("FIFO as the symbolic name") << hostile::inDir(hostile::fifo) << symbolic << int(KAVO_PORT_SYMBOLIC_NAME) << QString();
    QTest::newRow("FIFO as the port state") << hostile::inDir(hostile::fifo) << QStringLiteral("port_state") << int(KAVO_PORT_STATE) << QString();
    // This row has a counter and no tag. The tag 0 matches neither of the tag checks in the test,
    // so only the statistics are looked at for the replaced file.
    QTest::newRow("FIFO as a counter") << hostile::inDir(hostile::fifo) << QStringLiteral("statistics/tx_frames") << 0 << QStringLiteral("tx_frames");
    QTest::newRow("endless device") << hostile::systemPath(QStringLiteral("/dev/zero")) << symbolic << int(KAVO_PORT_SYMBOLIC_NAME) << QString();
    // Opens well and reads as empty. The state must then not come out as operational.
    QTest::newRow("empty device") << hostile::systemPath(QStringLiteral("/dev/null")) << QStringLiteral("port_state") << int(KAVO_PORT_STATE) << QString();
    // 1 shifted by 30 is 1 GB. The file is sparse, so it has this length without using the space
    // on the disk, but a read that trusted the length would take it all into memory.
    QTest::newRow("1 GB file") << hostile::PathMaker([](const QTemporaryDir& dir) { return hostile::sparseFile(dir, qint64(1) << 30); })
                               << symbolic << int(KAVO_PORT_SYMBOLIC_NAME) << QString();
    // One byte more than a page of 4096 bytes, the most a sysfs attribute can hold. It is the
    // smallest length that must be refused.
    QTest::newRow("a page and a byte") << hostile::PathMaker([](const QTemporaryDir& dir) {
        const QString path = dir.filePath(QStringLiteral("long"));
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(QByteArray(4097, 'x')) == 4097 ? path : QString();
    }) << symbolic << int(KAVO_PORT_SYMBOLIC_NAME) << QString();
    // a points to b and b points to a, so the path exists as a link but cannot be opened.
    QTest::newRow("symlink loop") << hostile::PathMaker([](const QTemporaryDir& dir) {
        const QString a = dir.filePath(QStringLiteral("a")), b = dir.filePath(QStringLiteral("b"));
        return QFile::link(b, a) && QFile::link(a, b) ? a : QString();
    }) << symbolic << int(KAVO_PORT_SYMBOLIC_NAME) << QString();
}

// Whatever stands where the kernel puts an attribute, the read ends at once: that attribute is
// unreadable and every other one is still there.
void TestLinuxBackend::hostileAttributeFiles()
{
    QFETCH(hostile::PathMaker, make);
    QFETCH(QString, attribute);
    QFETCH(int, tag);
    QFETCH(QString, counter);
    // Held by a shared pointer because the lambda below captures it. If the read hangs and the
    // test gives up after its ten seconds, the directory and the backend still exist for the call
    // that is using them.
    auto tree = std::make_shared<SysfsTree>();
    addQlaHost(*tree);
    QTemporaryDir scratch;
    const QString hostile = make(scratch);
    QVERIFY(!hostile.isEmpty());
    const QString path = tree->root() + QStringLiteral("/class/fc_host/host3/") + attribute;
    // The file must go first, since a link cannot be made over an existing name. addQlaHost()
    // writes all the attributes used in the table, so a failure here means that a row names a
    // wrong one.
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::link(hostile, path));
    auto backend = backendOn(*tree);
    const WWN wwn = wwnOf(kQlaPort);
    // The time limit turns a blocking read, such as one on a FIFO without a writer, into a failed
    // test instead of a test run that stands still.
    const auto lists = hostile::callWithin<std::pair<std::vector<ListEntry>, std::vector<ListEntry>>>(
        std::chrono::seconds(10),
        [backend, wwn, tree] {
            // Reads both lists in the one limited call, because the replaced file belongs to the
            // port list in some rows and to the statistics in others.
            return std::make_pair(entriesOf(*backend, ListKind::Port, wwn), entriesOf(*backend, ListKind::Statistics, wwn));
        },
        path);
    QVERIFY2(lists, "the read waits on what stands in the attribute's place");
    const auto& [port, stats] = *lists;
    QVERIFY(findEntry(port, KAVO_PORT_PORT_WWN) != nullptr);
    QVERIFY(findEntry(port, KAVO_PORT_SPEED) != nullptr);
    if (tag == KAVO_PORT_SYMBOLIC_NAME)
        QVERIFY(findEntry(port, KAVO_PORT_SYMBOLIC_NAME) == nullptr);
    // Two results are accepted: the state may be left out, or be there with some other value. Only
    // "operational" would be wrong, as nothing read supports it.
    if (const ListEntry* state = findEntry(port, KAVO_PORT_STATE); tag == KAVO_PORT_STATE && state != nullptr)
        QVERIFY(state->value != u32(KAVO_PORT_STATE_OPERATIONAL));
    QCOMPARE(stats.size(), std::size_t{21});
    const std::uint64_t txFrames = leValue(findEntry(stats, 0x406)->value);
    // Works in both directions: tx_frames is all ones exactly in the row that replaced it. In the
    // other rows the counter must still have its value, so damage to one attribute may not spread
    // to the statistics.
    QCOMPARE(txFrames == ~0ull, !counter.isEmpty());
}

// The kept length leaves room for the terminating zero: 255 characters make 256 bytes in the list,
// and 63 characters make 64.
void TestLinuxBackend::longDriverTexts_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("kept");  // -1: refused as no attribute
    QTest::newRow("symbolic name of 1000") << QStringLiteral("class/fc_host/host3/symbolic_name") << 1000
                                           << int(KAVO_PORT_SYMBOLIC_NAME) << 255;
    // With the newline that the test adds, 4095 characters fill a page of 4096 bytes exactly. This
    // is still a valid attribute and is cut, not refused.
    QTest::newRow("symbolic name of a page") << QStringLiteral("class/fc_host/host3/symbolic_name") << 4095
                                             << int(KAVO_PORT_SYMBOLIC_NAME) << 255;
    // 5000 characters cannot be one attribute's text. The value is dropped as a whole, where the
    // row above keeps its first 255 characters.
    QTest::newRow("symbolic name past a page") << QStringLiteral("class/fc_host/host3/symbolic_name") << 5000
                                               << int(KAVO_PORT_SYMBOLIC_NAME) << -1;
    QTest::newRow("model of a page") << QStringLiteral("class/scsi_host/host3/model_name") << 4095 << int(KAVO_HBA_MODEL) << 255;
    QTest::newRow("serial number of 300") << QStringLiteral("class/scsi_host/host3/serial_num") << 300
                                          << int(KAVO_HBA_SERIAL_NUMBER) << 63;
}

// A driver's long text is cut to its field and costs nothing else: the lists still fit the
// buffers the program passes (3000 bytes for the HBA list, 1000 for the port list).
void TestLinuxBackend::longDriverTexts()
{
    QFETCH(QString, file);
    QFETCH(int, length);
    QFETCH(int, tag);
    QFETCH(int, kept);
    SysfsTree tree;
    addQlaHost(tree);
    tree.putFile(file, QString(length, QLatin1Char('n')) + QLatin1Char('\n'));
    auto backend = backendOn(tree);
    const WWN wwn = wwnOf(kQlaPort);
    // The tags of the HBA list lie below those of the port list, so the tag alone tells which list
    // to read and which buffer size to use.
    const bool hba = tag < KAVO_PORT_NODE_WWN;
    std::vector<std::uint8_t> buffer(hba ? 3000 : 1000, 0);
    auto size = static_cast<std::uint32_t>(buffer.size());
    const KAVO_STATUS status = hba ? backend->hbaAttributes(wwn, wwn, buffer.data(), size)
                                   : backend->portAttributes(wwn, wwn, buffer.data(), size);
    // KAVO_OK is the point of the test: an uncut text of 4095 characters would fit neither of the
    // two buffers.
    QCOMPARE(int(status), int(KAVO_OK));
    buffer.resize(size);
    const auto entries = decodeList(buffer).value_or(std::vector<ListEntry>{});
    if (hba) {
        // Checks a second entry, because an overlong text must not push the others out of the
        // list.
        QVERIFY(findEntry(entries, KAVO_HBA_FIRMWARE_VERSION) != nullptr);
    } else {
        QCOMPARE(findEntry(entries, KAVO_PORT_STATE)->value, u32(KAVO_PORT_STATE_OPERATIONAL));
        QVERIFY(findEntry(entries, KAVO_PORT_SPEED) != nullptr);
    }
    const ListEntry* text = findEntry(entries, static_cast<std::uint16_t>(tag));
    if (kept < 0) {
        // Longer than any attribute: not the kernel's. The model falls back, the name is absent.
        QVERIFY(text == nullptr || !text->value.startsWith("nnnn"));
        return;
    }
    QVERIFY(text != nullptr);
    // The value consists of the first characters of the text and a closing zero byte, so the cut
    // text is still a complete C string.
    QCOMPARE(text->value, QByteArray(kept, 'n') + QByteArray(1, '\0'));
}

// Numbers that are missing stay in the lists as KAVO_VALUE_NOT_AVAILABLE, unlike missing texts,
// which are left out. A 0 would be read as a real answer, such as "no remote ports".
void TestLinuxBackend::numbersSysfsDoesNotHave()
{
    SysfsTree tree;
    HostSpec hostSpec;
    hostSpec.host = 3;
    hostSpec.fcHost = onlineFabricPort(hex(kQlaPort), hex(kQlaNode), hex(kFabric), QStringLiteral("0x010200"));
    hostSpec.fcHost.remove(QStringLiteral("maxframe_size"));
    hostSpec.pciVendor.clear();  // no PCI function's ids: an NPIV port, or a capture without them
    tree.addHost(hostSpec);
    // Without the transport's list of remote ports, their number is unknown, not 0.
    QVERIFY(QDir(tree.root() + QStringLiteral("/class/fc_remote_ports")).removeRecursively());
    auto backend = backendOn(tree);
    const auto hba = entriesOf(*backend, ListKind::Hba, wwnOf(kQlaPort));
    const auto port = entriesOf(*backend, ListKind::Port, wwnOf(kQlaPort));
    // Pairs each tag with the list it belongs to, two from the HBA list and two from the port
    // list, so that one loop can check them all.
    const std::pair<const std::vector<ListEntry>*, std::uint16_t> notAvailable[] = {
        {&hba, KAVO_HBA_DEVICE_ID}, {&hba, KAVO_HBA_NUMBER_OF_PORTS},
        {&port, KAVO_PORT_MAX_FRAME_SIZE}, {&port, KAVO_PORT_DISCOVERED_PORTS}};
    for (const auto& [entries, tag] : notAvailable) {
        const ListEntry* entry = findEntry(*entries, tag);
        QVERIFY2(entry != nullptr, qPrintable(QString::number(tag, 16)));
        QCOMPARE(entry->value, u32(KAVO_VALUE_NOT_AVAILABLE));
    }
    // A number that sysfs does have must be unaffected by the missing ones around it.
    QCOMPARE(findEntry(port, KAVO_PORT_FC_ID)->value, fcId(0x010200));
}

// The first hex digit of a WWN is its NAA, the kind of name, and 0 is no kind. "0xffffffff" is
// only 32 bits long, so as a 64-bit name it starts with eight zeros and fails in the same way as
// the last row.
void TestLinuxBackend::fabricNameThatIsNoWwn_data()
{
    QTest::addColumn<QString>("fabricName");
    QTest::addColumn<QByteArray>("fabric");
    QTest::newRow("a fabric") << hex(kFabric) << wwnBytes(kFabric);
    QTest::newRow("qla2xxx with the link down") << QStringLiteral("0xffffffff") << QByteArray(8, '\0');
    QTest::newRow("not set") << QStringLiteral("0xffffffffffffffff") << QByteArray(8, '\0');
    QTest::newRow("NAA 0") << QStringLiteral("0x0000000500a1b2c3") << QByteArray(8, '\0');
}

// Reads the name in both places where it is given, because the record and the port list must agree
// on whether there is a fabric.
void TestLinuxBackend::fabricNameThatIsNoWwn()
{
    QFETCH(QString, fabricName);
    QFETCH(QByteArray, fabric);
    SysfsTree tree;
    HostSpec hostSpec;
    hostSpec.host = 3;
    hostSpec.fcHost = onlineFabricPort(hex(kQlaPort), hex(kQlaNode), fabricName, QStringLiteral("0x000000"));
    tree.addHost(hostSpec);
    auto backend = backendOn(tree);
    // The record groups the adapter; the port list shows the name.
    AdapterQuery query{};
    AdapterRecord record{};
    QCOMPARE(backend->localAdapterInfo(query, record), KAVO_OK);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(record.fabricWwn.wwn), 8), fabric);
    const auto port = entriesOf(*backend, ListKind::Port, wwnOf(kQlaPort));
    QCOMPARE(findEntry(port, KAVO_PORT_FABRIC_NAME)->value, fabric);
}

// The table shows the order of the sources. A usable proc_name gives the driver's name, otherwise
// the driver link does. The version is looked up among the modules, by the driver's name or
// through the module link.
void TestLinuxBackend::driverNames_data()
{
    QTest::addColumn<QString>("procName");  // empty: no file
    QTest::addColumn<QString>("driverLink");
    QTest::addColumn<QString>("moduleLink");
    QTest::addColumn<QString>("name");     // empty: left out
    QTest::addColumn<QString>("version");  // empty: left out
    QTest::newRow("proc_name") << "lpfc" << "" << "" << "lpfc" << "12.0.0.5";
    QTest::newRow("(null), the driver's link") << "(null)" << "lpfc" << "lpfc" << "lpfc" << "12.0.0.5";
    // The text "(null)" is no name and there is no link to turn to, so name and version are both
    // left out. The test's tree has a module of that very name to catch a lookup that trusts the
    // text.
    QTest::newRow("(null), no link: nothing, not module/(null)") << "(null)" << "" << "" << "" << "";
    QTest::newRow("empty, a link without module") << "\n" << "lpfc" << "" << "lpfc" << "12.0.0.5";
    // The driver is called kvfc, but the tree has no module of that name. The version is found
    // only because the module link leads to lpfc, and the name shown remains kvfc.
    QTest::newRow("unknown, the version under the module's name") << "unknown" << "kvfc" << "lpfc" << "kvfc"
                                                                   << "12.0.0.5";
    QTest::newRow("no proc_name, a link") << "" << "lpfc" << "lpfc" << "lpfc" << "12.0.0.5";
}

void TestLinuxBackend::driverNames()
{
    QFETCH(QString, procName);
    QFETCH(QString, driverLink);
    QFETCH(QString, moduleLink);
    QFETCH(QString, name);
    QFETCH(QString, version);
    SysfsTree tree;
    HostSpec hostSpec;
    hostSpec.host = 2;
    hostSpec.fcHost = onlineFabricPort(hex(kLpfcPort), hex(kLpfcNode), hex(kFabric), QStringLiteral("0x4d2100"));
    // An empty string means that the file is not made at all. The row with "\n" is the different
    // case of a file that exists and holds only white space.
    if (!procName.isEmpty())
        hostSpec.scsiHost.insert(QStringLiteral("proc_name"), procName + QLatin1Char('\n'));
    hostSpec.driver = driverLink;
    hostSpec.module = moduleLink;
    tree.addHost(hostSpec);
    tree.addModule(QStringLiteral("lpfc"), QStringLiteral("0:12.0.0.5"));
    tree.addModule(QStringLiteral("(null)"), QStringLiteral("6.6.6"));  // must never be read
    auto backend = backendOn(tree);
    const auto hba = entriesOf(*backend, ListKind::Hba, wwnOf(kLpfcPort));
    const ListEntry* driver = findEntry(hba, KAVO_HBA_DRIVER_NAME);
    const ListEntry* driverVersion = findEntry(hba, KAVO_HBA_DRIVER_VERSION);
    QCOMPARE(driver ? driver->value : QByteArray(), name.isEmpty() ? QByteArray() : text(qPrintable(name)));
    QCOMPARE(driverVersion ? driverVersion->value : QByteArray(),
             version.isEmpty() ? QByteArray() : text(qPrintable(version)));
}

// The sources are tried in this order: the driver's model_name, the model within the symbolic
// name, the PCI ids. Each row takes away or spoils the earlier sources, so the next one has to
// answer.
void TestLinuxBackend::modelFallbacks_data()
{
    QTest::addColumn<QString>("modelName");     // scsi_host/model_name; empty: no file
    QTest::addColumn<QString>("symbolicName");  // fc_host/symbolic_name; empty: no file
    QTest::addColumn<QString>("pciVendor");     // empty: no PCI ids
    QTest::addColumn<QString>("model");         // empty: left out
    const QString qlaSymbolic = QStringLiteral("NV-2562 FW:v8.07.00 DVR:v10.02.00.106-k");
    // The two sources name different models, 2560 and 2562, so the result shows which one was
    // used.
    QTest::newRow("the driver's model") << "NV-2560" << qlaSymbolic << "0x1077" << "NV-2560";
    QTest::newRow("(null) model, the symbolic name's") << "(null)" << qlaSymbolic << "0x1077" << "NV-2562";
    // The model is the second word here, after the maker's name, while in qlaSymbolic it is the
    // first. Taking a fixed word would fail one of the rows.
    QTest::newRow("lpfc's symbolic name") << "" << "Kavo KV-12002-M8 FV2.00A4 DV8.3.23" << "0x10df"
                                         << "KV-12002-M8";
    // No word of this text is a model, so it must not be used. The result is put together from the
    // vendor 0x1077 and HostSpec's default device 0x2532.
    QTest::newRow("a symbolic name without a model: the PCI ids") << "" << "fc port 3" << "0x1077"
                                                                  << "PCI 1077:2532";
    QTest::newRow("nothing at all") << "" << "" << "" << "";
}

void TestLinuxBackend::modelFallbacks()
{
    QFETCH(QString, modelName);
    QFETCH(QString, symbolicName);
    QFETCH(QString, pciVendor);
    QFETCH(QString, model);
    SysfsTree tree;
    HostSpec hostSpec;
    hostSpec.host = 3;
    hostSpec.pciVendor = pciVendor;
    hostSpec.fcHost = onlineFabricPort(hex(kQlaPort), hex(kQlaNode), hex(kFabric), QStringLiteral("0x010200"));
    if (!symbolicName.isEmpty())
        hostSpec.fcHost.insert(QStringLiteral("symbolic_name"), symbolicName + QLatin1Char('\n'));
    if (!modelName.isEmpty())
        hostSpec.scsiHost.insert(QStringLiteral("model_name"), modelName + QLatin1Char('\n'));
    tree.addHost(hostSpec);
    auto backend = backendOn(tree);
    const auto hba = entriesOf(*backend, ListKind::Hba, wwnOf(kQlaPort));
    const ListEntry* entry = findEntry(hba, KAVO_HBA_MODEL);
    QCOMPARE(entry ? entry->value : QByteArray(), model.isEmpty() ? QByteArray() : text(qPrintable(model)));
    // The adapter item's text comes from the type code.
    AdapterQuery query{};
    AdapterRecord record{};
    QCOMPARE(backend->localAdapterInfo(query, record), KAVO_OK);
    // Cleared first, so that in the row without a model the array is still an empty string after
    // the refused call and equals the expected empty text.
    char type[16] = {};
    const KAVO_STATUS status = backend->adapterType(record.typeCode, type);
    // An adapter without a model has no name behind its type code, so the lookup has to fail here
    // rather than give an empty text.
    QCOMPARE(status, model.isEmpty() ? KAVO_ERR_ARGUMENT : KAVO_OK);
    QCOMPARE(QString::fromUtf8(type), model);
}

// Each reason is a different step on the way to a local port: the root, the transport's directory,
// its entries, and a readable port_name. The first that fails is the one reported.
void TestLinuxBackend::noLocalPortsSaysWhy_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("reason");  // after "no FC host found under <root>: "; empty: no message
    QTest::newRow("a host") << "host" << "";
    QTest::newRow("no such root") << "missing" << "it does not exist";
    QTest::newRow("no FC transport") << "no fc_host" << "it has no class/fc_host (the FC transport is not loaded)";
    QTest::newRow("no adapter") << "empty fc_host" << "class/fc_host is empty";
    // A copy that lost its links keeps their targets' paths as text files.
    QTest::newRow("links copied as files") << "flattened" << "class/fc_host lists host7, host9, but none with a readable port_name";
}

// Calls whyNoLocalPorts() directly, without a backend. The layout "empty fc_host" has no branch,
// because a new tree already has the directory without any host in it.
void TestLinuxBackend::noLocalPortsSaysWhy()
{
    QFETCH(QString, layout);
    QFETCH(QString, reason);
    SysfsTree tree;
    QString root = tree.root();
    if (layout == QLatin1String("host"))
        addQlaHost(tree);
    else if (layout == QLatin1String("missing"))
        root += QStringLiteral("/nowhere");
    else if (layout == QLatin1String("no fc_host"))
        QVERIFY(QDir(root + QStringLiteral("/class/fc_host")).removeRecursively());
    else if (layout == QLatin1String("flattened")) {
        // Plain files take the place of the links to the host directories. Both files hold a path
        // ending in host7, yet the message must list host7 and host9, so it has to go by the names
        // of the entries and not by their contents.
        for (const char* host : {"host7", "host9"})
            tree.putFile(QStringLiteral("class/fc_host/") + QLatin1String(host),
                         QStringLiteral("../../devices/pci0000:00/0000:00:03.0/0000:05:00.0/host7/fc_host/host7"));
    }
    const SysfsIo io;
    // The root is part of the message, so the "missing" layout must expect the changed path and
    // not that of the tree.
    const QString expected = reason.isEmpty() ? QString() : QStringLiteral("no FC host found under %1: %2").arg(root, reason);
    QCOMPARE(whyNoLocalPorts(io, SysfsLayout{root}), expected);
}

// A target without a logical unit still gets one entry, with KAVO_SCSI_NUMBER_NONE and
// KAVO_FCP_LUN_NONE in place of the LUN numbers. Otherwise a program could not show a storage port
// that is zoned but has nothing mapped yet.
void TestLinuxBackend::targetsWithoutLuns()
{
    SysfsTree tree;
    addQlaHost(tree);
    // Zoned to the adapter, no LUN mapped yet; one the transport has not made a SCSI target of.
    tree.addRemotePort(3, 0, hex(kArray), QStringLiteral("FCP Target"),
                       {{QStringLiteral("node_name"), hex(kArrayNode) + QLatin1Char('\n')},
                        {QStringLiteral("port_id"), line("0x4d1200")}});
    tree.addRemotePort(3, 1, hex(kRemoteHost), QStringLiteral("FCP Initiator"));
    // The id -1 says that the transport has given this port no SCSI target number. The mapping
    // must turn it into KAVO_SCSI_NUMBER_NONE and not pass -1 on as a number.
    tree.addRemotePort(3, 2, hex(0x21000024ff2c4df3), QStringLiteral("FCP Target"),
                       {{QStringLiteral("port_id"), line("0x4d1800")}, {QStringLiteral("scsi_target_id"), line("-1")}});
    const RemotePortRef mapped = tree.addRemotePort(3, 3, hex(0x500110a000aabbcc), QStringLiteral("FCP Target"));
    tree.addLun(mapped, 0, QStringLiteral("sdb"), QStringLiteral("sg2"));
    auto backend = backendOn(tree);

    // The mapping structure has its entries at the end, so the memory is taken as bytes, sized by
    // the macro for eight entries, and then viewed as the structure.
    std::vector<std::uint8_t> block(KAVO_FCP_MAPPING_SIZE(8), 0);
    auto& mapping = *reinterpret_cast<KavoFcpTargetMapping*>(block.data());
    // Goes in as the room in entries and comes back as the number of targets' entries found.
    mapping.NumberOfEntries = 8;
    const WWN adapter = wwnOf(kQlaPort);
    QCOMPARE(backend->fcpTargetMapping(adapter, adapter, mapping), KAVO_OK);
    // Four remote ports are in the tree. The initiator gives no entry.
    QCOMPARE(mapping.NumberOfEntries, 3u);
    const KavoFcpScsiEntry* entries = &mapping.entry[0];
    struct Expected
    {
        std::uint64_t port;
        std::uint32_t fcId;
        std::uint32_t target;
        std::uint32_t osLun;
        std::uint64_t fcpLun;
    };
    // The last port was added without a port_id and so has the FC ID 0. Its target number is 2, as
    // the tree's numbering passes over the initiator but still counts the target whose id was
    // replaced by -1.
    const Expected expected[] = {
        {kArray, 0x4d1200, 0, KAVO_SCSI_NUMBER_NONE, KAVO_FCP_LUN_NONE},
        {0x21000024ff2c4df3, 0x4d1800, KAVO_SCSI_NUMBER_NONE, KAVO_SCSI_NUMBER_NONE, KAVO_FCP_LUN_NONE},
        {0x500110a000aabbcc, 0, 2, 0, kavo::fcpLunFromNumber(0)},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(entries[i].PortWWN.wwn), 8), wwnBytes(expected[i].port));
        QCOMPARE(entries[i].FcId, expected[i].fcId);
        QCOMPARE(entries[i].ScsiBusNumber, 0u);
        QCOMPARE(entries[i].ScsiTargetNumber, expected[i].target);
        QCOMPARE(entries[i].ScsiOSLun, expected[i].osLun);
        QCOMPARE(entries[i].FcpLun, expected[i].fcpLun);
    }
    // Without a LUN there is no device node, so the name has to be empty.
    QCOMPARE(QByteArray(entries[0].OSDeviceName), QByteArray());
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(entries[0].NodeWWN.wwn), 8), wwnBytes(kArrayNode));

    // No logical unit to send a command through: the target has no LUN list to give.
    std::uint8_t response[255] = {};
    std::uint8_t sense[64] = {};
    // The two commands fail for different reasons. REPORT LUNS is a fair question to this target
    // but has no device to go through, whereas an INQUIRY to KAVO_FCP_LUN_NONE names no logical
    // unit and is a wrong argument.
    QCOMPARE(backend->scsiReportLuns(adapter, adapter, wwnOf(kArray), response, sense), KAVO_ERR_LINK_UNAVAILABLE);
    QCOMPARE(backend->scsiInquiry(adapter, adapter, wwnOf(kArray), KAVO_FCP_LUN_NONE, response, sense),
             KAVO_ERR_ARGUMENT);
}

// The LUNs are added as 300, 0, 1, and the expected entries are sorted by target and then by LUN.
// A disk is shown by its sd name even when it has an sg name too; the tape has only the sg name
// and is shown by that.
void TestLinuxBackend::targetMapping()
{
    SysfsTree tree;
    addQlaHost(tree);
    const RemotePortRef array = tree.addRemotePort(
        3, 0, hex(kArray), QStringLiteral("FCP Target"),
        {{QStringLiteral("node_name"), hex(kArrayNode) + QLatin1Char('\n')}, {QStringLiteral("port_id"), line("0x010500")}});
    tree.addRemotePort(3, 1, hex(kRemoteHost), QStringLiteral("FCP Initiator"));
    const RemotePortRef tape = tree.addRemotePort(3, 2, hex(0x500110a000aabbcc), QStringLiteral("FCP Target"),
                                                  {{QStringLiteral("port_id"), line("0x010600")}});
    // The kernel's number keeps the addressing method in its two top bits: 0x412C is 01 for flat
    // addressing, and the other 14 bits are 0x012C, which is 300. The entry must give 0x412C as
    // the system's LUN but the FCP LUN of number 300.
    tree.addLun(array, 0x412C, QStringLiteral("sdd"), QStringLiteral("sg4"));  // flat LUN 300
    tree.addLun(array, 0, QStringLiteral("sdb"), QStringLiteral("sg2"));
    tree.addLun(array, 1, QStringLiteral("sdc"), QString());
    // The tape is the third remote port but the second target, so its expected target number is 1.
    tree.addLun(tape, 0, QString(), QStringLiteral("sg7"));
    auto backend = backendOn(tree);

    std::vector<std::uint8_t> block(KAVO_FCP_MAPPING_SIZE(8), 0);
    auto& mapping = *reinterpret_cast<KavoFcpTargetMapping*>(block.data());
    mapping.NumberOfEntries = 8;
    QCOMPARE(backend->fcpTargetMapping(wwnOf(kQlaPort), wwnOf(kQlaPort), mapping), KAVO_OK);
    QCOMPARE(mapping.NumberOfEntries, 4u);
    struct Expected
    {
        const char* device;
        std::uint32_t target;
        std::uint32_t osLun;
        std::uint64_t fcpLun;
        std::uint32_t fcId;
        std::uint64_t port;
    };
    const Expected expected[] = {
        {"/sdb", 0, 0, kavo::fcpLunFromNumber(0), 0x010500, kArray},
        {"/sdc", 0, 1, kavo::fcpLunFromNumber(1), 0x010500, kArray},
        {"/sdd", 0, 0x412C, kavo::fcpLunFromNumber(300), 0x010500, kArray},
        {"/sg7", 1, 0, kavo::fcpLunFromNumber(0), 0x010600, 0x500110a000aabbcc},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        // Goes through a pointer to the first entry because the further entries lie in the block
        // behind the structure and not in its declared array.
        const KavoFcpScsiEntry& entry = (&mapping.entry[0])[i];
        QCOMPARE(QString::fromUtf8(entry.OSDeviceName), tree.deviceDir() + QLatin1String(expected[i].device));
        QCOMPARE(entry.ScsiBusNumber, 0u);
        QCOMPARE(entry.ScsiTargetNumber, expected[i].target);
        QCOMPARE(entry.ScsiOSLun, expected[i].osLun);
        QCOMPARE(entry.FcpLun, expected[i].fcpLun);
        QCOMPARE(entry.FcId, expected[i].fcId);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(entry.PortWWN.wwn), 8), wwnBytes(expected[i].port));
    }
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(mapping.entry[0].NodeWWN.wwn), 8), wwnBytes(kArrayNode));
    // The tape was added without a node_name. The field must be zeros, not the array's node name
    // left over from the entries before.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>((&mapping.entry[0])[3].NodeWWN.wwn), 8), QByteArray(8, '\0'));
}

// When the room is too small, the call fills what fits, reports the number it would need and
// answers KAVO_ERR_MORE_DATA, so the caller can come again with a larger block.
void TestLinuxBackend::mappingRoom()
{
    SysfsTree tree;
    addQlaHost(tree);
    const RemotePortRef array = tree.addRemotePort(3, 0, hex(kArray), QStringLiteral("FCP Target"));
    for (std::uint64_t lun = 0; lun < 5; ++lun)
        tree.addLun(array, lun, QStringLiteral("sd%1").arg(QChar(static_cast<char16_t>(u'b' + lun))), QString());
    auto backend = backendOn(tree);
    // The block is larger than the two entries the call is told about. A write past the stated
    // room thus lands in the test's own memory, where the 0xCC pattern reveals it.
    std::vector<std::uint8_t> block(KAVO_FCP_MAPPING_SIZE(3) + 304, 0xCC);
    auto& mapping = *reinterpret_cast<KavoFcpTargetMapping*>(block.data());
    mapping.NumberOfEntries = 2;
    QCOMPARE(backend->fcpTargetMapping(wwnOf(kQlaPort), wwnOf(kQlaPort), mapping), KAVO_ERR_MORE_DATA);
    // The count is the five entries needed, not the two written, so after this answer it must not
    // be used as a limit for reading the block.
    QCOMPARE(mapping.NumberOfEntries, 5u);
    // The second of the two entries that fit holds LUN 1, so the call does not leave the block
    // empty because of the missing room.
    QCOMPARE((&mapping.entry[0])[1].ScsiOSLun, 1u);
    QCOMPARE(block[KAVO_FCP_MAPPING_SIZE(2)], std::uint8_t{0xCC});  // nothing past the room
}

// The write errors show how the errno values map to statuses: EACCES to KAVO_ERR_AUTHENTICATION,
// ENOENT to KAVO_ERR_NOT_SUPPORTED and EBUSY to KAVO_ERR_LINK_UNAVAILABLE. The bfa row needs no
// error, since that host has no issue_lip file.
void TestLinuxBackend::reset_data()
{
    QTest::addColumn<TreeBuilder>("build");
    QTest::addColumn<quint64>("port");
    QTest::addColumn<int>("writeError");
    QTest::addColumn<int>("status");
    QTest::newRow("qla2xxx resets its link") << TreeBuilder([](SysfsTree& t) { addQlaHost(t); }) << quint64(kQlaPort) << 0
                                             << int(KAVO_OK);
    QTest::newRow("bfa offers no link reset") << TreeBuilder(addBfaHost) << quint64(kBfaPort) << 0
                                              << int(KAVO_ERR_NOT_SUPPORTED);
    QTest::newRow("not root") << TreeBuilder(addLpfcHost) << quint64(kLpfcPort) << EACCES << int(KAVO_ERR_AUTHENTICATION);
    QTest::newRow("driver without a reset") << TreeBuilder(addFnicHost) << quint64(kFnicPort) << ENOENT
                                            << int(KAVO_ERR_NOT_SUPPORTED);
    QTest::newRow("adapter busy") << TreeBuilder(addFnicHost) << quint64(kFnicPort) << EBUSY
                                  << int(KAVO_ERR_LINK_UNAVAILABLE);
}

void TestLinuxBackend::reset()
{
    QFETCH(TreeBuilder, build);
    QFETCH(quint64, port);
    QFETCH(int, writeError);
    QFETCH(int, status);
    SysfsTree tree;
    build(tree);
    // With writeError at 0 this object behaves like a plain SysfsIo, so the successful row really
    // writes to the tree.
    auto io = std::make_shared<FailingSysfs>();
    io->writeError = writeError;
    auto backend = backendOn(tree, io);
    QCOMPARE(int(backend->resetHba(wwnOf(port), wwnOf(port))), status);
    // Only the qla row expects success and its builder uses host3, which is why the path can be
    // fixed here. The check shows that the status stands for a write that took place.
    if (status == KAVO_OK)
        QCOMPARE(tree.readFile(QStringLiteral("class/fc_host/host3/issue_lip")), QStringLiteral("1"));
}

// None of the firmware calls does any work here, and a path to a file that does not exist gets the
// same answer as the others.
void TestLinuxBackend::firmwareNotSupported()
{
    SysfsTree tree;
    addQlaHost(tree);
    auto backend = backendOn(tree);
    const WWN wwn = wwnOf(kQlaPort);
    QCOMPARE(backend->importFile("/nonexistent.bin"), KAVO_ERR_NOT_SUPPORTED);
    QCOMPARE(backend->verifyFirmware(wwn, "/tmp/fw.bin"), KAVO_ERR_NOT_SUPPORTED);
    QCOMPARE(backend->sendFile(wwn, "/tmp/fw.bin", nullptr), KAVO_ERR_NOT_SUPPORTED);
    QCOMPARE(backend->downloadFirmware(wwn, wwn, "/tmp/fw.bin"), KAVO_ERR_NOT_SUPPORTED);
    // The adapter is checked before the feature: an unknown name is reported as such and not
    // hidden behind "not supported".
    QCOMPARE(backend->verifyFirmware(wwnOf(0x99), "/tmp/fw.bin"), KAVO_ERR_ILLEGAL_WWN);
}

// Checks that order, counts and contents hold with many objects: 8 hosts with 16 targets of 10
// LUNs each make 1280 logical units, and each host also sees 6 initiators.
void TestLinuxBackend::largeTree()
{
    constexpr int kHosts = 8, kTargets = 16, kLuns = 10, kInitiators = 6;
    SysfsTree tree;
    for (int h = 0; h < kHosts; ++h) {
        HostSpec hostSpec;
        hostSpec.host = h;
        // Each host gets a PCI bus of its own, written as two hex digits from 10 on: host 3 is at
        // 0000:13:00.0.
        hostSpec.pciFunction = QStringLiteral("0000:%1:00.0").arg(h + 16, 2, 16, QLatin1Char('0'));
        // The closing "00" of the port id is added separately because Qt reads up to two digits
        // after the percent sign: "%100" would be taken as the marker %10. Host 3 gets 0x010300.
        hostSpec.fcHost = onlineFabricPort(hex(0x2100001b32000000ull + h), hex(0x2000001b32000000ull + h), hex(kFabric),
                                       QStringLiteral("0x01%1").arg(h, 2, 16, QLatin1Char('0')) + QStringLiteral("00"));
        // Leaves 0x1000 between the hosts' counters, so a value read from the wrong host cannot
        // match.
        hostSpec.statistics = statistics(0x1000 * static_cast<std::uint64_t>(h));
        hostSpec.scsiHost = {{QStringLiteral("proc_name"), line("qla2xxx")}, {QStringLiteral("model_name"), line("NV-2742")}};
        tree.addHost(hostSpec);
        // Runs on through targets and initiators, as both share the host's numbering of remote
        // ports: 0 to 15 are targets, 16 to 21 initiators.
        int number = 0;
        for (int t = 0; t < kTargets; ++t) {
            // The target names do not depend on the host, so the same 16 storage ports are seen by
            // all 8 hosts. The mappings must still stay apart for each host.
            const RemotePortRef target =
                tree.addRemotePort(h, number++, hex(0x5006016000000000ull + static_cast<std::uint64_t>(t)),
                                   QStringLiteral("FCP Target"));
            // The sg numbers run through the whole tree without a repeat: host 1, target 2, LUN 3
            // gives (1 * 16 + 2) * 10 + 3 = 183.
            for (int l = 0; l < kLuns; ++l)
                tree.addLun(target, static_cast<std::uint64_t>(l), QStringLiteral("sd%1_%2_%3").arg(h).arg(t).arg(l),
                            QStringLiteral("sg%1").arg((h * kTargets + t) * kLuns + l));
        }
        for (int i = 0; i < kInitiators; ++i)
            tree.addRemotePort(h, number++, hex(0x1000000000000000ull + static_cast<std::uint64_t>(h * 100 + i)),
                               QStringLiteral("FCP Initiator"));
    }
    auto backend = backendOn(tree);
    QCOMPARE(backend->numberOfLocalAdapters(), std::uint32_t{kHosts});
    std::vector<std::uint8_t> block(KAVO_FCP_MAPPING_SIZE(kTargets * kLuns), 0);
    auto& mapping = *reinterpret_cast<KavoFcpTargetMapping*>(block.data());
    for (std::uint32_t i = 0; i < kHosts; ++i) {
        AdapterQuery query{};
        query.nLocalIndex = i;
        AdapterRecord record{};
        QCOMPARE(backend->localAdapterInfo(query, record), KAVO_OK);
        QCOMPARE(query.nDiscoveredCount, 0u);  // the initiators in sysfs are no adapters; no fabric here
        const std::uint64_t wwn = 0x2100001b32000000ull + i;  // host0 ... host11, in number order
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(record.adapterWwn.wwn), 8), wwnBytes(wwn));
        // The call overwrites this field with its count, and the block is used again for each
        // host, so the room has to be stated anew each time.
        mapping.NumberOfEntries = kTargets * kLuns;
        QCOMPARE(backend->fcpTargetMapping(wwnOf(wwn), wwnOf(wwn), mapping), KAVO_OK);
        QCOMPARE(mapping.NumberOfEntries, std::uint32_t{kTargets * kLuns});
        // Entry 159 must be target 15, LUN 9. If targets were sorted as text, 10 to 15 would come
        // before 2 and the last entry would be target 9.
        const KavoFcpScsiEntry& last = (&mapping.entry[0])[kTargets * kLuns - 1];
        QCOMPARE(last.ScsiTargetNumber, std::uint32_t{kTargets - 1});
        QCOMPARE(last.ScsiOSLun, std::uint32_t{kLuns - 1});
        QCOMPARE(QString::fromUtf8(last.OSDeviceName),
                 tree.deviceDir() + QStringLiteral("/sd%1_%2_%3").arg(i).arg(kTargets - 1).arg(kLuns - 1));
        const auto stats = decodeList(readList(*backend, ListKind::Statistics, wwnOf(wwn)));
        QVERIFY(stats);
        // Tag 0x401 holds the first number that statistics() gave out, which is the base itself:
        // 0x3000 for host 3.
        QCOMPARE(leValue(findEntry(*stats, 0x401)->value), 0x1000ull * i);
    }
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc file has to be
// included below because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestLinuxBackend)
#include "tst_linux_backend.moc"
