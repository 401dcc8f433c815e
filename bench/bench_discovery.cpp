// bench_discovery: runs discovery passes over a topology file, or over whatever KAVO_BACKEND and
// its settings name (the host's adapters from a sysfs tree), as velmora-cli does, and reports for
// each pass its time, the tree builder's library and GUI-thread work, peak memory and the longest
// stretch the GUI thread did not answer. Not a test: nothing here passes or fails.
#include "benchtree.h"
#include "blockwatch.h"
#include "memory.h"
#include "passresult.h"
#include "probes.h"
#include "topologyinfo.h"

#include "discovery/passrunner.h"
#include "discovery/discoverythreads.h"
#include "kavoapi.h"
#include "platform/computername.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTextStream>
#include <QTimer>

#include <algorithm>

namespace {

struct Options
{
    QString topology;
    QString label;
    QString jsonPath;
    int passes = 1;
    bool show = false;
    bool byFabric = false;
    bool details = false;
    bool header = true;
};

double MsBetween(std::uint64_t fromNs, std::uint64_t toNs)
{
    return toNs >= fromNs ? static_cast<double>(toNs - fromNs) / 1e6 : 0.0;
}


void ReadTree(const bench::BenchTree& tree, PassResult& result)
{
    if (const auto* root = dynamic_cast<const CRootElement*>(tree.ItemElement(tree.RootItem()))) {
        result.treeAdapters = root->m_nAdapters;
        result.treeHosts = root->m_nHosts;
        result.treeFabrics = root->m_nFabrics;
        result.treeTargets = root->m_nTargets;
    }
}

bool ParseOptions(Options& options)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Times discovery passes over a topology file, or, without --topology, over the SAN the library's\n"
        "environment names: KAVO_BACKEND=linux KAVO_SYSFS_ROOT=DIR KAVO_DEV_DIR=DIR."));
    parser.addHelpOption();
    const QCommandLineOption topology(QStringLiteral("topology"), QStringLiteral("Topology file."), QStringLiteral("file"));
    const QCommandLineOption passes(QStringLiteral("passes"), QStringLiteral("Passes to run (1)."), QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption label(QStringLiteral("label"), QStringLiteral("Name of the run in the table."), QStringLiteral("text"));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Append one JSON object per pass to this file."), QStringLiteral("file"));
    const QCommandLineOption show(QStringLiteral("show"), QStringLiteral("Show the tree as the window does: off screen, or on a display with QT_QPA_PLATFORM=xcb."));
    const QCommandLineOption byFabric(QStringLiteral("by-fabric"), QStringLiteral("Group adapters by fabric."));
    const QCommandLineOption details(QStringLiteral("details"), QStringLiteral("Print where each pass spent its time."));
    const QCommandLineOption noHeader(QStringLiteral("no-header"), QStringLiteral("Leave out the table header."));
    parser.addOptions({topology, passes, label, json, show, byFabric, details, noHeader});
    parser.process(*QCoreApplication::instance());
    options.topology = parser.value(topology);
    options.passes = std::max(1, parser.value(passes).toInt());
    options.label = parser.isSet(label) ? parser.value(label)
                    : options.topology.isEmpty() ? qEnvironmentVariable("KAVO_BACKEND")
                                                 : QFileInfo(options.topology).completeBaseName();
    options.jsonPath = parser.value(json);
    options.show = parser.isSet(show);
    options.byFabric = parser.isSet(byFabric);
    options.details = parser.isSet(details);
    options.header = !parser.isSet(noHeader);
    // Without a file the environment must say which SAN to serve, or the library would pick one.
    return !options.topology.isEmpty() || !qEnvironmentVariableIsEmpty("KAVO_BACKEND");
}

// Without a file, the library itself tells the local adapters. Only the host's own adapters give
// a known record count (remote initiators are not managed there); a simulated SAN's is unknown.
TopologyInfo ReadLibraryInfo()
{
    TopologyInfo info;
    info.ok = true;
    const std::uint32_t count = Kavo_GetNumberOfLocalAdapters();
    for (std::uint32_t i = 0; i < count; ++i) {
        AdapterQuery query{};
        query.nLocalIndex = i;
        AdapterRecord record{};
        if (Kavo_GetLocalAdapterInfo(&query, &record) != KAVO_OK)
            continue;
        info.localAdapters.insert(bench::WwnNumber(record.adapterWwn));
        Kavo_CloseAdapter(query.hAdapter);
    }
    info.adapters = static_cast<std::int64_t>(info.localAdapters.size());
    KavoSanSource source{};
    const bool local = Kavo_GetSanSource(&source) == KAVO_OK && source.kind == KAVO_SAN_LOCAL_ADAPTERS;
    info.expectedRecords = local ? info.adapters : -1;
    return info;
}

