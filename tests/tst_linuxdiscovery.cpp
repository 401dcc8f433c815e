// Discovery through the library's Linux backend, for a user who may not open the SCSI devices:
// what sysfs gives shows, the LUNs the kernel found show, and only what needs the device itself
// (INQUIRY, READ CAPACITY) reads "Unavailable".
#include "backendfactory.h"
#include "discoveryharness.h"
#include "linux/linuxbackend.h"
#include "model/treereport.h"
#include "model/valueformatter.h"
#include "tst_linux_sysfstree.h"

#include <QJsonArray>
#include <QTest>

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
                     {QStringLiteral("model_name"), Line("QLE2562")},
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

}  // namespace

class TestLinuxDiscovery : public QObject
{
    Q_OBJECT

private slots:
    void withoutPermissionTheDeviceReadsAreUnavailable();
};

void TestLinuxDiscovery::withoutPermissionTheDeviceReadsAreUnavailable()
{
    SysfsTree tree;
    BuildHost(tree);
    auto scsi = std::make_shared<NoPermission>();
    kavo::setBackendChooserForTests([&] {
        LinuxBackendConfig config;
        config.sysfsRoot = tree.root();
        config.deviceDir = tree.deviceDir();
        config.hostName = kHostName;
        config.scsi = scsi;
        return kavo::BackendChoice{std::make_shared<LinuxBackend>(std::move(config)), KAVO_OK, {},
                                   KAVO_SAN_LOCAL_ADAPTERS, kHostName};
    });
    QCOMPARE(Kavo_InitLib(), KAVO_OK);
    {
        BasicDiscovery<CHBATreeCtrl> discovery(kHostName);
        QVERIFY(discovery.RunPass());
        const QJsonObject root = TreeAsJson(discovery.m_tree, CValueFormatter());
        const QJsonObject host = Only(root);
        QCOMPARE(host[QStringLiteral("text")].toString(), kHostName);
        const QJsonObject adapter = Only(host);
        QCOMPARE(adapter[QStringLiteral("text")].toString(), QStringLiteral("QLE2562 - 21.00.00.24.FF.3D.D4.E2"));
        QCOMPARE(adapter[QStringLiteral("model")].toString(), QStringLiteral("QLE2562"));
        QCOMPARE(adapter[QStringLiteral("speed")].toString(), QStringLiteral("8 GBit/sec."));
        QCOMPARE(adapter[QStringLiteral("discoveredPorts")].toInt(), 2);  // the array and the other initiator

        const QJsonObject target = Only(adapter);
        QCOMPARE(target[QStringLiteral("text")].toString(), QStringLiteral("50.06.01.60.3E.E0.A1.B2"));
        QCOMPARE(target[QStringLiteral("osDeviceName")].toString(), tree.deviceDir() + QStringLiteral("/sdb"));
        for (const char* key : {"vendorId", "productId", "revision", "capacity", "blockLength"})
            QCOMPARE(target[QLatin1String(key)].toString(), QStringLiteral("Unavailable"));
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
