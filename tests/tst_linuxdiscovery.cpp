// Discovery through the library's Linux backend: on the sysfs trees of real hosts, what the tree
// and the pages show; and for a user who may not open the SCSI devices, that what sysfs gives
// shows, the LUNs the kernel found show, and only what needs the device itself (INQUIRY, READ
// CAPACITY) reads "Unavailable".
#include "backendfactory.h"
#include "discoveryharness.h"
#include "linux/linuxbackend.h"
#include "model/pagefields.h"
#include "model/treejson.h"
#include "model/treereport.h"
#include "model/valueformatter.h"
#include "platform/clock.h"
#include "tst_linux_sysfstree.h"

#include <QJsonArray>
#include <QMap>
#include <QTest>

#include <map>

using namespace kavo::linux_fc;
using namespace linuxtest;

namespace {

const QString kHostName = QStringLiteral("dbhost01");

// Every device refuses to open, as for a user outside the disk group.
class NoPermission : public ScsiTransport
{
public:
    ScsiResult execute(const DeviceNode&, std::span<const std::uint8_t>, std::span<std::uint8_t>,
                       std::span<std::uint8_t>) override
    {
        ++commands;
        return ScsiResult{ScsiResult::Outcome::AccessDenied, 0, 0};
    }
    std::atomic<int> commands = 0;
};

QString Line(const char* text)
{
    return QString::fromUtf8(text) + QLatin1Char('\n');
}

// A qla2xxx port on a fabric with a disk array of two LUNs and another host's initiator.
void BuildHost(SysfsTree& tree)
{
    HostSpec host;
    host.host = 3;
    host.fcHost = onlineFabricPort(QStringLiteral("0x21000024ff3dd4e2"), QStringLiteral("0x20000024ff3dd4e2"),
                                   QStringLiteral("0x100000051e0a1b2c"), QStringLiteral("0x010200"));
    host.fcHost.insert(QStringLiteral("speed"), Line("8 Gbit"));
    host.statistics = statistics(0x100);
    host.scsiHost = {{QStringLiteral("proc_name"), Line("qla2xxx")},
                     {QStringLiteral("model_name"), Line("NV-2562")},
                     {QStringLiteral("fw_version"), Line("8.07.00 (d0d5)")}};
    tree.addHost(host);
    const RemotePortRef array = tree.addRemotePort(3, 0, QStringLiteral("0x500601603ee0a1b2"), QStringLiteral("FCP Target"));
    tree.addLun(array, 0, QStringLiteral("sdb"), QStringLiteral("sg2"));
    tree.addLun(array, 1, QStringLiteral("sdc"), QStringLiteral("sg3"));
    tree.addRemotePort(3, 1, QStringLiteral("0x21000024ff001122"), QStringLiteral("FCP Initiator"));
}

QJsonObject Only(const QJsonValue& parent)
{
    const QJsonArray children = parent[QStringLiteral("children")].toArray();
    return children.size() == 1 ? children.first().toObject() : QJsonObject();
}

kavo::BackendChoice BackendOn(const QString& sysfsRoot, const QString& deviceDir,
                              std::shared_ptr<ScsiTransport> scsi = nullptr)
{
    LinuxBackendConfig config;
    config.sysfsRoot = sysfsRoot;
    config.deviceDir = deviceDir;
    config.hostName = kHostName;
    config.scsi = std::move(scsi);
    return {std::make_shared<LinuxBackend>(std::move(config)), KAVO_OK, {}, KAVO_SAN_LOCAL_ADAPTERS, kHostName};
}

// What discovery made of one capture: the tree in both groupings, and every text of the pages
// of its fabrics, adapters and targets, keyed "<item>|<page>|<label>". An adapter's item is its
// port WWN, a target's "<adapter>/<target>" and a fabric's its item text.
struct CaptureView
{
    QString failure;
    QString treeByHost;
    QString treeByFabric;
    QMap<QString, QString> texts;
};

void AddPage(CaptureView& view, const QString& item, const QString& page, const PageFields& fields)
{
    for (const PageField& field : fields) {
        if (!field.hidden)
            view.texts.insert(item + QLatin1Char('|') + page + QLatin1Char('|') + field.label.trimmed(), field.text);
    }
}

void AddAdapterPages(CaptureView& view, const Discovery& discovery, HTREEITEM adapterItem)
{
    const CValueFormatter f;
    const auto& adapter = *discovery.ElementOf<CAdapterElement>(adapterItem);
    const QString item = f.FormatWwn(adapter.m_wwnPort);
    AddPage(view, item, QStringLiteral("General"), GeneralPageFields(adapter, f));
    AddPage(view, item, QStringLiteral("Details"), DetailsPageFields(adapter, f));
    AddPage(view, item, QStringLiteral("Port Attributes"), PortAttributesPageFields(adapter, f));
    AddPage(view, item, QStringLiteral("Port Statistics"), PortStatisticsPageFields(adapter));
    for (HTREEITEM target = discovery.m_tree.FirstChildItem(adapterItem); target;
         target = discovery.m_tree.NextSiblingItem(target)) {
        const QString targetItem = item + QLatin1Char('/') + discovery.m_tree.ItemText(target);
        AddPage(view, targetItem, QStringLiteral("Target"), TargetPageFields(*discovery.ElementOf<CTargetElement>(target)));
    }
}

void AddGroupPages(CaptureView& view, const Discovery& discovery, bool byHost)
{
    const HTREEITEM root = discovery.m_tree.RootItem();
    for (HTREEITEM group = discovery.m_tree.FirstChildItem(root); group; group = discovery.m_tree.NextSiblingItem(group)) {
        if (!byHost) {
            AddPage(view, discovery.m_tree.ItemText(group), QStringLiteral("Fabric"),
                    FabricPageFields(*discovery.ElementOf<CFabricElement>(group)));
            continue;
        }
        for (HTREEITEM adapter = discovery.m_tree.FirstChildItem(group); adapter;
             adapter = discovery.m_tree.NextSiblingItem(adapter))
            AddAdapterPages(view, discovery, adapter);
    }
}

CaptureView ReadCapture(const QString& directory)
{
    CaptureView view;
    // The pause at the end of each pass need not be waited out.
    platform::ManualClock clock;
    platform::ScopedClockSource scopedClock(clock);
    kavo::setBackendChooserForTests(
        [directory] { return BackendOn(directory + QStringLiteral("/sys"), directory + QStringLiteral("/dev")); });
    if (Kavo_InitLib() != KAVO_OK)
        view.failure = QStringLiteral("the library did not start");
    {
        Discovery discovery;
        for (const bool byHost : {true, false}) {
            if (!view.failure.isEmpty() || !discovery.RunPass(byHost)) {
                view.failure = QStringLiteral("the discovery pass did not end");
                break;
            }
            (byHost ? view.treeByHost : view.treeByFabric) = TreeAsText(discovery.m_tree);
            AddGroupPages(view, discovery, byHost);
        }
    }
    Kavo_ExitLib();
    kavo::setBackendChooserForTests({});
    return view;
}

// Each capture is discovered once, for all the rows that ask about it.
const CaptureView& Capture(const QString& name)
{
    static std::map<QString, CaptureView> views;
    const auto found = views.find(name);
    if (found != views.end())
        return found->second;
    const QString directory = QFINDTESTDATA(QStringLiteral("data/sysfs/") + name);
    CaptureView view;
    if (directory.isEmpty())
        view.failure = QStringLiteral("no capture ") + name;
    else
        view = ReadCapture(directory);
    return views.emplace(name, std::move(view)).first->second;
}

QString Tree(std::initializer_list<const char*> lines)
{
    QString text;
    for (const char* line : lines)
        text += QString::fromUtf8(line) + QLatin1Char('\n');
    return text;
}

}  // namespace

