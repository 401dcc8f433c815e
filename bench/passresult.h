// One measured discovery pass, and how the bench prints it: a table line, a breakdown, or a JSON
// object (one per line).
#pragma once

#include "benchtree.h"
#include "probes.h"

#include <QJsonObject>
#include <QString>

#include <vector>

struct PassResult
{
    QString label;
    int pass = 0;
    std::int64_t fileAdapters = 0;
    std::int64_t expectedRecords = 0;
    int localLatencyMs = 0;
    int remoteLatencyMs = 0;

    double passMs = 0;          // Rediscover to the end-of-pass handler, less the fixed pause
    double builderEndMs = 0;    // Rediscover to the end of the last record
    double firstRecordMs = 0;   // Rediscover to the start of the first record
    std::int64_t records = 0;   // records the tree builder took
    std::int64_t treeAdapters = 0, treeHosts = 0, treeFabrics = 0, treeTargets = 0;

    bench::ThreadSnapshot builder;       // the tree-builder thread
    bench::ThreadSnapshot others;        // every other thread, summed
    std::int64_t otherThreads = 0;
    std::array<bench::TreeOpStats, bench::kTreeOpCount> treeOps{};
    std::uint64_t resorts = 0;

    double guiBlockMs = 0;      // longest gap between 5 ms ticks on the GUI thread, less 5 ms
    double guiBusyMs = 0;       // most GUI-thread CPU time between two ticks
    double peakRssMb = 0;
    double rssBeforeMb = 0;
    double initLibMs = 0;
    double warmUpMs = 0;        // the tree's first layout (fonts, style), before the first pass
    double processCpuMs = 0;    // CPU time of the whole process during the pass
    double guiCpuMs = 0;        // of the GUI thread

    double CriticalPathMs() const;      // builder's calls times the configured latencies
    double BuilderLibraryMs() const;    // builder's time inside library calls, as measured
    double MsPerRecord() const;
};

// Splits the per-thread counters: the tree builder is the thread that asked for adapter types.
void SplitThreads(const std::vector<bench::ThreadSnapshot>& threads, PassResult& result);

QString TableHeader();
QString TableLine(const PassResult& result);
QString Breakdown(const PassResult& result);
QJsonObject AsJson(const PassResult& result);
