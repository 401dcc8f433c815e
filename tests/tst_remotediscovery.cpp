// Remote discovery through the Linux backend against the simulated SAN it stands for: the same
// topology is served once by the simulated backend, and once as a synthetic sysfs tree of the
// local host's ports with the topology's fabrics answering FDMI and the name server. The JSON of
// both whole passes must agree, once what a fabric cannot carry is left out of both.
#include "backendfactory.h"
#include "discoveryharness.h"
#include "fabric/fabricemulator.h"
#include "linux/linuxbackend.h"
#include "model/treejson.h"
#include "model/valueformatter.h"
#include "platform/clock.h"
#include "sim/simulatedsan.h"
#include "tst_linux_sysfstree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <algorithm>
#include <bit>

using namespace kavo::fabric;
using namespace kavo::linux_fc;
using kavo::AdapterSpec;
using kavo::Topology;
using kavo::WwnBytes;

namespace {

const QString kLocalHost = QStringLiteral("dbhost01");

// What the fabric cannot carry, left out of both passes before they are compared:
// - every adapter's statistics: a remote adapter's are not reachable (2, "Unavailable");
// - every adapter's targets and LUNs: the fabric says nothing of what a remote host sees;
// - HBA fields FDMI has no attribute for: driver name, PCI device id, the operational and SLI
//   firmware names, the IEEE address, the boot BIOS state;
// - a host's firmware and driver locations (server list 0x102, 0x103): FDMI has none;
// - of a local adapter, all but what identifies it: its attributes come from sysfs, whose mapping
//   the Linux backend's own tests check driver by driver.
const QStringList kHbaFieldsFdmiLacks{QStringLiteral("driverName"),       QStringLiteral("deviceId"),
                                      QStringLiteral("operationalFirmwareName"), QStringLiteral("sli1FirmwareName"),
                                      QStringLiteral("sli2FirmwareName"), QStringLiteral("ieeeAddress"),
                                      QStringLiteral("bootBiosEnabled")};
const QStringList kHostFieldsFdmiLacks{QStringLiteral("firmwareLocation"), QStringLiteral("driverLocation")};
const QStringList kLocalHbaFieldsKept{QStringLiteral("hostName"), QStringLiteral("model"), QStringLiteral("serialNumber"),
                                      QStringLiteral("nodeWwn")};
const QStringList kLocalPortFieldsKept{QStringLiteral("portWwn"), QStringLiteral("fcId"), QStringLiteral("fabricWwn")};

WwnBytes wwn(std::uint64_t value)
{
    WwnBytes bytes{};
    for (int i = 0; i < 8; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (56 - 8 * i));
    return bytes;
}

std::uint64_t number(const WwnBytes& bytes)
{
    std::uint64_t value = 0;
    for (const std::uint8_t byte : bytes)
        value = (value << 8) | byte;
    return value;
}

constexpr std::uint64_t kFabricOne = 0x100000051e0a0001, kFabricTwo = 0x100000051e0b0001;

AdapterSpec adapter(std::uint64_t port, std::uint64_t node, std::uint64_t fabric, std::uint32_t fcId, std::uint32_t type)
{
    AdapterSpec a;
    a.portWwn = wwn(port);
    a.nodeWwn = wwn(node);
    a.fabricWwn = wwn(fabric);
    a.typeCode = type;
    a.model = type == 1 ? QStringLiteral("KV-32002-M2") : QStringLiteral("NV-2742");
    a.attr202 = QStringLiteral("Ostrel");
    a.serialNumber = QStringLiteral("SN%1").arg(node & 0xFFFF, 4, 16, QLatin1Char('0'));
    a.description = a.model + QStringLiteral(" 2-port 32Gb FC adapter");
    a.nodeSymbolicName = a.model + QStringLiteral(" FV12.8.351.47 DV14.0.0.4");
    a.hardwareVersion = QStringLiteral("0000000b");
    a.optionRomVersion = QStringLiteral("12.8.351.0");
    a.bootBios = true;  // a disabled boot BIOS empties the option ROM version the window shows
    a.firmwareVersion = QStringLiteral("12.8.351.47");
    a.numberOfPorts = 2;
    a.driverName = QStringLiteral("lpfc");
    a.deviceId = 0xf400;
    a.driverVersion = QStringLiteral("14.0.0.4");
    a.portSymbolicName = a.nodeSymbolicName;
    a.fcId = fcId;
    a.portType = 5;
    a.portState = 2;
    a.supportedCos = 4;
    a.fc4Types[2] = 0x01;  // FCP
    a.supportedSpeed = 0x10 | 0x20 | 0x40;
    a.speed = 0x40;
    a.maxFrameSize = 2048;
    a.osDeviceName = QStringLiteral("host%1").arg(fcId >> 8 & 0xFF);
    a.discoveredPorts = 5;
    return a;
}

// Two fabrics; this host has a port on each, another host's HBA has one on each, a third host one
// port on fabric A.
Topology managedSan()
{
    Topology t;
    t.localHost = kLocalHost;
    t.adapterTypes = {{1, QStringLiteral("KV-32002-M2")}, {2, QStringLiteral("NV-2742")}};
    t.hosts.push_back({kLocalHost, true, {}, {},
                       {adapter(0x10000090fa010001, 0x20000090fa010000, kFabricOne, 0x010100, 1),
                        adapter(0x10000090fa010002, 0x20000090fa010000, kFabricTwo, 0x020100, 1)}});
    t.hosts.push_back({QStringLiteral("apphost02"), true, QStringLiteral("C:\\fw"), QStringLiteral("C:\\drv"),
                       {adapter(0x21000024ff020001, 0x20000024ff020000, kFabricOne, 0x010200, 2),
                        adapter(0x21000024ff020002, 0x20000024ff020000, kFabricTwo, 0x020200, 2)}});
    t.hosts.push_back({QStringLiteral("webhost03"), true, {}, {},
                       {adapter(0x10000090fa030001, 0x20000090fa030000, kFabricOne, 0x010300, 1)}});
    return t;
}

QString hex(std::uint64_t value)
{
    return QStringLiteral("0x%1").arg(value, 16, 16, QLatin1Char('0'));
}

// The local host's adapters as fc_hosts, with what identifies them (the transport's own names
// for model and serial number, as libfc drivers give them).
void addLocalAdapters(linuxtest::SysfsTree& tree, const Topology& topology)
{
    int hostNumber = 3;
    for (const kavo::HostSpec& host : topology.hosts) {
        if (host.name != topology.localHost)
            continue;
        for (const AdapterSpec& a : host.adapters) {
            linuxtest::HostSpec spec;
            spec.host = hostNumber++;
            spec.fcHost = linuxtest::onlineFabricPort(hex(number(a.portWwn)), hex(number(a.nodeWwn)),
                                                      hex(a.fabricWwn ? number(*a.fabricWwn) : 0),
                                                      QStringLiteral("0x%1").arg(a.fcId, 6, 16, QLatin1Char('0')));
            spec.fcHost.insert(QStringLiteral("model"), a.model + QLatin1Char('\n'));
            spec.fcHost.insert(QStringLiteral("serial_number"), a.serialNumber + QLatin1Char('\n'));
            spec.scsiHost = {{QStringLiteral("proc_name"), QStringLiteral("fcoe\n")}};
            tree.addHost(spec);
        }
    }
}

// One whole pass, grouped by host and by fabric, as velmora-cli's JSON.
QJsonArray runPasses(const std::function<kavo::BackendChoice()>& chooser)
{
    platform::ManualClock clock;  // the pause at the end of a pass need not be waited out
    platform::ScopedClockSource scopedClock(clock);
    kavo::setBackendChooserForTests(chooser);
    QJsonArray passes;
    if (Kavo_InitLib() == KAVO_OK) {
        Discovery discovery;
        const CValueFormatter formatter;
        for (const bool byHost : {true, false}) {
            if (!discovery.RunPass(byHost))
                break;
            passes.append(TreeAsJson(discovery.m_tree, byHost, formatter).toJsonObject());
        }
    }
    Kavo_ExitLib();
    kavo::setBackendChooserForTests({});
    return passes;
}

QJsonArray simulatedPasses(const Topology& topology)
{
    return runPasses([topology] {
        return kavo::BackendChoice{std::make_shared<kavo::SimulatedSan>(topology), KAVO_OK, {},
                                   KAVO_SAN_TOPOLOGY_FILE, kLocalHost};
    });
}

QJsonArray linuxPasses(const Topology& topology,
                       kavo::fcgs::fdmi::GhatLayout ghatLayout = kavo::fcgs::fdmi::GhatLayout::WithIdentifier)
{
    linuxtest::SysfsTree tree;
    addLocalAdapters(tree, topology);
    FabricEmulatorOptions options;
    options.ghatLayout = ghatLayout;
    auto fabric = std::make_shared<FabricEmulator>(topology, options);
    return runPasses([&tree, fabric] {
        LinuxBackendConfig config;
        config.sysfsRoot = tree.root();
        config.deviceDir = tree.deviceDir();
        config.hostName = kLocalHost;
        config.fabric = fabric;
        return kavo::BackendChoice{std::make_shared<LinuxBackend>(std::move(config)), KAVO_OK, {},
                                   KAVO_SAN_LOCAL_ADAPTERS, kLocalHost};
    });
}

QJsonObject keepOnly(const QJsonObject& object, const QStringList& keys)
{
    QJsonObject kept;
    for (const QString& key : keys)
        kept.insert(key, object.value(key));
    return kept;
}

QJsonObject withoutKeys(QJsonObject object, const QStringList& keys)
{
    for (const QString& key : keys)
        object.remove(key);
    return object;
}

bool isLocalAdapter(const QJsonObject& adapterItem, const QSet<QString>& localPorts)
{
    return localPorts.contains(adapterItem[QStringLiteral("port")][QStringLiteral("portWwn")].toString());
}

QJsonObject comparable(QJsonObject item, const QSet<QString>& localPorts)
{
    const QString kind = item[QStringLiteral("kind")].toString();
    if (kind == QLatin1String("adapter")) {
        item.remove(QStringLiteral("statistics"));
        item.remove(QStringLiteral("children"));
        const bool local = isLocalAdapter(item, localPorts);
        const QJsonObject hba = item[QStringLiteral("hba")].toObject();
        const QJsonObject port = item[QStringLiteral("port")].toObject();
        item[QStringLiteral("hba")] = local ? keepOnly(hba, kLocalHbaFieldsKept) : withoutKeys(hba, kHbaFieldsFdmiLacks);
        if (local)
            item[QStringLiteral("port")] = keepOnly(port, kLocalPortFieldsKept);
        return item;
    }
    if (kind == QLatin1String("host"))
        item = withoutKeys(item, kHostFieldsFdmiLacks);
    if (kind == QLatin1String("root"))
        item.remove(QStringLiteral("targets"));
    // Records arrive from several threads at once: the order of a group's adapters is theirs.
    QJsonArray children;
    for (const QJsonValue& child : item[QStringLiteral("children")].toArray())
        children.append(comparable(child.toObject(), localPorts));
    std::vector<QJsonValue> sorted(children.begin(), children.end());
    std::sort(sorted.begin(), sorted.end(), [](const QJsonValue& a, const QJsonValue& b) {
        return a[QStringLiteral("text")].toString() < b[QStringLiteral("text")].toString();
    });
    QJsonArray ordered;
    for (const QJsonValue& child : sorted)
        ordered.append(child);
    item[QStringLiteral("children")] = ordered;
    return item;
}

QSet<QString> localPortTexts(const Topology& topology)
{
    QSet<QString> ports;
    const CValueFormatter f;
    for (const kavo::HostSpec& host : topology.hosts) {
        if (host.name != topology.localHost)
            continue;
        for (const AdapterSpec& a : host.adapters)
            ports << f.FormatWwn(std::bit_cast<WWN>(a.portWwn)).toLower().replace(QLatin1Char('.'), QLatin1Char(':'));
    }
    return ports;
}

QByteArray comparableText(const QJsonArray& passes, const QSet<QString>& localPorts)
{
    QJsonArray out;
    for (const QJsonValue& pass : passes)
        out.append(comparable(pass.toObject(), localPorts));
    return QJsonDocument(out).toJson(QJsonDocument::Indented);
}

// The adapter items of a pass, by their port WWN.
QStringList adapterPorts(const QJsonValue& item)
{
    QStringList ports;
    if (item[QStringLiteral("kind")].toString() == QLatin1String("adapter"))
        ports << item[QStringLiteral("port")][QStringLiteral("portWwn")].toString();
    for (const QJsonValue& child : item[QStringLiteral("children")].toArray())
        ports << adapterPorts(child);
    return ports;
}

QJsonValue findAdapter(const QJsonValue& item, const QString& port)
{
    if (item[QStringLiteral("kind")].toString() == QLatin1String("adapter")
        && item[QStringLiteral("port")][QStringLiteral("portWwn")].toString() == port)
        return item;
    for (const QJsonValue& child : item[QStringLiteral("children")].toArray()) {
        const QJsonValue found = findAdapter(child, port);
        if (!found.isUndefined())
            return found;
    }
    return QJsonValue(QJsonValue::Undefined);
}

// Removes the adapter with that port WWN, and its group when it was the group's only adapter.
QJsonObject withoutAdapter(QJsonObject item, const QString& port)
{
    QJsonArray kept;
    for (const QJsonValue& child : item[QStringLiteral("children")].toArray()) {
        if (child[QStringLiteral("kind")].toString() == QLatin1String("adapter")
            && child[QStringLiteral("port")][QStringLiteral("portWwn")].toString() == port)
            continue;
        const QJsonObject pruned = withoutAdapter(child.toObject(), port);
        const bool emptyGroup = pruned[QStringLiteral("kind")].toString() != QLatin1String("adapter")
                                && pruned[QStringLiteral("children")].toArray().isEmpty();
        if (!emptyGroup)
            kept.append(pruned);
    }
    item[QStringLiteral("children")] = kept;
    return item;
}

}  // namespace

