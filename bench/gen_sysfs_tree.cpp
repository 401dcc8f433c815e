// bench_gen_sysfs: writes a large synthetic sysfs tree (and an empty device directory) for timing
// the Linux backend: FC hosts, each with its targets and their LUNs as SCSI disks, and some remote
// initiators. The layout is the one the Linux backend's tests build (kavolib/tests), so the
// library and lsscsi read it as they read /sys.
#include "tst_linux_sysfstree.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>

#include <cstdint>

namespace {

struct Options
{
    QString output;
    int hosts = 16;
    int targets = 64;
    int luns = 16;
    int initiators = 4;
};

QString hex(std::uint64_t value)
{
    return QStringLiteral("0x%1").arg(value, 16, 16, QLatin1Char('0'));
}

QString portId(std::uint32_t value)
{
    return QStringLiteral("0x%1").arg(value, 6, 16, QLatin1Char('0'));
}

QString line(const char* text)
{
    return QLatin1String(text) + QLatin1Char('\n');
}

// The sd driver's names: sda ... sdz, sdaa ... sdzz, sdaaa ...
QString diskName(int index)
{
    QString letters;
    for (int i = index; i >= 0; i = i / 26 - 1)
        letters.prepend(QChar(static_cast<char16_t>(u'a' + i % 26)));
    return QStringLiteral("sd") + letters;
}

// The sd driver's device number of its index-th disk ("major:minor"), as block/sdX/dev prints it;
// tools such as lsscsi look the node up in /dev by it.
QString diskDevice(int index)
{
    const int group = (index & 0xf0) >> 4;
    const int major = group == 0 ? 8 : group < 8 ? 64 + group : 120 + group;
    const int minor = ((index & 0xf) << 4) | (index & 0xfff00);
    return QStringLiteral("%1:%2\n").arg(major).arg(minor);
}

int Fail(const QString& reason)
{
    QTextStream(stderr) << "bench_gen_sysfs: " << reason << '\n';
    return 1;
}

bool ParseOptions(const QCoreApplication& app, Options& options, QString& error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Writes a synthetic sysfs tree to DIR/sys and an empty device directory DIR/dev."));
    parser.addHelpOption();
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("Directory to write into; must not hold a sys/ yet."), QStringLiteral("dir"));
    const QCommandLineOption hosts(QStringLiteral("hosts"), QStringLiteral("FC hosts, the local ports (16)."),
                                   QStringLiteral("n"), QStringLiteral("16"));
    const QCommandLineOption targets(QStringLiteral("targets"), QStringLiteral("Target ports per host (64)."),
                                     QStringLiteral("n"), QStringLiteral("64"));
    const QCommandLineOption luns(QStringLiteral("luns"), QStringLiteral("LUNs per target (16)."), QStringLiteral("n"),
                                  QStringLiteral("16"));
    const QCommandLineOption initiators(QStringLiteral("initiators"),
                                        QStringLiteral("Remote initiator ports per host (4)."), QStringLiteral("n"),
                                        QStringLiteral("4"));
    parser.addOptions({output, hosts, targets, luns, initiators});
    parser.process(app);
    options.output = parser.value(output);
    bool ok[4] = {};
    options.hosts = parser.value(hosts).toInt(&ok[0]);
    options.targets = parser.value(targets).toInt(&ok[1]);
    options.luns = parser.value(luns).toInt(&ok[2]);
    options.initiators = parser.value(initiators).toInt(&ok[3]);
    if (options.output.isEmpty()) {
        error = QStringLiteral("--output DIR is required (see --help)");
        return false;
    }
    // Bounds that keep the port ids and target numbers in the kernel's ranges.
    if (!ok[0] || !ok[1] || !ok[2] || !ok[3] || options.hosts < 1 || options.hosts > 200 || options.targets < 0
        || options.targets > 4096 || options.luns < 0 || options.luns > 16384 || options.initiators < 0
        || options.initiators > 1000) {
        error = QStringLiteral("hosts 1-200, targets 0-4096, LUNs 0-16384, initiators 0-1000");
        return false;
    }
    // The sd driver numbers at most 2^20 disks.
    if (std::int64_t{options.hosts} * options.targets * options.luns > (1 << 20)) {
        error = QStringLiteral("at most 1,048,576 LUNs in all");
        return false;
    }
    return true;
}

