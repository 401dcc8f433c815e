/*
 * Turns the raw per-thread counters of one discovery pass into figures for a person or a script.
 * SplitThreads has to run first: it sums the snapshots into the builder and the others and sets
 * the record count, on which the per-record figures rest. The remaining fields of PassResult, such
 * as pass times, tree counts and memory, are the caller's to fill in before printing. TableLine,
 * Breakdown and AsJson only read the result, so they can be called in any order. Counters stay in
 * nanoseconds until they are printed.
 */
#include "passresult.h"

#include <QJsonArray>
#include <QTextStream>

namespace {

constexpr double kNsPerMs = 1e6;

// Divides as a double, so parts of a millisecond survive: 1,500,000 ns gives 1.5.
double Ms(std::uint64_t ns)
{
    return static_cast<double>(ns) / kNsPerMs;
}

// Maxima are merged with max, not added: longest waits of 20 and 30 ms on two threads give 30, not
// a 50 ms wait that no thread had. A new field of ThreadSnapshot needs a line here too, or it
// stays zero in both sums.
void Add(bench::ThreadSnapshot& sum, const bench::ThreadSnapshot& thread)
{
    for (int i = 0; i < bench::kOpCount; ++i) {
        sum.calls[i] += thread.calls[i];
        sum.callNs[i] += thread.callNs[i];
    }
    sum.mappedEntries += thread.mappedEntries;
    sum.localCalls += thread.localCalls;
    sum.remoteCalls += thread.remoteCalls;
    sum.libraryNs += thread.libraryNs;
    sum.guiCalls += thread.guiCalls;
    sum.guiRoundTripNs += thread.guiRoundTripNs;
    sum.guiQueuedNs += thread.guiQueuedNs;
    sum.guiRunNs += thread.guiRunNs;
    sum.guiRunMaxNs = std::max(sum.guiRunMaxNs, thread.guiRunMaxNs);
    sum.guiPosts += thread.guiPosts;
    sum.guiPostNs += thread.guiPostNs;
    sum.recordWaitNs += thread.recordWaitNs;
    sum.cpuNs += thread.cpuNs;
    sum.recordWaitMaxNs = std::max(sum.recordWaitMaxNs, thread.recordWaitMaxNs);
}

QString Fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// One number when both latencies are equal, else local before remote: 5 and 5 give 5, while 1 and
// 5 give 1/5.
QString Latency(const PassResult& r)
{
    return r.localLatencyMs == r.remoteLatencyMs ? QString::number(r.localLatencyMs)
                                                 : QStringLiteral("%1/%2").arg(r.localLatencyMs).arg(r.remoteLatencyMs);
}

// A pass of 1111 ms against a critical path of 1010 ms gives 1.100. With both latencies zero there
// is nothing to divide by, and a dash is printed.
QString Ratio(const PassResult& r)
{
    return r.CriticalPathMs() > 0 ? Fixed(r.passMs / r.CriticalPathMs(), 3) : QStringLiteral("-");
}

// Breakdown also passes call counts as the divisor, to get the mean per GUI call or post. A count
// of zero gives 0 instead of a division by zero.
double PerRecord(double total, std::int64_t records)
{
    return records > 0 ? total / static_cast<double>(records) : 0;
}

}  // namespace

// Takes the builder's calls as running one after another, each waiting its full latency: 10 local
// calls at 1 ms and 200 remote ones at 5 ms give 10 + 1000 = 1010 ms. Local or remote was settled
// when the call was counted; GetAdapterType and CloseAdapter take no WWN and count as local,
// GetDiscoveredAdapterInfo as remote.
double PassResult::CriticalPathMs() const
{
    return static_cast<double>(builder.localCalls) * localLatencyMs
           + static_cast<double>(builder.remoteCalls) * remoteLatencyMs;
}

// Measured around the real calls, so unlike CriticalPathMs it includes whatever a call cost beyond
// its configured latency.
double PassResult::BuilderLibraryMs() const
{
    return Ms(builder.libraryNs);
}

double PassResult::MsPerRecord() const
{
    return PerRecord(passMs, records);
}

