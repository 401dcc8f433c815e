// bench_remote: remote discovery of the Linux backend against an emulated fabric. The local host
// of a topology file becomes a synthetic sysfs tree of its ports, the file's fabrics answer FDMI
// and the name server, and each pass asks the library as discovery does: every local adapter on a
// thread of its own, its discovered adapters' records, then their server, HBA and port lists.
// Prints, per pass, the requests sent by command and the round trip per request; and, for one
// query set run alone (--slots requests outstanding per service), its time and what it counted
// itself. --json writes what that query set found, as the remote adapters' records and lists;
// --serial-too runs the set again one request at a time and says whether it found the same.
#include "common/wwnnumbers.h"
#include "fabric/fabricdirectory.h"
#include "fabric/fabricemulator.h"
#include "fabric/fcgs/ctiu.h"
#include "fabric/fcgs/fdmi.h"
#include "fabric/fcgs/nameserver.h"
#include "fabric/remotelists.h"
#include "linux/linuxbackend.h"
#include "sim/topologyloader.h"
#include "tst_linux_sysfstree.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <atomic>
#include <bit>
#include <map>
#include <mutex>
#include <thread>

using namespace kavo::fabric;
using namespace kavo::linux_fc;

namespace {

const char* commandName(std::uint8_t gsType, std::uint16_t command)
{
    namespace fdmi = kavo::fcgs::fdmi;
    namespace ns = kavo::fcgs::ns;
    if (gsType == kavo::fcgs::kGsTypeManagement) {
        switch (command) {
        case fdmi::kGrhl: return "GRHL";
        case fdmi::kGhat: return "GHAT";
        case fdmi::kGrpl: return "GRPL";
        case fdmi::kGpat: return "GPAT";
        default: return "FDMI other";
        }
    }
    switch (command) {
    case ns::kGidFt: return "GID_FT";
    case ns::kGpnId: return "GPN_ID";
    case ns::kGnnId: return "GNN_ID";
    case ns::kGcsId: return "GCS_ID";
    case ns::kGffId: return "GFF_ID";
    case ns::kGspnId: return "GSPN_ID";
    case ns::kGsnnNn: return "GSNN_NN";
    default: return "NS other";
    }
}

// Counts and times every request on its way to the emulator.
class TimedTransport : public CtTransport
{
public:
    explicit TimedTransport(std::shared_ptr<CtTransport> inner) : m_inner(std::move(inner)) {}

    CtExchange exchange(const LocalPortId& port, std::uint32_t address, std::span<const std::uint8_t> request,
                        std::span<std::uint8_t> response, std::chrono::milliseconds timeout) override
    {
        QElapsedTimer timer;
        timer.start();
        const CtExchange exchange = m_inner->exchange(port, address, request, response, timeout);
        const qint64 ns = timer.nsecsElapsed();
        const auto view = kavo::fcgs::parseCtRequest(request);
        std::lock_guard lock(m_mutex);
        Tally& tally = m_tallies[view ? commandName(view->gsType, view->command) : "unreadable"];
        ++tally.requests;
        tally.nanoseconds += ns;
        return exchange;
    }

    struct Tally
    {
        std::uint64_t requests = 0;
        qint64 nanoseconds = 0;
    };
    std::map<std::string, Tally> takeTallies()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_tallies, {});
    }

private:
    std::shared_ptr<CtTransport> m_inner;
    std::mutex m_mutex;
    std::map<std::string, Tally> m_tallies;
};

QString hex(std::uint64_t value)
{
    return QStringLiteral("0x%1").arg(value, 16, 16, QLatin1Char('0'));
}

std::uint64_t number(const kavo::WwnBytes& bytes)
{
    std::uint64_t value = 0;
    for (const std::uint8_t byte : bytes)
        value = (value << 8) | byte;
    return value;
}

// The local host's adapters as fc_hosts.
std::vector<LocalPortId> addLocalHost(linuxtest::SysfsTree& tree, const kavo::Topology& topology)
{
    std::vector<LocalPortId> ports;
    int hostNumber = 0;
    for (const kavo::HostSpec& host : topology.hosts) {
        if (host.name != topology.localHost)
            continue;
        for (const kavo::AdapterSpec& a : host.adapters) {
            linuxtest::HostSpec spec;
            spec.host = hostNumber;
            spec.fcHost = linuxtest::onlineFabricPort(hex(number(a.portWwn)), hex(number(a.nodeWwn)),
                                                      hex(a.fabricWwn ? number(*a.fabricWwn) : 0),
                                                      QStringLiteral("0x%1").arg(a.fcId, 6, 16, QLatin1Char('0')));
            spec.fcHost.insert(QStringLiteral("model"), a.model + QLatin1Char('\n'));
            tree.addHost(spec);
            ports.push_back({QStringLiteral("host%1").arg(hostNumber), static_cast<std::uint32_t>(hostNumber),
                             std::bit_cast<WWN>(a.portWwn)});
            ++hostNumber;
        }
    }
    return ports;
}