class TestLinuxDiscovery : public QObject
{
    Q_OBJECT

private slots:
    void captureTrees_data();
    void captureTrees();
    void captureTexts_data();
    void captureTexts();
    void withoutPermissionTheDeviceReadsAreUnavailable();
};

void TestLinuxDiscovery::captureTrees_data()
{
    QTest::addColumn<QString>("capture");
    QTest::addColumn<bool>("byHost");
    QTest::addColumn<QString>("tree");
    // Targets without any LUN show, each without children.
    QTest::newRow("lpfc, fabric, by host")
        << "lpfc-fabric-4ports" << true
        << Tree({"Discovered Elements", "  dbhost01", "    KV-12004-M8 - 10.00.00.00.C9.AC.C0.5E",
                 "      21.00.00.24.FF.2C.4D.F3", "      50.00.40.20.01.F4.5E.B5"});
    QTest::newRow("lpfc, fabric, by fabric")
        << "lpfc-fabric-4ports" << false
        << Tree({"Discovered Elements", "  20.01.00.05.73.DC.FA.81", "    KV-12004-M8 - 10.00.00.00.C9.AC.C0.5E",
                 "      21.00.00.24.FF.2C.4D.F3", "      50.00.40.20.01.F4.5E.B5"});
    QTest::newRow("qla2xxx, link down, by host")
        << "qla2xxx-link-down" << true
        << Tree({"Discovered Elements", "  dbhost01", "    NV-2562 - 21.00.00.24.FF.2C.4E.52",
                 "    NV-2562 - 21.00.00.24.FF.2C.4E.53"});
    // Fabric name 0xffffffff names no fabric.
    QTest::newRow("qla2xxx, link down, by fabric")
        << "qla2xxx-link-down" << false
        << Tree({"Discovered Elements", "  No Fabric Attachment", "    NV-2562 - 21.00.00.24.FF.2C.4E.52",
                 "    NV-2562 - 21.00.00.24.FF.2C.4E.53"});
    // No scsi_host model: the model from the node's symbolic name.
    QTest::newRow("qla2xxx, two fabrics, by fabric")
        << "qla2xxx-two-fabrics" << false
        << Tree({"Discovered Elements", "  10.00.00.05.1E.A3.38.B9", "    NV-2572 - 50.01.43.80.24.2B.97.50",
                 "  10.00.00.05.1E.A3.3B.79", "    NV-2572 - 50.01.43.80.24.2B.97.52"});
    QTest::newRow("qla2xxx, private loop, by fabric")
        << "qla2xxx-private-loop" << false
        << Tree({"Discovered Elements", "  No Fabric Attachment", "    NV-2460 - 21.00.00.1B.32.0F.5F.CA",
                 "    NV-2460 - 21.00.00.1B.32.0F.DA.C2"});
    QTest::newRow("lpfc, 8 and 16 Gbit, by fabric")
        << "lpfc-8g-16g" << false
        << Tree({"Discovered Elements", "  10.00.00.27.F8.C7.92.8A", "    KV-16002B-E - 10.00.00.90.FA.53.4C.D1",
                 "  10.00.50.EB.1A.03.3F.59", "    KV-16002B-E - 10.00.00.90.FA.53.4C.D0"});
    QTest::newRow("lpfc, FCoE, by host")
        << "lpfc-fcoe-10g" << true << Tree({"Discovered Elements", "  dbhost01", "    KV-554F - 50.06.0B.00.00.C2.8A.0C"});
    // host1 of the fixture has no port name: it cannot be named in any call.
    QTest::newRow("point to point, by fabric")
        << "fixture-point-to-point" << false
        << Tree({"Discovered Elements", "  No Fabric Attachment", "    KV-1100E2P - 10.00.E0.07.1B.CE.95.F2"});
}

