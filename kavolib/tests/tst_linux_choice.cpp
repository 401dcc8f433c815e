// Which SAN the library serves, chosen from the environment, and what it says it serves: the
// host's own adapters by default when it has any, a topology file when one is named, else the
// demo SAN.
#include "backendfactory.h"
#include "kavoapi.h"
#include "sim/topologyloader.h"
#include "tst_linux_sysfstree.h"

#include <QDir>
#include <QtTest>

using namespace linuxtest;

namespace {

enum class Sysfs { WithAdapter, WithoutAdapters };
enum class File { None, Good, Broken };

struct Environment
{
    QByteArray backend;
    File file = File::None;
    Sysfs sysfs = Sysfs::WithoutAdapters;
};

QString goodTopology()
{
    return QDir(QStringLiteral(KAVO_TEST_TOPOLOGY_DIR)).filePath(QStringLiteral("san-api.json"));
}

void addAdapter(SysfsTree& tree)
{
    HostSpec host;
    host.host = 7;
    host.fcHost = onlineFabricPort(QStringLiteral("0x21000024ff3dd4e2"), QStringLiteral("0x20000024ff3dd4e2"),
                                   QStringLiteral("0x100000051e0a1b2c"), QStringLiteral("0x010200"));
    tree.addHost(host);
}

}  // namespace

Q_DECLARE_METATYPE(Environment)

class TestLinuxChoice : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void choice_data();
    void choice();
    void noSourceWithoutALibrary();
    void linuxWithoutAdaptersSaysWhy_data();
    void linuxWithoutAdaptersSaysWhy();
};

void TestLinuxChoice::cleanup()
{
    Kavo_ExitLib();
    for (const char* name : {"KAVO_BACKEND", "KAVO_TOPOLOGY", "KAVO_SYSFS_ROOT", "KAVO_DEV_DIR"})
        qunsetenv(name);
}

void TestLinuxChoice::choice_data()
{
    QTest::addColumn<Environment>("environment");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("localAdapters");  // -1: the demo SAN's, whatever their number

    QTest::addColumn<bool>("saysWhyNone");  // the source says why this host's adapters are not served

    using enum File;
    using enum Sysfs;
    QTest::newRow("default, host with an adapter") << Environment{"", None, WithAdapter} << int(KAVO_OK)
                                                   << int(KAVO_SAN_LOCAL_ADAPTERS) << 1 << false;
    QTest::newRow("default, host without adapters") << Environment{"", None, WithoutAdapters} << int(KAVO_OK)
                                                     << int(KAVO_SAN_DEMO) << -1 << true;
    QTest::newRow("default, a file named on a host with an adapter")
        << Environment{"", Good, WithAdapter} << int(KAVO_OK) << int(KAVO_SAN_TOPOLOGY_FILE) << 2 << false;
    QTest::newRow("default, a broken file") << Environment{"", Broken, WithAdapter} << int(KAVO_ERR_BAD_DATA)
                                            << int(KAVO_SAN_TOPOLOGY_FILE) << 0 << false;
    QTest::newRow("sim on a host with an adapter") << Environment{"sim", None, WithAdapter} << int(KAVO_OK)
                                                   << int(KAVO_SAN_DEMO) << -1 << false;
    QTest::newRow("simulated, the older name") << Environment{"simulated", Good, WithoutAdapters} << int(KAVO_OK)
                                               << int(KAVO_SAN_TOPOLOGY_FILE) << 2 << false;
    QTest::newRow("linux on a host with an adapter") << Environment{"linux", Good, WithAdapter} << int(KAVO_OK)
                                                     << int(KAVO_SAN_LOCAL_ADAPTERS) << 1 << false;
    QTest::newRow("linux on a host without adapters") << Environment{"linux", None, WithoutAdapters}
                                                      << int(KAVO_OK) << int(KAVO_SAN_LOCAL_ADAPTERS) << 0 << true;
}

