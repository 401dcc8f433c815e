// The Linux backend's fabric notification counters and path states, on synthetic sysfs trees in
// the FC transport's layout (fc_host/statistics/fpin_*, rport-*/statistics/fpin_*, port_state)
// and on the real captures, which predate the counters.
#include "linux/linuxbackend.h"
#include "tst_linux_sysfstree.h"

#include <QDir>
#include <QtTest>

#include <cerrno>

using namespace kavo::linux_fc;
using namespace linuxtest;

namespace {

constexpr std::uint64_t kPort = 0x21000024ff3dd4e2, kNode = 0x20000024ff3dd4e2;
constexpr std::uint64_t kFabric = 0x100000051e0a1b2c;
constexpr std::uint64_t kArray = 0x500601603ee0a1b2, kInitiator = 0x21000024ff001122;

QString hex(std::uint64_t value)
{
    return QStringLiteral("0x%1").arg(value, 0, 16);
}

// A qla2xxx port on a fabric with an array (rport-3:0-0) and another host's initiator (rport-3:0-1).
void addHostWithPaths(SysfsTree& tree, const Attributes& statistics, const Attributes& arrayFiles = {})
{
    HostSpec host;
    host.host = 3;
    host.fcHost = onlineFabricPort(hex(kPort), hex(kNode), hex(kFabric), QStringLiteral("0x010200"));
    // Port statistics that are no notification counters go in first, and the test's files are laid
    // over them; insert replaces a file of the same name. The tests rely on both being there,
    // since only the test's own may turn up in a list.
    host.statistics = linuxtest::statistics(0x100);
    for (auto it = statistics.begin(); it != statistics.end(); ++it)
        host.statistics.insert(it.key(), it.value());
    host.scsiHost = {{QStringLiteral("proc_name"), QStringLiteral("qla2xxx\n")}};
    tree.addHost(host);
    tree.addRemotePort(3, 0, hex(kArray), QStringLiteral("FCP Target"), arrayFiles);
    tree.addRemotePort(3, 1, hex(kInitiator), QStringLiteral("FCP Initiator"));
}

// Runs the real backend on a synthetic or captured tree. The device directory lies beside the
// sysfs root, and io is passed only by the test that makes writes fail.
std::shared_ptr<LinuxBackend> backendOn(const QString& root, std::shared_ptr<const SysfsIo> io = nullptr)
{
    LinuxBackendConfig config;
    config.sysfsRoot = root;
    config.deviceDir = root + QStringLiteral("/../dev");
    config.hostName = QStringLiteral("dbhost01");
    config.sysfs = std::move(io);
    return std::make_shared<LinuxBackend>(std::move(config));
}

// Reads an adapter's counter list with one WWN standing for both adapter and port. size carries
// the buffer's room in and the list's length out. No value means that the call failed or the list
// did not decode.
std::optional<std::vector<ListEntry>> adapterFpin(LinuxBackend& backend, std::uint64_t port)
{
    std::vector<std::uint8_t> buffer(KAVO_FPIN_LIST_SIZE, 0);
    auto size = static_cast<std::uint32_t>(buffer.size());
    if (backend.fpinStatistics(wwnOf(port), wwnOf(port), buffer.data(), size) != KAVO_OK)
        return std::nullopt;
    // Cut to the written length first: the zeros behind it are unused room, not entries.
    buffer.resize(size);
    return decodeList(buffer);
}

// A counter's expected entry: its value, not there at all (not kept), or there without a value
// (a file that is no counter).
enum class Entry { Value, Absent, Unreadable };

// Reads from the tree as usual, but lets a test choose what each write returns, so that the
// refusals of a kernel can be played without one. With an error set the file is not touched.
class FailingWrites : public SysfsIo
{
public:
    // An errno value; 0 lets writes through to the tree.
    int writeError = 0;
    int write(const QString& path, const QByteArray& text) const override
    {
        return writeError != 0 ? writeError : SysfsIo::write(path, text);
    }
};

}  // namespace