void AddHost(linuxtest::SysfsTree& tree, int h)
{
    // Dual-port cards: two hosts per PCI device, one per function; even ports on fabric A.
    linuxtest::HostSpec port;
    port.host = h;
    port.pciFunction = QStringLiteral("0000:%1:00.%2").arg(0x10 + h / 2, 2, 16, QLatin1Char('0')).arg(h % 2);
    port.pciDevice = QStringLiteral("0x2261");
    const auto number = static_cast<std::uint64_t>(h);
    const std::uint64_t fabric = 0x1000000533000000ull + static_cast<std::uint64_t>(h % 2);
    port.fcHost = linuxtest::onlineFabricPort(hex(0x2100f4e9d4000000ull + number), hex(0x2000f4e9d4000000ull + number),
                                              hex(fabric), portId(static_cast<std::uint32_t>((0x01 + h % 2) << 16 | h << 8)));
    port.fcHost.insert(QStringLiteral("speed"), line("16 Gbit"));
    port.fcHost.insert(QStringLiteral("supported_speeds"), line("4 Gbit, 8 Gbit, 16 Gbit, 32 Gbit"));
    port.fcHost.insert(QStringLiteral("symbolic_name"), line("NV-2742 FW:v9.08.02 DVR:v10.02.08.200-k"));
    port.statistics = linuxtest::statistics(0x10000 * number);
    port.scsiHost = {
        {QStringLiteral("proc_name"), line("qla2xxx")},
        {QStringLiteral("model_name"), line("NV-2742")},
        {QStringLiteral("model_desc"), line("Norvik 32Gb 2-port FC to PCIe Gen3 x8 Adapter")},
        {QStringLiteral("serial_num"), QStringLiteral("RFE%1\n").arg(1900000 + h / 2)},
        {QStringLiteral("fw_version"), line("9.08.02 (d0d5)")},
        {QStringLiteral("optrom_bios_version"), line("3.64")},
        {QStringLiteral("driver_version"), line("10.02.08.200-k")},
    };
    tree.addHost(port);
}

int Run(const Options& options)
{
    const QDir out(options.output);
    if (QFileInfo::exists(out.filePath(QStringLiteral("sys"))))
        return Fail(QStringLiteral("%1 already holds a sys/").arg(out.absolutePath()));
    QElapsedTimer timer;
    timer.start();
    linuxtest::SysfsTree tree(out.absolutePath());
    int disk = 0;
    for (int h = 0; h < options.hosts; ++h) {
        AddHost(tree, h);
        int rport = 0;
        for (int t = 0; t < options.targets; ++t) {
            const auto number = static_cast<std::uint64_t>(h) << 16 | static_cast<std::uint64_t>(t);
            const auto id = static_cast<std::uint32_t>((0x01 + h % 2) << 16 | (0x40 + t % 0x80) << 8 | t / 0x80);
            const linuxtest::RemotePortRef target = tree.addRemotePort(
                h, rport++, hex(0x5006016000000000ull + number), QStringLiteral("FCP Target"),
                {{QStringLiteral("node_name"), hex(0x5006016080000000ull + number) + QLatin1Char('\n')},
                 {QStringLiteral("port_id"), portId(id) + QLatin1Char('\n')}});
            for (int l = 0; l < options.luns; ++l, ++disk) {
                // Disks of 2, 4, ... 32 GiB, in 512-byte sectors.
                const std::uint64_t sectors = 4194304ull * static_cast<std::uint64_t>(1 + l % 16);
                const QString name = diskName(disk);
                tree.addLun(target, static_cast<std::uint64_t>(l), name, QStringLiteral("sg%1").arg(disk), sectors);
                tree.putFile(QStringLiteral("class/block/") + name + QStringLiteral("/dev"), diskDevice(disk));
            }
        }
        for (int i = 0; i < options.initiators; ++i) {
            const auto number = static_cast<std::uint64_t>(h) << 16 | static_cast<std::uint64_t>(i);
            const auto id = static_cast<std::uint32_t>((0x01 + h % 2) << 16 | (0xc0 + i % 0x40) << 8 | i / 0x40);
            tree.addRemotePort(h, rport++, hex(0x10000000c9000000ull + number), QStringLiteral("FCP Initiator"),
                               {{QStringLiteral("node_name"), hex(0x20000000c9000000ull + number) + QLatin1Char('\n')},
                                {QStringLiteral("port_id"), portId(id) + QLatin1Char('\n')}});
        }
    }
    QTextStream(stdout) << "sysfs root " << tree.root() << ", device directory " << tree.deviceDir() << ": "
                        << options.hosts << " FC hosts, " << options.hosts * options.targets << " targets, "
                        << options.hosts * options.initiators << " remote initiators, " << disk << " LUNs; written in "
                        << QString::number(static_cast<double>(timer.elapsed()) / 1000.0, 'f', 1) << " s\n";
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("bench_gen_sysfs"));
    Options options;
    QString error;
    if (!ParseOptions(app, options, error))
        return Fail(error);
    return Run(options);
}