// Adds to the result rather than replacing it, so it needs a fresh PassResult: a second run on the
// same one would double the sums. Should several threads have asked for adapter types, their
// counters are merged into the builder's.
void SplitThreads(const std::vector<bench::ThreadSnapshot>& threads, PassResult& result)
{
    for (const bench::ThreadSnapshot& thread : threads) {
        // With GetAdapterType counts of 0, 40 and 0, the second thread is the builder,
        // otherThreads becomes 2 and records 40.
        if (thread.calls[static_cast<int>(bench::Op::GetAdapterType)] > 0) {
            Add(result.builder, thread);
        } else {
            Add(result.others, thread);
            ++result.otherThreads;
        }
    }
    // Takes one GetAdapterType call as one record. If discovery asked for the type twice per
    // record, every per-record figure would be halved.
    result.records = static_cast<std::int64_t>(result.builder.calls[static_cast<int>(bench::Op::GetAdapterType)]);
}

// A negative width pads on the right, a positive one on the left. Widths and order must match
// TableLine, or the headings drift off their columns. They are minimums: longer text is not cut
// but pushes the rest of its line to the right.
QString TableHeader()
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11 %12 %13 %14 %15")
        .arg(QStringLiteral("label"), -14)
        .arg(QStringLiteral("pass"), 4)
        .arg(QStringLiteral("adapters"), 8)
        .arg(QStringLiteral("lat_ms"), 6)
        .arg(QStringLiteral("pass_ms"), 10)
        .arg(QStringLiteral("records"), 7)
        .arg(QStringLiteral("ms/rec"), 8)
        .arg(QStringLiteral("crit_calls"), 10)
        .arg(QStringLiteral("crit_ms"), 8)
        .arg(QStringLiteral("ratio"), 6)
        .arg(QStringLiteral("lib_ms"), 8)
        .arg(QStringLiteral("r_lib"), 6)
        .arg(QStringLiteral("rss_MB"), 7)
        .arg(QStringLiteral("block_ms"), 8)
        .arg(QStringLiteral("busy_ms"), 8);
}

// The ratio column sets the pass time against the configured latencies, r_lib sets it against the
// library time as measured.
QString TableLine(const PassResult& r)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11 %12 %13 %14 %15")
        .arg(r.label, -14)
        .arg(r.pass, 4)
        .arg(static_cast<qint64>(r.fileAdapters), 8)
        .arg(Latency(r), 6)
        .arg(Fixed(r.passMs, 1), 10)
        .arg(static_cast<qint64>(r.records), 7)
        .arg(Fixed(r.MsPerRecord(), 3), 8)
        .arg(static_cast<qint64>(r.builder.LibraryCalls()), 10)
        .arg(Fixed(r.CriticalPathMs(), 0), 8)
        .arg(Ratio(r), 6)
        .arg(Fixed(r.BuilderLibraryMs(), 0), 8)
        .arg(r.CriticalPathMs() > 0 ? Fixed(r.passMs / r.BuilderLibraryMs(), 3) : QStringLiteral("-"), 6)
        .arg(Fixed(r.peakRssMb, 0), 7)
        .arg(Fixed(r.guiBlockMs, 1), 8)
        .arg(Fixed(r.guiBusyMs, 1), 8);
}