int Fail(const QString& reason)
{
    QTextStream(stderr) << "bench_discovery: " << reason << '\n';
    return 1;
}

void Emit(const Options& options, const PassResult& result)
{
    QTextStream out(stdout);
    out << TableLine(result) << '\n';
    if (options.details)
        out << Breakdown(result);
    out.flush();
    if (options.jsonPath.isEmpty())
        return;
    QFile file(options.jsonPath);
    if (file.open(QIODevice::Append | QIODevice::Text))
        file.write(QJsonDocument(AsJson(result)).toJson(QJsonDocument::Compact) + '\n');
}

int Run(const Options& options)
{
    // The local host's name as the main window keeps it.
    const QString localHost = platform::computerName().left(15);
    const bool fromFile = !options.topology.isEmpty();
    TopologyInfo info;
    if (fromFile) {
        info = ReadTopologyInfo(options.topology, localHost);
        if (!info.ok)
            return Fail(info.error);
        qputenv("KAVO_TOPOLOGY", QFile::encodeName(options.topology));
    }
    if (!bench::RestartPeak())
        QTextStream(stderr) << "bench_discovery: the peak memory also counts the bench's reading of the file\n";
    const std::uint64_t initStart = bench::NowNs();
    if (Kavo_InitLib() != KAVO_OK) {
        Kavo_ExitLib();
        return Fail(QStringLiteral("the management library did not start"));
    }
    const double initLibMs = MsBetween(initStart, bench::NowNs());
    if (!fromFile)
        info = ReadLibraryInfo();
    bench::SetLocalAdapters(info.localAdapters);
    const double rssBeforeMb = bench::ResidentMb();

    bench::BenchTree tree;
    if (options.show) {
        tree.resize(400, 800);
        tree.show();
    }
    // Fonts and style start on the first layout, once per program, before the window's first
    // pass: not a cost of the pass.
    const std::uint64_t warmUpStart = bench::NowNs();
    tree.ResetTree(QStringLiteral("warm-up"));
    tree.FirstVisibleItem();
    QCoreApplication::processEvents();
    tree.ClearTree();
    const double warmUpMs = MsBetween(warmUpStart, bench::NowNs());

    CDiscoveryPassRunner discovery(&tree);
    discovery.Context().m_bSortByHost = !options.byFabric;
    std::uint64_t endNs = 0;
    if (!discovery.Start())
        return Fail(QStringLiteral("the discovery threads could not be started"));
    if (options.header)
        QTextStream(stdout) << TableHeader() << '\n';
    bench::BlockWatch watch;
    for (int pass = 1; pass <= options.passes; ++pass) {
        bench::ResetStats();
        tree.ResetStats();
        watch.Start();
        const std::uint64_t guiCpuStart = bench::ThreadCpuNs();
        const std::uint64_t processCpuStart = bench::ProcessCpuNs();
        const std::uint64_t startNs = bench::NowNs();
        discovery.RunPass([&endNs] { endNs = bench::NowNs(); });
        const std::uint64_t guiCpuEnd = bench::ThreadCpuNs();
        const std::uint64_t processCpuEnd = bench::ProcessCpuNs();

        PassResult result;
        watch.Stop(result.guiBlockMs, result.guiBusyMs);
        result.label = options.label;
        result.pass = pass;
        result.fileAdapters = info.adapters;
        result.expectedRecords = info.expectedRecords;
        result.localLatencyMs = info.localLatencyMs;
        result.remoteLatencyMs = info.remoteLatencyMs;
        result.passMs = MsBetween(startNs, endNs);
        result.builderEndMs = MsBetween(startNs, tree.LastRecordEndNs());
        result.firstRecordMs = MsBetween(startNs, tree.FirstRecordStartNs());
        SplitThreads(bench::SnapshotStats(), result);
        ReadTree(tree, result);
        result.treeOps = tree.Stats();
        result.resorts = tree.Resorts();
        result.peakRssMb = bench::PeakResidentMb();
        result.rssBeforeMb = rssBeforeMb;
        result.initLibMs = initLibMs;
        result.warmUpMs = warmUpMs;
        result.guiCpuMs = MsBetween(guiCpuStart, guiCpuEnd);
        result.processCpuMs = MsBetween(processCpuStart, processCpuEnd);
        Emit(options, result);
    }
    discovery.Finish();
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    // No display needed, as for velmora-cli: the tree is built as the window builds it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("bench_discovery"));
    Options options;
    if (!ParseOptions(options))
        return Fail(QStringLiteral("--topology FILE is required unless KAVO_BACKEND is set (see --help)"));
    return Run(options);
}