// Each row runs on a backend of its own, and the rows that need files on a tree of their own, so
// no counter or written state passes to the next.
class TestLinuxFpin : public QObject
{
    Q_OBJECT

private slots:
    void adapterCounter_data();
    void adapterCounter();
    void everyAdapterCounterByItsKernelName();
    void capturesKeepNone_data();
    void capturesKeepNone();
    void remotePortCounters();
    void pathState_data();
    void pathState();
    void setPathState_data();
    void setPathState();
};

void TestLinuxFpin::adapterCounter_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("content");  // null: the file is not there
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("entry");
    QTest::addColumn<quint64>("value");
    // Entry travels through the table as an int, and adapterCounter turns it back.
    const auto value = int(Entry::Value), absent = int(Entry::Absent), unreadable = int(Entry::Unreadable);
    QTest::newRow("a count") << "fpin_cn" << "0x2a\n" << int(KAVO_FPIN_CN) << value << quint64(42);
    // A counter at zero is an entry with a value; only a missing file leaves the entry out.
    QTest::newRow("zero is kept") << "fpin_li" << "0x0\n" << int(KAVO_FPIN_LI) << value << quint64(0);
    QTest::newRow("all 64 bits") << "fpin_dn" << "0xffffffffffffffff\n" << int(KAVO_FPIN_DN) << value << ~quint64(0);
    // The value has the top bit set, so reading it through a signed 64-bit number would lose it.
    QTest::newRow("above 2^63") << "fpin_cn_credit_stall" << "0x8000000000000001\n" << int(KAVO_FPIN_CN_CREDIT_STALL)
                                << value << quint64(0x8000000000000001ull);
    QTest::newRow("warning signal") << "cn_sig_warn" << "0x3\n" << int(KAVO_CN_SIGNAL_WARNING) << value << quint64(3);
    QTest::newRow("alarm signal") << "cn_sig_alarm" << "0x1f\n" << int(KAVO_CN_SIGNAL_ALARM) << value << quint64(31);
    // QString() is a null string and means no file, while "\n" further down is the content of a
    // file that exists.
    QTest::newRow("absent") << "fpin_cn" << QString() << int(KAVO_FPIN_CN) << absent << quint64(0);
    QTest::newRow("garbage") << "fpin_cn" << "banana\n" << int(KAVO_FPIN_CN) << unreadable << quint64(0);
    QTest::newRow("negative") << "fpin_li_invalid_crc_count" << "-1\n" << int(KAVO_FPIN_LI_INVALID_CRC) << unreadable
                              << quint64(0);
    // One followed by sixteen hex zeros is 2^64, one more than the counter holds; it is unreadable
    // rather than wrapped to 0.
    QTest::newRow("past 64 bits") << "cn_sig_alarm" << "0x10000000000000000\n" << int(KAVO_CN_SIGNAL_ALARM)
                                  << unreadable << quint64(0);
    QTest::newRow("empty") << "fpin_dn_timeout" << "\n" << int(KAVO_FPIN_DN_TIMEOUT) << unreadable << quint64(0);
    QTest::newRow("decimal text") << "fpin_cn" << "12 frames\n" << int(KAVO_FPIN_CN) << unreadable << quint64(0);
}

void TestLinuxFpin::adapterCounter()
{
    QFETCH(QString, file);
    QFETCH(QString, content);
    QFETCH(int, tag);
    QFETCH(int, entry);
    QFETCH(quint64, value);
    SysfsTree tree;
    Attributes files;
    if (!content.isNull())
        files.insert(file, content);
    addHostWithPaths(tree, files);
    auto backend = backendOn(tree.root());
    const auto entries = adapterFpin(*backend, kPort);
    QVERIFY(entries);
    const ListEntry* found = findEntry(*entries, static_cast<std::uint16_t>(tag));
    // QVERIFY leaves the slot when it fails, so found is not dereferenced when null. A kept value
    // is eight little-endian bytes; an unreadable one is an entry with zero bytes of value, which
    // tells the caller that the counter exists.
    switch (Entry(entry)) {
    case Entry::Value:
        QVERIFY(found);
        QCOMPARE(found->value.size(), 8);
        QCOMPARE(leValue(found->value), value);
        break;
    case Entry::Absent:
        QVERIFY(!found);
        break;
    case Entry::Unreadable:
        QVERIFY(found);
        QCOMPARE(found->value.size(), 0);
        break;
    }
    // No other counter appears: the port statistics' files are not taken for notifications.
    QCOMPARE(entries->size(), content.isNull() ? std::size_t{0} : std::size_t{1});
}