QString Breakdown(const PassResult& r)
{
    QString text;
    QTextStream out(&text);
    const std::int64_t n = r.records;
    // Leaves out the time before the first record: a first record at 120 ms and an end at 1120 ms
    // give a span of 1000 ms.
    const double span = r.builderEndMs - r.firstRecordMs;
    const double lib = r.BuilderLibraryMs();
    const double gui = Ms(r.builder.guiRoundTripNs);
    out << "  pass " << r.pass << ": library start " << Fixed(r.initLibMs, 0) << " ms, first layout "
        << Fixed(r.warmUpMs, 0) << " ms, RSS before pass "
        << Fixed(r.rssBeforeMb, 0) << " MB; first record at " << Fixed(r.firstRecordMs, 1)
        << " ms, last record done at " << Fixed(r.builderEndMs, 1) << " ms\n";
    // A negative count: the SAN does not say how many records to expect.
    if ((r.expectedRecords >= 0 && r.records != r.expectedRecords) || r.treeAdapters != r.records)
        out << "  WARNING: " << r.records << " records taken, " << r.treeAdapters << " adapters in the tree, "
            << r.expectedRecords << " expected\n";
    out << "  tree: " << r.treeHosts << " hosts, " << r.treeFabrics << " fabrics, " << r.treeAdapters
        << " adapters, " << r.treeTargets << " new targets\n";
    // Own work is not measured but is what remains of the span: 1000 ms less 700 in the library,
    // 150 in round trips, 10 in posts and 90 waiting leaves 50. A library call made inside a GUI
    // call is counted on the GUI thread, so the builder's time is not subtracted twice.
    out << "  builder span " << Fixed(span, 1) << " ms = library " << Fixed(lib, 1) << " (critical path "
        << Fixed(r.CriticalPathMs(), 0) << ") + GUI round trips " << Fixed(gui, 1) << " + GUI posts "
        << Fixed(Ms(r.builder.guiPostNs), 1) << " + waiting for records "
        << Fixed(Ms(r.builder.recordWaitNs), 1) << " (longest " << Fixed(Ms(r.builder.recordWaitMaxNs), 1) << ") + own work "
        << Fixed(span - lib - gui - Ms(r.builder.guiPostNs) - Ms(r.builder.recordWaitNs), 1) << "\n";
    // The times are means per GUI call, not per record; the factor 1000 turns ms into us. For 200
    // calls, 30 ms of round trips, 10 ms queued and 16 ms running give 150, 50 and 80 us, and the
    // remaining 20 us is the way back. A call that did not run adds to the round trips alone, so
    // its time shows up in that last part.
    out << "  per record: " << Fixed(PerRecord(static_cast<double>(r.builder.LibraryCalls()), n), 2)
        << " library calls, " << Fixed(PerRecord(static_cast<double>(r.builder.guiCalls), n), 2)
        << " GUI round trips of " << Fixed(PerRecord(gui * 1000, static_cast<std::int64_t>(r.builder.guiCalls)), 1)
        << " us (queued " << Fixed(PerRecord(Ms(r.builder.guiQueuedNs) * 1000, static_cast<std::int64_t>(r.builder.guiCalls)), 1)
        << " us, running " << Fixed(PerRecord(Ms(r.builder.guiRunNs) * 1000, static_cast<std::int64_t>(r.builder.guiCalls)), 1)
        << " us, back to the builder " << Fixed(PerRecord((gui - Ms(r.builder.guiQueuedNs) - Ms(r.builder.guiRunNs)) * 1000, static_cast<std::int64_t>(r.builder.guiCalls)), 1)
        << " us; longest run " << Fixed(Ms(r.builder.guiRunMaxNs), 2) << " ms), "
        << Fixed(PerRecord(static_cast<double>(r.builder.guiPosts), n), 2) << " GUI posts of "
        << Fixed(PerRecord(Ms(r.builder.guiPostNs) * 1000, static_cast<std::int64_t>(r.builder.guiPosts)), 1) << " us\n";
    // The builder's figure covers only the stretch between its first and last GUI call or post,
    // while the other two come ready-made in the result.
    out << "  CPU: process " << Fixed(r.processCpuMs, 0) << " ms, GUI thread " << Fixed(r.guiCpuMs, 0)
        << " ms, tree builder " << Fixed(Ms(r.builder.cpuNs), 0) << " ms\n";
    out << "  builder library calls (count, ms):";
    for (int i = 0; i < bench::kOpCount; ++i) {
        if (r.builder.calls[i] > 0)
            out << ' ' << bench::OpName(static_cast<bench::Op>(i)) << '=' << r.builder.calls[i] << " ("
                << Fixed(Ms(r.builder.callNs[i]), 1) << ')';
    }
    out << "\n  FCP mapping entries read: " << r.builder.mappedEntries + r.others.mappedEntries;
    out << "\n  other threads: " << r.otherThreads << ", library calls " << r.others.LibraryCalls()
        << " (GetDiscoveredAdapterInfo " << r.others.calls[static_cast<int>(bench::Op::GetDiscoveredAdapterInfo)]
        << "), GUI calls " << r.others.guiCalls << " running " << Fixed(Ms(r.others.guiRunNs), 1) << " ms\n";
    out << "  GUI thread, tree operations (count, total ms, longest ms):";
    for (int i = 0; i < bench::kTreeOpCount; ++i) {
        const bench::TreeOpStats& op = r.treeOps[static_cast<std::size_t>(i)];
        // Each row opens with its own newline, so skipped operations leave no blank line; the
        // sorts line after the loop has to open with one as well.
        if (op.count > 0)
            out << "\n    " << QString::fromLatin1(bench::TreeOpName(static_cast<bench::TreeOp>(i))).leftJustified(20)
                << QString::number(op.count).rightJustified(8) << Fixed(Ms(op.totalNs), 1).rightJustified(10)
                << Fixed(Ms(op.maxNs), 2).rightJustified(10);
    }
    out << "\n    sorts that moved items: " << r.resorts << "\n";
    return text;
}