void TestLinuxDiscovery::captureTrees()
{
    QFETCH(QString, capture);
    QFETCH(bool, byHost);
    QFETCH(QString, tree);
    const CaptureView& view = Capture(capture);
    QVERIFY2(view.failure.isEmpty(), qPrintable(view.failure));
    QCOMPARE(byHost ? view.treeByHost : view.treeByFabric, tree);
}

void TestLinuxDiscovery::captureTexts_data()
{
    QTest::addColumn<QString>("capture");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");

    struct Row
    {
        const char* capture;
        const char* item;
        const char* page;
        const char* label;
        const char* text;
    };
    const char* const lpfc = "lpfc-fabric-4ports";
    const char* const lpfcPort = "10.00.00.00.C9.AC.C0.5E";
    const char* const target1 = "10.00.00.00.C9.AC.C0.5E/50.00.40.20.01.F4.5E.B5";
    const char* const target2 = "10.00.00.00.C9.AC.C0.5E/21.00.00.24.FF.2C.4D.F3";
    const char* const qla = "qla2xxx-link-down";
    const char* const qlaPort = "21.00.00.24.FF.2C.4E.52";
    const char* const loop = "qla2xxx-private-loop";
    const char* const loopPort = "21.00.00.1B.32.0F.5F.CA";
    const char* const loopDown = "21.00.00.1B.32.0F.DA.C2";
    const char* const general = "General";
    const char* const details = "Details";
    const char* const port = "Port Attributes";
    const char* const stats = "Port Statistics";
    const char* const target = "Target";
    const Row rows[] = {
        // lpfc on a fabric: identity from the driver's attributes.
        {lpfc, lpfcPort, general, "Model:", "KV-12004-M8"},
        {lpfc, lpfcPort, general, "Description:", "Kavo KV-12004-M8 8Gb 4-port PCIe Fibre Channel Adapter"},
        {lpfc, lpfcPort, general, "Firmware Version:", "2.00A4 (U3D2.00A4), sli-3"},
        {lpfc, lpfcPort, general, "Link Status:", "Operational"},
        {lpfc, lpfcPort, general, "Driver Name:", ""},  // proc_name "(null)", no driver link
        {lpfc, lpfcPort, details, "Option ROM Version:", "2.02a2"},
        {lpfc, lpfcPort, details, "Boot BIOS:", ""},  // the driver does not tell
        {lpfc, lpfcPort, details, "IEEE Address:", ""},  // nor this
        {lpfc, lpfcPort, details, "Serial Number:", "BT04684270"},
        {lpfc, lpfcPort, details, "Hardware Version:", "31004549"},
        {lpfc, lpfcPort, details, "Node Symbolic Name:", "Kavo KV-12004-M8 FV2.00A4 DV8.3.23"},
        {lpfc, lpfcPort, details, "Ports:", ""},      // not in sysfs
        {lpfc, lpfcPort, details, "Device ID:", ""},  // no PCI ids captured
        {lpfc, lpfcPort, port, "Port Fc ID:", "4D2100"},
        {lpfc, lpfcPort, port, "Port Type:", "Fabric"},
        {lpfc, lpfcPort, port, "Supported Class of Service:", "Class 3."},
        {lpfc, lpfcPort, port, "Supported FC4 Types:",
         "00 00 01 00 00 00 00 01 \r\n00 00 00 00 00 00 00 00 \r\n00 00 00 00 00 00 00 00 \r\n00 00 00 00 00 00 00 00 "},
        {lpfc, lpfcPort, port, "Supported Speed:", "2, 4, 8 GBit/sec."},
        {lpfc, lpfcPort, port, "Current Speed:", "4 GBit/sec."},
        {lpfc, lpfcPort, port, "Max Frame Size:", "2048"},
        {lpfc, lpfcPort, port, "OS Device Name:", "host2"},
        {lpfc, lpfcPort, port, "Discovered Ports:", "4"},
        {lpfc, lpfcPort, port, "Fabric Name:", "20.01.00.05.73.DC.FA.81"},
        {lpfc, lpfcPort, stats, "Tx Frames:", "6137"},
        {lpfc, lpfcPort, stats, "Rx Words:", "530688"},
        {lpfc, lpfcPort, stats, "Loss of Sync:", "50"},
        {lpfc, lpfcPort, stats, "LIP Count", ""},  // all ones: the driver does not keep it
        {lpfc, lpfcPort, stats, "Seconds Since Last Reset:", "3241"},
        // Its two FCP targets, zoned without LUNs.
        {lpfc, target1, target, "Port WWN:", "50.00.40.20.01.F4.5E.B5"},
        {lpfc, target1, target, "Node WWN:", "20.01.00.04.02.F4.5E.B5"},
        {lpfc, target1, target, "FC ID:", "4D1200"},
        {lpfc, target1, target, "SCSI Bus Number:", "0"},
        {lpfc, target1, target, "SCSI Target Number:", "0"},
        {lpfc, target1, target, "SCSI OS LUN:", ""},
        {lpfc, target1, target, "FCP LUN:", ""},
        {lpfc, target1, target, "OS Device Name:", ""},
        {lpfc, target1, target, "Vendor ID:", "Unavailable"},
        {lpfc, target1, target, "Capacity:", "Unavailable"},
        {lpfc, target2, target, "FC ID:", "4D1800"},
        {lpfc, target2, target, "Node WWN:", "20.00.00.24.FF.2C.4D.F3"},
        {lpfc, target2, target, "SCSI Target Number:", "1"},
        // qla2xxx with the link down.
        {qla, qlaPort, general, "Model:", "NV-2562"},
        {qla, qlaPort, general, "Driver Name:", ""},  // proc_name "(null)"
        {qla, qlaPort, general, "Driver Version:", "8.03.05.01.06.1-k0"},
        {qla, qlaPort, general, "Firmware Version:", "5.03.13 (d5)"},
        {qla, qlaPort, details, "Option ROM Version:", "2.16"},
        {qla, qlaPort, details, "Boot BIOS:", ""},
        {qla, qlaPort, details, "Serial Number:", "RFD1044G43952"},
        {qla, qlaPort, port, "Port Fc ID:", "0"},
        {qla, qlaPort, port, "Port Type:", "Unknown"},
        {qla, qlaPort, port, "Port State:", "Operational"},  // the old driver's "Online"
        {qla, qlaPort, port, "Current Speed:", "Not being reported"},
        {qla, qlaPort, port, "Supported Speed:", "1, 2, 4, 8 GBit/sec."},
        {qla, qlaPort, port, "Max Frame Size:", ""},    // no maxframe_size
        {qla, qlaPort, port, "Discovered Ports:", ""},  // no list of remote ports
        {qla, qlaPort, port, "Fabric Name:", "00.00.00.00.00.00.00.00"},
        {qla, qlaPort, stats, "Tx Frames:", "0"},
        {qla, qlaPort, stats, "Tx Words:", ""},
        {qla, qlaPort, stats, "Error Frames:", ""},
        {qla, qlaPort, stats, "Seconds Since Last Reset:", ""},
        {qla, "No Fabric Attachment", "Fabric", "Name:", "00.00.00.00.00.00.00.00"},
        // Built from systool output: the model from the symbolic name.
        {"qla2xxx-two-fabrics", "50.01.43.80.24.2B.97.50", general, "Model:", "NV-2572"},
        {"qla2xxx-two-fabrics", "50.01.43.80.24.2B.97.50", port, "Port Fc ID:", "960D0D"},
        {"qla2xxx-two-fabrics", "50.01.43.80.24.2B.97.50", port, "Current Speed:", "8 GBit/sec."},
        {"qla2xxx-two-fabrics", "50.01.43.80.24.2B.97.52", port, "Fabric Name:", "10.00.00.05.1E.A3.3B.79"},
        {"qla2xxx-two-fabrics", "50.01.43.80.24.2B.97.50", details, "Device ID:", ""},
        {"qla2xxx-two-fabrics", "10.00.00.05.1E.A3.38.B9", "Fabric", "Name:", "10.00.00.05.1E.A3.38.B9"},
        {loop, loopPort, general, "Model:", "NV-2460"},
        // No firmware or driver version attribute: both from the symbolic name.
        {loop, loopPort, general, "Firmware Version:", "8.06.00"},
        {loop, loopPort, general, "Driver Version:", "8.07.00.38.07.4-k1"},
        {"lpfc-8g-16g", "10.00.00.90.FA.53.4C.D0", general, "Firmware Version:", "1.1.21.8"},
        {"lpfc-8g-16g", "10.00.00.90.FA.53.4C.D0", general, "Driver Version:", "11.0.0.10"},
        {loop, loopPort, details, "Device ID:", "2432"},
        {loop, loopPort, port, "Port Type:", "Private loop"},
        {loop, loopPort, port, "Port Fc ID:", "EF"},
        {loop, loopPort, port, "Current Speed:", "4 GBit/sec."},
        {loop, loopPort, port, "Fabric Name:", "00.00.00.00.00.00.00.00"},
        {loop, loopDown, general, "Link Status:", "Link down"},
        {loop, loopDown, port, "Current Speed:", "Not being reported"},
        {"lpfc-8g-16g", "10.00.00.90.FA.53.4C.D0", general, "Model:", "KV-16002B-E"},
        {"lpfc-8g-16g", "10.00.00.90.FA.53.4C.D0", port, "Current Speed:", "8 GBit/sec."},
        {"lpfc-8g-16g", "10.00.00.90.FA.53.4C.D1", port, "Current Speed:", "16 GBit/sec."},
        {"lpfc-8g-16g", "10.00.00.90.FA.53.4C.D1", port, "Supported Speed:", "4, 8, 16 GBit/sec."},
        {"lpfc-8g-16g", "10.00.00.90.FA.53.4C.D1", port, "Max Frame Size:", "2048"},
        {"lpfc-8g-16g", "10.00.00.90.FA.53.4C.D1", port, "Port Fc ID:", "20D00"},
        {"lpfc-fcoe-10g", "50.06.0B.00.00.C2.8A.0C", general, "Model:", "KV-554F"},
        {"lpfc-fcoe-10g", "50.06.0B.00.00.C2.8A.0C", port, "Supported Speed:", "10 GBit/sec."},
        {"lpfc-fcoe-10g", "50.06.0B.00.00.C2.8A.0C", port, "Current Speed:", "10 GBit/sec."},
        {"lpfc-fcoe-10g", "50.06.0B.00.00.C2.8A.0C", port, "Node WWN:", "50.06.0B.00.00.C2.8A.0D"},
        {"fixture-point-to-point", "10.00.E0.07.1B.CE.95.F2", general, "Model:", "KV-1100E2P"},
        {"fixture-point-to-point", "10.00.E0.07.1B.CE.95.F2", port, "Port Type:", "Point-to-point"},
        {"fixture-point-to-point", "10.00.E0.07.1B.CE.95.F2", port, "Current Speed:", "16 GBit/sec."},
        {"fixture-point-to-point", "10.00.E0.07.1B.CE.95.F2", port, "Port Fc ID:", "2"},
        {"fixture-point-to-point", "10.00.E0.07.1B.CE.95.F2", stats, "NOS Count:", "18"},
        {"fixture-point-to-point", "10.00.E0.07.1B.CE.95.F2", stats, "Dumped Frames:", ""},
        {"fixture-point-to-point", "10.00.E0.07.1B.CE.95.F2", stats, "Seconds Since Last Reset:", "7"},
    };
    for (const Row& row : rows) {
        QTest::addRow("%s %s %s", row.capture, row.item, row.label)
            << QString::fromUtf8(row.capture) << QString::fromUtf8(row.item) << QString::fromUtf8(row.page)
            << QString::fromUtf8(row.label) << QString::fromUtf8(row.text);
    }
}