void TestLinuxFpin::everyAdapterCounterByItsKernelName()
{
    // The order is the rule here: name i has to belong to tag KAVO_FPIN_FIRST + i, so a new
    // counter goes in at its tag's place. Each file holds its own number, 0x100 + i, and a swapped
    // pair shows at once: cn_sig_alarm, i = 21, must come back as 0x115.
    const char* const names[] = {
        "fpin_cn", "fpin_cn_clear", "fpin_cn_lost_credit", "fpin_cn_credit_stall", "fpin_cn_oversubscription",
        "fpin_cn_device_specific", "fpin_li", "fpin_li_failure_unknown", "fpin_li_link_failure_count",
        "fpin_li_loss_of_sync_count", "fpin_li_loss_of_signals_count", "fpin_li_prim_seq_err_count",
        "fpin_li_invalid_tx_word_count", "fpin_li_invalid_crc_count", "fpin_li_device_specific", "fpin_dn",
        "fpin_dn_unknown", "fpin_dn_timeout", "fpin_dn_unable_to_route", "fpin_dn_device_specific", "cn_sig_warn",
        "cn_sig_alarm",
    };
    Attributes files;
    for (std::size_t i = 0; i < std::size(names); ++i)
        files.insert(QLatin1String(names[i]), QStringLiteral("0x%1\n").arg(0x100 + i, 0, 16));
    SysfsTree tree;
    addHostWithPaths(tree, files);
    auto backend = backendOn(tree.root());
    const auto entries = adapterFpin(*backend, kPort);
    QVERIFY(entries);
    // 22 entries for 22 files: no counter is missing, doubled or invented.
    QCOMPARE(entries->size(), std::size(names));
    for (std::size_t i = 0; i < std::size(names); ++i) {
        const ListEntry* found = findEntry(*entries, static_cast<std::uint16_t>(KAVO_FPIN_FIRST + i));
        QVERIFY2(found, names[i]);
        QCOMPARE(leValue(found->value), std::uint64_t{0x100 + i});
    }
}