// Keeps the values unrounded, unlike the table and the breakdown. The casts to qint64 are needed
// because QJsonValue has no constructor for unsigned 64-bit numbers. Without a critical path the
// ratio is 0.0 here, where the table shows a dash.
QJsonObject AsJson(const PassResult& r)
{
    QJsonObject builderCalls;
    QJsonObject builderCallMs;
    // Calls that were never made are written as zeros, so every pass has the same keys and passes
    // can be compared field by field.
    for (int i = 0; i < bench::kOpCount; ++i) {
        const QString name = QString::fromLatin1(bench::OpName(static_cast<bench::Op>(i)));
        builderCalls.insert(name, static_cast<qint64>(r.builder.calls[i]));
        builderCallMs.insert(name, Ms(r.builder.callNs[i]));
    }
    QJsonObject treeOps;
    for (int i = 0; i < bench::kTreeOpCount; ++i) {
        const bench::TreeOpStats& op = r.treeOps[static_cast<std::size_t>(i)];
        treeOps.insert(QString::fromLatin1(bench::TreeOpName(static_cast<bench::TreeOp>(i))),
                       QJsonObject{{QStringLiteral("count"), static_cast<qint64>(op.count)},
                                   {QStringLiteral("totalMs"), Ms(op.totalNs)},
                                   {QStringLiteral("maxMs"), Ms(op.maxNs)}});
    }
    return QJsonObject{
        {QStringLiteral("label"), r.label},
        {QStringLiteral("pass"), r.pass},
        {QStringLiteral("fileAdapters"), static_cast<qint64>(r.fileAdapters)},
        {QStringLiteral("expectedRecords"), static_cast<qint64>(r.expectedRecords)},
        {QStringLiteral("latencyLocalMs"), r.localLatencyMs},
        {QStringLiteral("latencyRemoteMs"), r.remoteLatencyMs},
        {QStringLiteral("passMs"), r.passMs},
        {QStringLiteral("firstRecordMs"), r.firstRecordMs},
        {QStringLiteral("builderEndMs"), r.builderEndMs},
        {QStringLiteral("records"), static_cast<qint64>(r.records)},
        {QStringLiteral("msPerRecord"), r.MsPerRecord()},
        {QStringLiteral("treeAdapters"), static_cast<qint64>(r.treeAdapters)},
        {QStringLiteral("treeHosts"), static_cast<qint64>(r.treeHosts)},
        {QStringLiteral("treeTargets"), static_cast<qint64>(r.treeTargets)},
        {QStringLiteral("criticalCalls"), static_cast<qint64>(r.builder.LibraryCalls())},
        {QStringLiteral("criticalPathMs"), r.CriticalPathMs()},
        {QStringLiteral("builderLibraryMs"), r.BuilderLibraryMs()},
        {QStringLiteral("ratio"), r.CriticalPathMs() > 0 ? r.passMs / r.CriticalPathMs() : 0.0},
        {QStringLiteral("builderGuiCalls"), static_cast<qint64>(r.builder.guiCalls)},
        {QStringLiteral("builderGuiRoundTripMs"), Ms(r.builder.guiRoundTripNs)},
        {QStringLiteral("builderGuiRunMs"), Ms(r.builder.guiRunNs)},
        {QStringLiteral("builderGuiPosts"), static_cast<qint64>(r.builder.guiPosts)},
        {QStringLiteral("builderGuiPostMs"), Ms(r.builder.guiPostNs)},
        {QStringLiteral("builderGapMs"), Ms(r.builder.recordWaitNs)},
        {QStringLiteral("otherLibraryCalls"), static_cast<qint64>(r.others.LibraryCalls())},
        {QStringLiteral("builderCalls"), builderCalls},
        {QStringLiteral("builderCallMs"), builderCallMs},
        {QStringLiteral("mappedEntries"), static_cast<qint64>(r.builder.mappedEntries + r.others.mappedEntries)},
        {QStringLiteral("treeOps"), treeOps},
        {QStringLiteral("sortsThatMoved"), static_cast<qint64>(r.resorts)},
        {QStringLiteral("guiBlockMs"), r.guiBlockMs},
        {QStringLiteral("guiBusyMs"), r.guiBusyMs},
        {QStringLiteral("peakRssMb"), r.peakRssMb},
        {QStringLiteral("rssBeforeMb"), r.rssBeforeMb},
        {QStringLiteral("initLibMs"), r.initLibMs},
        {QStringLiteral("warmUpMs"), r.warmUpMs},
        {QStringLiteral("processCpuMs"), r.processCpuMs},
        {QStringLiteral("guiCpuMs"), r.guiCpuMs},
        {QStringLiteral("builderCpuMs"), Ms(r.builder.cpuNs)},
    };
}