class TestRemoteDiscovery : public QObject
{
    Q_OBJECT

private slots:
    void managedHostsAsTheSimulatedSanShowsThem_data();
    void managedHostsAsTheSimulatedSanShowsThem();
    void unmanagedHostShowsWhatTheNameServerSays();
    void localPortsInDifferentZonesShowEachTheirOwn();
    void nameServerInitiatorStaysOnlineWhenItsPagesRefresh();
};

// In both layouts fabrics send GHAT's accept in.
void TestRemoteDiscovery::managedHostsAsTheSimulatedSanShowsThem_data()
{
    QTest::addColumn<int>("ghatLayout");
    QTest::newRow("GHAT with the HBA identifier") << int(kavo::fcgs::fdmi::GhatLayout::WithIdentifier);
    QTest::newRow("GHAT without it") << int(kavo::fcgs::fdmi::GhatLayout::WithoutIdentifier);
}

void TestRemoteDiscovery::managedHostsAsTheSimulatedSanShowsThem()
{
    QFETCH(int, ghatLayout);
    const Topology topology = managedSan();
    const QJsonArray simulated = simulatedPasses(topology);
    const QJsonArray linux = linuxPasses(topology, static_cast<kavo::fcgs::fdmi::GhatLayout>(ghatLayout));
    QCOMPARE(simulated.size(), 2);
    QCOMPARE(linux.size(), 2);
    QCOMPARE(adapterPorts(linux[0]).size(), 5);  // two local ports, three remote ones
    const QSet<QString> local = localPortTexts(topology);
    const QByteArray expected = comparableText(simulated, local);
    const QByteArray actual = comparableText(linux, local);
    if (actual != expected)
        qWarning().noquote() << "simulated:\n" << expected << "\nLinux backend:\n" << actual;
    QVERIFY(actual == expected);
}