void TestLinuxFpin::capturesKeepNone_data()
{
    // Each directory of captures becomes a row, with its sys directory as the root, so a new
    // capture is tested without a change here.
    QTest::addColumn<QString>("root");
    const QDir captures(QStringLiteral(KAVO_TEST_SYSFS_CAPTURES));
    for (const QString& name : captures.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        QTest::newRow(qPrintable(name)) << captures.filePath(name + QStringLiteral("/sys"));
}

void TestLinuxFpin::capturesKeepNone()
{
    QFETCH(QString, root);
    auto backend = backendOn(root);
    const SysfsIo io;
    const SysfsLayout layout{root};
    // The port names come from the capture itself through the backend's own listing. The list must
    // not be empty, or the loop below would pass without checking anything.
    const auto ports = listLocalPorts(io, layout);
    QVERIFY(!ports.empty());
    for (const auto& port : ports) {
        // With a fill of 0xEE instead of zeros, an untouched buffer cannot pass for zeroed output.
        std::vector<std::uint8_t> buffer(KAVO_FPIN_LIST_SIZE, 0xEE);
        auto size = static_cast<std::uint32_t>(buffer.size());
        QCOMPARE(backend->fpinStatistics(port.portWwn, port.portWwn, buffer.data(), size), KAVO_OK);
        buffer.resize(size);
        const auto entries = decodeList(buffer);
        QVERIFY(entries);
        QVERIFY(entries->empty());  // not kept: no zeros made up
    }
}

void TestLinuxFpin::remotePortCounters()
{
    SysfsTree tree;
    // Four files, three entries: the two counts of 5, fpin_cn as an entry without a value because
    // "oops" is no number, and nothing for cn_sig_warn.
    addHostWithPaths(tree, {}, {{QStringLiteral("statistics/fpin_li"), QStringLiteral("0x5\n")},
                                {QStringLiteral("statistics/fpin_li_invalid_crc_count"), QStringLiteral("0x5\n")},
                                {QStringLiteral("statistics/fpin_cn"), QStringLiteral("oops\n")},
                                // a remote port has no congestion signals; one found is not read
                                {QStringLiteral("statistics/cn_sig_warn"), QStringLiteral("0x9\n")}});
    auto backend = backendOn(tree.root());
    std::vector<std::uint8_t> buffer(KAVO_FPIN_LIST_SIZE, 0);
    auto size = static_cast<std::uint32_t>(buffer.size());
    QCOMPARE(backend->remotePortFpinStatistics(wwnOf(kPort), wwnOf(kPort), wwnOf(kArray), buffer.data(), size), KAVO_OK);
    buffer.resize(size);
    const auto entries = decodeList(buffer);
    QVERIFY(entries);
    QCOMPARE(entries->size(), std::size_t{3});
    QCOMPARE(leValue(findEntry(*entries, KAVO_FPIN_LI)->value), std::uint64_t{5});
    QCOMPARE(leValue(findEntry(*entries, KAVO_FPIN_LI_INVALID_CRC)->value), std::uint64_t{5});
    QCOMPARE(findEntry(*entries, KAVO_FPIN_CN)->value.size(), 0);
    QVERIFY(!findEntry(*entries, KAVO_CN_SIGNAL_WARNING));

    // An initiator's remote port has counters too; a port the adapter does not see has none.
    size = KAVO_FPIN_LIST_SIZE;
    QCOMPARE(backend->remotePortFpinStatistics(wwnOf(kPort), wwnOf(kPort), wwnOf(kInitiator), buffer.data(), size),
             KAVO_OK);
    size = KAVO_FPIN_LIST_SIZE;
    QCOMPARE(backend->remotePortFpinStatistics(wwnOf(kPort), wwnOf(kPort), wwnOf(0x1234), buffer.data(), size),
             KAVO_ERR_ILLEGAL_WWN);
    size = KAVO_FPIN_LIST_SIZE;
    // Here the remote port is a real one and the adapter is not; either unknown name gives the
    // same status.
    QCOMPARE(backend->remotePortFpinStatistics(wwnOf(0x99), wwnOf(0x99), wwnOf(kArray), buffer.data(), size),
             KAVO_ERR_ILLEGAL_WWN);
}

void TestLinuxFpin::pathState_data()
{
    QTest::addColumn<QString>("text");  // null: no port_state file
    QTest::addColumn<int>("status");
    // On a failing row the state column is a filler that pathState does not compare.
    QTest::addColumn<int>("state");
    QTest::newRow("Online") << "Online\n" << int(KAVO_OK) << int(KAVO_PATH_STATE_ONLINE);
    QTest::newRow("Marginal") << "Marginal\n" << int(KAVO_OK) << int(KAVO_PATH_STATE_MARGINAL);
    QTest::newRow("Blocked") << "Blocked\n" << int(KAVO_OK) << int(KAVO_PATH_STATE_BLOCKED);
    QTest::newRow("Not Present") << "Not Present\n" << int(KAVO_OK) << int(KAVO_PATH_STATE_NOT_PRESENT);
    QTest::newRow("Deleted") << "Deleted\n" << int(KAVO_OK) << int(KAVO_PATH_STATE_DELETED);
    QTest::newRow("Linkdown") << "Linkdown\n" << int(KAVO_OK) << int(KAVO_PATH_STATE_LINK_DOWN);
    // A text that names no state is bad data, not an unknown state, so the caller gets a status
    // and no state to act on.
    QTest::newRow("a text of no state") << "Sleepy\n" << int(KAVO_ERR_BAD_DATA) << 0;
    QTest::newRow("lower case is not the kernel's") << "online\n" << int(KAVO_ERR_BAD_DATA) << 0;
    QTest::newRow("no file") << QString() << int(KAVO_ERR_BAD_DATA) << 0;
}

void TestLinuxFpin::pathState()
{
    QFETCH(QString, text);
    QFETCH(int, status);
    QFETCH(int, state);
    SysfsTree tree;
    addHostWithPaths(tree, {});
    const QString stateFile = QStringLiteral("class/fc_remote_ports/rport-3:0-0/port_state");
    // addRemotePort has already written a port_state, so a row without the file has to remove it;
    // QVERIFY makes sure that there was one.
    if (text.isNull())
        QVERIFY(QFile::remove(tree.root() + QLatin1Char('/') + stateFile));
    else
        tree.putFile(stateFile, text);
    auto backend = backendOn(tree.root());
    std::uint32_t read = 0;
    QCOMPARE(int(backend->targetPathState(wwnOf(kPort), wwnOf(kPort), wwnOf(kArray), read)), status);
    if (status == KAVO_OK)
        QCOMPARE(int(read), state);
    // A remote port that is no target is no path.
    QCOMPARE(backend->targetPathState(wwnOf(kPort), wwnOf(kPort), wwnOf(kInitiator), read), KAVO_ERR_ILLEGAL_WWN);
}

void TestLinuxFpin::setPathState_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("writeError");
    QTest::addColumn<int>("status");
    // For a write that succeeds this is how the file has to begin; for a refused one it is the
    // whole content, newline included, left from addHostWithPaths.
    QTest::addColumn<QString>("written");
    QTest::newRow("Marginal") << int(KAVO_PATH_STATE_MARGINAL) << 0 << int(KAVO_OK) << "Marginal";
    QTest::newRow("Online") << int(KAVO_PATH_STATE_ONLINE) << 0 << int(KAVO_OK) << "Online";
    // EINVAL and ENOENT mean that this kernel does not take the state, so the answer is not
    // supported; EACCES and EPERM are a matter of rights and become an authentication error; EIO
    // becomes link unavailable.
    QTest::newRow("refused by the kernel") << int(KAVO_PATH_STATE_MARGINAL) << EINVAL << int(KAVO_ERR_NOT_SUPPORTED)
                                           << "Online\n";
    QTest::newRow("not root") << int(KAVO_PATH_STATE_MARGINAL) << EACCES << int(KAVO_ERR_AUTHENTICATION) << "Online\n";
    QTest::newRow("not permitted") << int(KAVO_PATH_STATE_ONLINE) << EPERM << int(KAVO_ERR_AUTHENTICATION) << "Online\n";
    QTest::newRow("read-only port_state") << int(KAVO_PATH_STATE_MARGINAL) << ENOENT << int(KAVO_ERR_NOT_SUPPORTED)
                                          << "Online\n";
    QTest::newRow("I/O error") << int(KAVO_PATH_STATE_MARGINAL) << EIO << int(KAVO_ERR_LINK_UNAVAILABLE) << "Online\n";
}