void TestLinuxChoice::choice()
{
    QFETCH(Environment, environment);
    QFETCH(int, status);
    QFETCH(int, kind);
    QFETCH(int, localAdapters);
    QFETCH(bool, saysWhyNone);

    SysfsTree tree;
    if (environment.sysfs == Sysfs::WithAdapter)
        addAdapter(tree);
    qputenv("KAVO_SYSFS_ROOT", tree.root().toLocal8Bit());
    qputenv("KAVO_DEV_DIR", tree.deviceDir().toLocal8Bit());
    qputenv("KAVO_BACKEND", environment.backend);
    QTemporaryDir scratch;
    const QString broken = scratch.filePath(QStringLiteral("broken.json"));
    QFile(broken).open(QIODevice::WriteOnly);  // empty: not a topology
    const QString file = environment.file == File::Good ? goodTopology() : environment.file == File::Broken ? broken : QString();
    if (!file.isEmpty())
        qputenv("KAVO_TOPOLOGY", file.toLocal8Bit());

    QCOMPARE(Kavo_InitLib(), status);
    KavoSanSource source;
    std::memset(&source, 0xEE, sizeof source);
    QCOMPARE(Kavo_GetSanSource(&source), KAVO_OK);
    QCOMPARE(int(source.kind), kind);
    // The demo's local host has a name of its own: nobody takes the demo for this machine.
    const QString expectedName = kind == KAVO_SAN_TOPOLOGY_FILE ? file
                                 : kind == KAVO_SAN_DEMO      ? QStringLiteral("demo-local-host")
                                                              : kavo::defaultLocalHostName();
    QCOMPARE(QString::fromUtf8(source.name), expectedName);
    const QString whyNone = QStringLiteral("no FC host found under %1: class/fc_host is empty").arg(tree.root());
    QCOMPARE(QString::fromUtf8(source.noLocalAdapters), saysWhyNone ? whyNone : QString());
    if (localAdapters >= 0)
        QCOMPARE(Kavo_GetNumberOfLocalAdapters(), std::uint32_t(localAdapters));
    else
        QVERIFY(Kavo_GetNumberOfLocalAdapters() > 0);
    QCOMPARE(Kavo_GetSanSource(nullptr), KAVO_ERR_ARGUMENT);
}

void TestLinuxChoice::noSourceWithoutALibrary()
{
    KavoSanSource source{};
    QCOMPARE(Kavo_GetSanSource(&source), KAVO_ERR_LINK_UNAVAILABLE);
    qputenv("KAVO_BACKEND", "hardware");
    QCOMPARE(Kavo_InitLib(), KAVO_ERR_NOT_SUPPORTED);
    QCOMPARE(Kavo_GetSanSource(&source), KAVO_ERR_LINK_UNAVAILABLE);
}

void TestLinuxChoice::linuxWithoutAdaptersSaysWhy_data()
{
    QTest::addColumn<QByteArray>("backend");
    QTest::addColumn<bool>("withAdapter");
    QTest::addColumn<QString>("message");  // %1: the root
    QTest::newRow("linux asked for, nothing there") << QByteArray("linux") << false
                                                   << "no FC host found under %1: class/fc_host is empty";
    QTest::newRow("linux asked for, an adapter") << QByteArray("linux") << true << "";
    QTest::newRow("the default on a host without adapters: the demo, no word") << QByteArray() << false << "";
}

// The library tells why it serves an empty SAN; Kavo_InitLib puts the message on stderr.
void TestLinuxChoice::linuxWithoutAdaptersSaysWhy()
{
    QFETCH(QByteArray, backend);
    QFETCH(bool, withAdapter);
    QFETCH(QString, message);
    SysfsTree tree;
    if (withAdapter)
        addAdapter(tree);
    qputenv("KAVO_SYSFS_ROOT", tree.root().toLocal8Bit());
    qputenv("KAVO_BACKEND", backend);
    const kavo::BackendChoice choice = kavo::chooseBackend();
    QVERIFY(choice.backend != nullptr);
    QCOMPARE(choice.status, KAVO_OK);
    QCOMPARE(choice.error, message.isEmpty() ? QString() : message.arg(tree.root()));
}

QTEST_GUILESS_MAIN(TestLinuxChoice)
#include "tst_linux_choice.moc"
