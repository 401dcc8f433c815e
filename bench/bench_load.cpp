// bench_load FILE [--runs N]: the topology loader alone. Each run loads FILE with
// loadTopologyFile and prints its wall and CPU time; the last line gives the fastest run, what the
// process had resident afterwards and its peak while loading (VmHWM, restarted before the runs).
// Whatever the figures, a file that does not load ends the bench with its refusal.
#include "memory.h"
#include "sim/topologyloader.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>

namespace {

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: bench_load FILE [--runs N]\n");
        return 2;
    }
    const QString path = arguments.at(1);
    int runs = 1;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--runs")); at > 0 && at + 1 < arguments.size())
        runs = std::max(1, arguments.at(at + 1).toInt());

    bench::RestartPeak();
    const double residentBefore = bench::ResidentMb();
    double fastest = std::numeric_limits<double>::max();
    std::size_t adapters = 0;
    for (int run = 1; run <= runs; ++run) {
        QElapsedTimer wall;
        const double cpuStart = cpuSeconds();
        wall.start();
        kavo::LoadResult result = kavo::loadTopologyFile(path, QStringLiteral("benchhost"));
        const double seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
        const double cpu = cpuSeconds() - cpuStart;
        if (!result.topology) {
            std::fprintf(stderr, "%s\n", qPrintable(result.error));
            return 1;
        }
        adapters = 0;
        for (const kavo::HostSpec& host : result.topology->hosts)
            adapters += host.adapters.size();
        fastest = std::min(fastest, seconds);
        std::printf("run %d: %.3f s wall, %.3f s CPU, %zu hosts, %zu adapters, %zu targets; resident %.1f MB\n", run,
                    seconds, cpu, result.topology->hosts.size(), adapters, result.topology->targets.size(),
                    bench::ResidentMb());
    }
    std::printf("fastest %.3f s; resident before %.1f MB, peak %.1f MB, after the last run %.1f MB\n", fastest,
                residentBefore, bench::PeakResidentMb(), bench::ResidentMb());
    return 0;
}