void TestLinuxFpin::setPathState()
{
    QFETCH(int, state);
    QFETCH(int, writeError);
    QFETCH(int, status);
    QFETCH(QString, written);
    SysfsTree tree;
    addHostWithPaths(tree, {});
    // The test keeps the concrete type to set writeError; the backend gets it as the SysfsIo it
    // reads and writes through.
    auto io = std::make_shared<FailingWrites>();
    io->writeError = writeError;
    auto backend = backendOn(tree.root(), io);
    QCOMPARE(int(backend->setTargetPathState(wwnOf(kPort), wwnOf(kPort), wwnOf(kArray), std::uint32_t(state))), status);
    // A write goes to the start of the attribute, as sysfs takes it; a refused one leaves the file.
    const QString file = tree.readFile(QStringLiteral("class/fc_remote_ports/rport-3:0-0/port_state"));
    // Only the start is compared because "Online" written over "Online\n" may leave the old
    // newline behind it.
    QVERIFY2(status == KAVO_OK ? file.startsWith(written) : file == written, qPrintable(file));
    // An unknown remote port is found out before anything is written: the status is the same in
    // the rows whose write would fail.
    QCOMPARE(backend->setTargetPathState(wwnOf(kPort), wwnOf(kPort), wwnOf(0x1234), std::uint32_t(state)),
             KAVO_ERR_ILLEGAL_WWN);
}

QTEST_GUILESS_MAIN(TestLinuxFpin)
#include "tst_linux_fpin.moc"