void TestRemoteDiscovery::unmanagedHostShowsWhatTheNameServerSays()
{
    Topology topology = managedSan();
    AdapterSpec backup = adapter(0x21000024ff040001, 0x20000024ff040000, kFabricOne, 0x010400, 2);
    backup.nodeSymbolicName = QStringLiteral("NV-2742 FW:v9.06.02 DVR:v10.02.07.400-k");
    topology.hosts.push_back({QStringLiteral("backup04"), false, {}, {}, {backup}});
    const QJsonArray simulated = simulatedPasses(topology);
    const QJsonArray linux = linuxPasses(topology);
    QCOMPARE(linux.size(), 2);
    const QString backupPort = QStringLiteral("21:00:00:24:ff:04:00:01");
    // The simulated SAN answers 190 for an unmanaged host's adapter: it is not shown. The fabric
    // lists it as an initiator zoned with this host, and the Linux backend shows it with what the
    // name server says of it.
    QVERIFY(!adapterPorts(simulated[0]).contains(backupPort));
    QVERIFY(adapterPorts(linux[0]).contains(backupPort));
    const QJsonValue shown = findAdapter(linux[0], backupPort);
    QCOMPARE(shown[QStringLiteral("text")].toString(), QStringLiteral("NV-2742 - 21.00.00.24.FF.04.00.01"));
    const QJsonValue hba = shown[QStringLiteral("hba")];
    QCOMPARE(hba[QStringLiteral("hostName")].toString(), QStringLiteral("20.00.00.24.FF.04.00.00"));
    QCOMPARE(hba[QStringLiteral("nodeWwn")].toString(), QStringLiteral("20:00:00:24:ff:04:00:00"));
    QCOMPARE(hba[QStringLiteral("nodeSymbolicName")].toString(), backup.nodeSymbolicName);
    QVERIFY(hba[QStringLiteral("serialNumber")].isNull());
    QVERIFY(hba[QStringLiteral("firmwareVersion")].isNull());
    const QJsonValue port = shown[QStringLiteral("port")];
    QCOMPARE(port[QStringLiteral("fcId")].toInteger(), 0x010400);
    // Listed by the name server, so logged in; its classes as it logged in (GCS_ID).
    QCOMPARE(port[QStringLiteral("state")][QStringLiteral("name")].toString(), QStringLiteral("online"));
    QCOMPARE(port[QStringLiteral("supportedClassesOfService")][QStringLiteral("classes")].toArray(), QJsonArray{3});
    QCOMPARE(port[QStringLiteral("fabricWwn")].toString(), QStringLiteral("10:00:00:05:1e:0a:00:01"));
    QVERIFY(port[QStringLiteral("speed")][QStringLiteral("code")].toInteger() == 0);
    QVERIFY(shown[QStringLiteral("statistics")].isNull());

    // Everything else is as the simulated SAN shows it.
    const QSet<QString> local = localPortTexts(topology);
    QJsonArray pruned;
    for (const QJsonValue& pass : linux)
        pruned.append(withoutAdapter(pass.toObject(), backupPort));
    // The root's counts left aside: the Linux tree has one more host and adapter.
    const auto dropCounts = [](QJsonArray passes) {
        for (qsizetype i = 0; i < passes.size(); ++i) {
            QJsonObject pass = passes[i].toObject();
            for (const char* key : {"hosts", "fabrics", "adapters"})
                pass.remove(QLatin1String(key));
            passes[i] = pass;
        }
        return passes;
    };
    QCOMPARE(comparableText(dropCounts(pruned), local), comparableText(dropCounts(simulated), local));
}