// The fabric of the local host's first adapter: the one the query set runs on.
WWN fabricOfLocalHost(const kavo::Topology& topology)
{
    for (const kavo::HostSpec& host : topology.hosts) {
        if (host.name != topology.localHost)
            continue;
        for (const kavo::AdapterSpec& a : host.adapters)
            return a.fabricWwn ? std::bit_cast<WWN>(*a.fabricWwn) : WWN{};
    }
    return WWN{};
}

struct PassCount
{
    std::atomic<std::uint64_t> records{0};
    std::atomic<std::uint64_t> listReads{0};
};

// One local adapter's part of a pass, as its discovery thread and workers make it.
void discoverThrough(LinuxBackend& backend, std::uint32_t localIndex, PassCount& count)
{
    AdapterQuery query{};
    query.nLocalIndex = localIndex;
    AdapterRecord record{};
    if (backend.localAdapterInfo(query, record) != KAVO_OK)
        return;
    std::vector<std::uint8_t> buffer(8192);
    for (std::uint32_t i = 0; i < query.nDiscoveredCount; ++i) {
        AdapterQuery copy = query;
        copy.nDiscoveredIndex = i;
        if (backend.discoveredAdapterInfo(copy, record) != KAVO_OK)
            continue;
        ++count.records;
        const WWN wwn = record.adapterWwn;
        auto size = static_cast<std::uint32_t>(buffer.size());
        count.listReads += backend.serverAttributes(wwn, buffer.data(), size) == KAVO_OK;
        size = static_cast<std::uint32_t>(buffer.size());
        count.listReads += backend.hbaAttributes(wwn, wwn, buffer.data(), size) == KAVO_OK;
        size = static_cast<std::uint32_t>(buffer.size());
        count.listReads += backend.portAttributes(wwn, wwn, buffer.data(), size) == KAVO_OK;
    }
}

void printTallies(QTextStream& out, const std::map<std::string, TimedTransport::Tally>& tallies)
{
    std::uint64_t requests = 0;
    qint64 nanoseconds = 0;
    for (const auto& [name, tally] : tallies) {
        out << QStringLiteral("  %1 %2 requests, %3 us per round trip\n")
                   .arg(QString::fromStdString(name), -8)
                   .arg(tally.requests, 6)
                   .arg(static_cast<double>(tally.nanoseconds) / 1000.0 / static_cast<double>(tally.requests), 8, 'f', 1);
        requests += tally.requests;
        nanoseconds += tally.nanoseconds;
    }
    if (requests > 0)
        out << QStringLiteral("  all      %1 requests, %2 us per round trip\n")
                   .arg(requests, 6)
                   .arg(static_cast<double>(nanoseconds) / 1000.0 / static_cast<double>(requests), 8, 'f', 1);
}

QString hexOf(const std::vector<std::uint8_t>& bytes)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())).toHex());
}

// What a query set found, as discovery reads it: each remote adapter's record and lists, in order.
QByteArray adaptersJson(const FabricDirectory& directory, const WWN& fabric)
{
    QJsonArray adapters;
    for (const RemoteAdapter& adapter : remoteAdapters(directory, fabric)) {
        adapters.append(QJsonObject{
            {QStringLiteral("portWwn"), hex(kavo::wwnToU64(adapter.portWwn))},
            {QStringLiteral("nodeWwn"), adapter.nodeWwn ? QJsonValue(hex(kavo::wwnToU64(*adapter.nodeWwn))) : QJsonValue()},
            {QStringLiteral("hostName"), adapter.hostName},
            {QStringLiteral("model"), adapter.model ? QJsonValue(*adapter.model) : QJsonValue()},
            {QStringLiteral("serverList"), hexOf(adapter.serverList)},
            {QStringLiteral("hbaList"), hexOf(adapter.hbaList)},
            {QStringLiteral("portList"), hexOf(adapter.portList)},
        });
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("adapters"), adapters}}).toJson();
}

struct QuerySetRun
{
    FabricDirectory directory;
    qint64 ms = 0;
};