void TestLinuxDiscovery::captureTexts()
{
    QFETCH(QString, capture);
    QFETCH(QString, item);
    QFETCH(QString, page);
    QFETCH(QString, label);
    QFETCH(QString, text);
    const CaptureView& view = Capture(capture);
    QVERIFY2(view.failure.isEmpty(), qPrintable(view.failure));
    const QString key = item + QLatin1Char('|') + page + QLatin1Char('|') + label;
    QVERIFY2(view.texts.contains(key), qPrintable(QStringLiteral("nothing shows ") + key));
    QCOMPARE(view.texts.value(key), text);
}

void TestLinuxDiscovery::withoutPermissionTheDeviceReadsAreUnavailable()
{
    SysfsTree tree;
    BuildHost(tree);
    auto scsi = std::make_shared<NoPermission>();
    kavo::setBackendChooserForTests([&] { return BackendOn(tree.root(), tree.deviceDir(), scsi); });
    QCOMPARE(Kavo_InitLib(), KAVO_OK);
    {
        BasicDiscovery<CHBATreeCtrl> discovery;
        QVERIFY(discovery.RunPass());
        const QJsonObject root = TreeAsJson(discovery.m_tree, true, CValueFormatter()).toJsonObject();
        const QJsonObject host = Only(root);
        QCOMPARE(host[QStringLiteral("text")].toString(), kHostName);
        const QJsonObject adapter = Only(host);
        QCOMPARE(adapter[QStringLiteral("text")].toString(), QStringLiteral("NV-2562 - 21.00.00.24.FF.3D.D4.E2"));
        QCOMPARE(adapter[QStringLiteral("hba")][QStringLiteral("model")].toString(), QStringLiteral("NV-2562"));
        const QJsonValue port = adapter[QStringLiteral("port")];
        QCOMPARE(port[QStringLiteral("speed")][QStringLiteral("text")].toString(), QStringLiteral("8 GBit/sec."));
        QCOMPARE(port[QStringLiteral("speed")][QStringLiteral("gbit")].toArray(), QJsonArray{8});
        QCOMPARE(port[QStringLiteral("discoveredPorts")].toInt(), 2);  // the array and the other initiator

        const QJsonObject target = Only(adapter);
        QCOMPARE(target[QStringLiteral("text")].toString(), QStringLiteral("50.06.01.60.3E.E0.A1.B2"));
        QCOMPARE(target[QStringLiteral("osDeviceName")].toString(), tree.deviceDir() + QStringLiteral("/sdb"));
        // The pages say "Unavailable"; JSON says the device did not answer.
        for (const char* key : {"vendorId", "productId", "revision", "capacity"})
            QVERIFY2(target[QLatin1String(key)].isNull(), key);
        QStringList luns;
        for (const QJsonValue& lun : target[QStringLiteral("children")].toArray())
            luns << lun[QStringLiteral("text")].toString();
        QCOMPARE(luns, (QStringList{"LUN   0", "LUN   1"}));
        QVERIFY(scsi->commands > 0);  // the commands were tried, not skipped
    }
    QCOMPARE(Kavo_ExitLib(), KAVO_OK);
    kavo::setBackendChooserForTests({});
}

QTEST_MAIN(TestLinuxDiscovery)
#include "tst_linuxdiscovery.moc"