// The General page reads the port's attributes again every 5 seconds and marks the adapter when
// its state is not online: an initiator only the name server lists must read online then too.
void TestRemoteDiscovery::nameServerInitiatorStaysOnlineWhenItsPagesRefresh()
{
    Topology topology = managedSan();
    AdapterSpec backup = adapter(0x21000024ff040001, 0x20000024ff040000, kFabricOne, 0x010400, 2);
    topology.hosts.push_back({QStringLiteral("backup04"), false, {}, {}, {backup}});
    linuxtest::SysfsTree tree;
    addLocalAdapters(tree, topology);
    auto fabric = std::make_shared<FabricEmulator>(topology);
    platform::ManualClock clock;
    platform::ScopedClockSource scopedClock(clock);
    kavo::setBackendChooserForTests([&tree, fabric] {
        LinuxBackendConfig config;
        config.sysfsRoot = tree.root();
        config.deviceDir = tree.deviceDir();
        config.hostName = kLocalHost;
        config.fabric = fabric;
        return kavo::BackendChoice{std::make_shared<LinuxBackend>(std::move(config)), KAVO_OK, {},
                                   KAVO_SAN_LOCAL_ADAPTERS, kLocalHost};
    });
    QCOMPARE(Kavo_InitLib(), KAVO_OK);
    {
        Discovery discovery;
        QVERIFY(discovery.RunPass(true));
        CAdapterElement* shown = nullptr;
        for (HTREEITEM host = discovery.m_tree.FirstChildItem(discovery.m_tree.RootItem()); host && !shown;
             host = discovery.m_tree.NextSiblingItem(host)) {
            if (const HTREEITEM item = discovery.Child(host, QStringLiteral("NV-2742 - 21.00.00.24.FF.04.00.01")))
                shown = discovery.ElementOf<CAdapterElement>(item);
        }
        QVERIFY(shown);
        QCOMPARE(shown->Attention(), 0);
        QCOMPARE(shown->RefreshPortAttributes(shown->m_wwnPort), KAVO_OK);
        QCOMPARE(shown->m_nPortState, std::uint32_t{KAVO_PORT_STATE_OPERATIONAL});
        QCOMPARE(shown->Attention(), 0);
        QCOMPARE(shown->m_nSupportedCos, std::uint32_t{4});  // class 3, from GCS_ID
    }
    Kavo_ExitLib();
    kavo::setBackendChooserForTests({});
}