QuerySetRun runQuerySet(CtTransport& fabric, const std::vector<LocalPortId>& localPorts, std::size_t outstanding)
{
    std::vector<WWN> own;
    for (const LocalPortId& port : localPorts)
        own.push_back(port.portWwn);
    QElapsedTimer timer;
    timer.start();
    QuerySetRun run{queryFabric(fabric, localPorts.front(), own, kFabricQuerySetBudget, outstanding), 0};
    run.ms = timer.elapsed();
    return run;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Remote discovery of the Linux backend on an emulated fabric."));
    parser.addHelpOption();
    const QCommandLineOption topologyOption(QStringLiteral("topology"), QStringLiteral("topology file"),
                                            QStringLiteral("file"));
    const QCommandLineOption passesOption(QStringLiteral("passes"), QStringLiteral("passes (default 2)"),
                                          QStringLiteral("n"), QStringLiteral("2"));
    const QCommandLineOption latencyOption(QStringLiteral("latency"),
                                           QStringLiteral("ms the fabric takes per request (default 0)"),
                                           QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption slotsOption(QStringLiteral("slots"),
                                         QStringLiteral("requests outstanding per service in the query set run alone (default 8)"),
                                         QStringLiteral("n"), QString::number(kFabricRequestSlots));
    const QCommandLineOption jsonOption(QStringLiteral("json"), QStringLiteral("write what that query set found"),
                                        QStringLiteral("file"));
    const QCommandLineOption serialOption(QStringLiteral("serial-too"),
                                          QStringLiteral("run it again one request at a time and compare"));
    parser.addOptions({topologyOption, passesOption, latencyOption, slotsOption, jsonOption, serialOption});
    parser.process(app);
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (!parser.isSet(topologyOption)) {
        err << "bench_remote: --topology is needed\n";
        return 2;
    }
    kavo::LoadResult loaded = kavo::loadTopologyFile(parser.value(topologyOption), QStringLiteral("benchhost"));
    if (!loaded.topology) {
        err << "bench_remote: " << loaded.error << '\n';
        return 1;
    }
    const kavo::Topology& topology = *loaded.topology;
    linuxtest::SysfsTree tree;
    const std::vector<LocalPortId> localPorts = addLocalHost(tree, topology);

    FabricEmulatorOptions options;
    options.latency = std::chrono::milliseconds(parser.value(latencyOption).toInt());
    auto emulator = std::make_shared<FabricEmulator>(topology, options);
    auto timed = std::make_shared<TimedTransport>(emulator);
    LinuxBackendConfig config;
    config.sysfsRoot = tree.root();
    config.deviceDir = tree.deviceDir();
    config.hostName = topology.localHost;
    config.fabric = timed;
    LinuxBackend backend(std::move(config));

    out << "local ports: " << localPorts.size() << ", fabrics: " << emulator->fabricCount() << '\n';
    const int passes = std::max(1, parser.value(passesOption).toInt());
    for (int pass = 1; pass <= passes; ++pass) {
        PassCount count;
        QElapsedTimer timer;
        timer.start();
        std::vector<std::thread> threads;
        for (std::uint32_t i = 0; i < localPorts.size(); ++i)
            threads.emplace_back([&, i] { discoverThrough(backend, i, count); });
        for (std::thread& thread : threads)
            thread.join();
        out << QStringLiteral("pass %1: %2 ms, %3 discovered records, %4 list reads\n")
                   .arg(pass)
                   .arg(timer.elapsed())
                   .arg(count.records.load())
                   .arg(count.listReads.load());
        printTallies(out, timed->takeTallies());
    }

    if (!localPorts.empty()) {
        const std::size_t outstanding = std::max(1, parser.value(slotsOption).toInt());
        const QuerySetRun run = runQuerySet(*emulator, localPorts, outstanding);
        const FabricDirectory& directory = run.directory;
        out << QStringLiteral("one query set from %1, %2 slots: %3 ms, %4 FDMI ports, %5 name-server-only initiators\n")
                   .arg(localPorts.front().host)
                   .arg(outstanding)
                   .arg(run.ms)
                   .arg(directory.ports.size())
                   .arg(directory.nameServerOnly.size());
        for (const auto& [name, requests] : directory.stats.requestsByCommand)
            out << QStringLiteral("  %1 %2\n").arg(QString::fromStdString(name), -8).arg(requests, 6);
        out << QStringLiteral("  all      %1 requests, %2 us per round trip\n")
                   .arg(directory.stats.requests, 6)
                   .arg(static_cast<double>(directory.stats.roundTrip.count()) / 1000.0
                            / std::max<double>(1, directory.stats.requests),
                        8, 'f', 1);
        const WWN fabric = topology.hosts.empty() ? WWN{} : fabricOfLocalHost(topology);
        const QByteArray json = adaptersJson(directory, fabric);
        if (parser.isSet(jsonOption)) {
            QFile file(parser.value(jsonOption));
            if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size()) {
                err << "bench_remote: cannot write " << file.fileName() << '\n';
                return 1;
            }
        }
        if (parser.isSet(serialOption)) {
            const QuerySetRun serial = runQuerySet(*emulator, localPorts, 1);
            const bool same = adaptersJson(serial.directory, fabric) == json;
            out << QStringLiteral("one request at a time: %1 ms, %2 requests, %3\n")
                       .arg(serial.ms)
                       .arg(serial.directory.stats.requests)
                       .arg(same ? QStringLiteral("the same JSON") : QStringLiteral("DIFFERENT JSON"));
            if (!same)
                return 1;
        }
    }
    return 0;
}