// Two local ports on one fabric, each zoned with another host's initiator that only the name
// server lists: each port is shown its own, so the pass shows both.
void TestRemoteDiscovery::localPortsInDifferentZonesShowEachTheirOwn()
{
    Topology topology = managedSan();
    const AdapterSpec second = adapter(0x10000090fa010003, 0x20000090fa010000, kFabricOne, 0x010110, 1);
    topology.hosts[0].adapters.push_back(second);
    const AdapterSpec backup = adapter(0x21000024ff040001, 0x20000024ff040000, kFabricOne, 0x010400, 2);
    const AdapterSpec archive = adapter(0x21000024ff050001, 0x20000024ff050000, kFabricOne, 0x010500, 2);
    topology.hosts.push_back({QStringLiteral("backup04"), false, {}, {}, {backup}});
    topology.hosts.push_back({QStringLiteral("archive05"), false, {}, {}, {archive}});
    const WwnBytes first = topology.hosts[0].adapters[0].portWwn;
    topology.zones = {{QStringLiteral("db-backup"), {first, backup.portWwn}},
                      {QStringLiteral("db-archive"), {second.portWwn, archive.portWwn}}};
    const QJsonArray linux = linuxPasses(topology);
    QCOMPARE(linux.size(), 2);
    for (const QJsonValue& pass : linux) {
        const QStringList ports = adapterPorts(pass);
        QVERIFY(ports.contains(QStringLiteral("21:00:00:24:ff:04:00:01")));
        QVERIFY(ports.contains(QStringLiteral("21:00:00:24:ff:05:00:01")));
        QCOMPARE(ports.size(), 8);  // three local ports, three registered in FDMI, the two zoned initiators
    }
}

QTEST_MAIN(TestRemoteDiscovery)
#include "tst_remotediscovery.moc"
