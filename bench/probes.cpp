// The per-thread counters of bench/probes.h.
#include "probes.h"

#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <mutex>

namespace bench {

namespace {

// Guards the list, not the counters in it: those are atomics that their threads update without the
// lock.
std::mutex g_registryMutex;
// Never shrinks: a thread that ended keeps its counters until the next reset reads them.
std::vector<std::unique_ptr<ThreadStats>> g_registry;

// Indexed by the value of Op, so the order must follow the enum. One name too many fails to
// compile, but one too few leaves a null pointer at the end.
constexpr const char* kOpNames[kOpCount] = {
    "GetNumberOfLocalAdapters", "GetLocalAdapterInfo", "GetDiscoveredAdapterInfo", "CloseAdapter",
    "GetAdapterType",           "GetServerAttributes", "GetHBAAttributes",         "GetPortAttributes",
    "GetPortStatistics",        "GetFcpTargetMapping", "ScsiInquiry",              "ScsiReadCapacity",
    "ScsiReportLUNs",
};

std::uint64_t Load(const std::atomic<std::uint64_t>& counter)
{
    return counter.load(std::memory_order_relaxed);
}

}  // namespace

const char* OpName(Op op)
{
    return kOpNames[static_cast<int>(op)];
}

std::uint64_t NowNs()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

namespace {

// The system reports microseconds, so results are multiples of 1000 ns: 1.25 s of user time and
// 0.05 s of system time give 1,300,000,000.
std::uint64_t CpuNs(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto micros = [](const timeval& time) {
        return static_cast<std::uint64_t>(time.tv_sec) * 1000000u + static_cast<std::uint64_t>(time.tv_usec);
    };
    return (micros(usage.ru_utime) + micros(usage.ru_stime)) * 1000u;
}

}  // namespace

std::uint64_t ThreadCpuNs()
{
    return CpuNs(RUSAGE_THREAD);
}

std::uint64_t ProcessCpuNs()
{
    return CpuNs(RUSAGE_SELF);
}

void AddRelaxed(std::atomic<std::uint64_t>& counter, std::uint64_t value)
{
    counter.fetch_add(value, std::memory_order_relaxed);
}

// The separate load and store could lose a larger value if two threads raised the same counter.
// This holds only while each thread updates its own ThreadStats.
void MaxRelaxed(std::atomic<std::uint64_t>& counter, std::uint64_t value)
{
    if (value > counter.load(std::memory_order_relaxed))
        counter.store(value, std::memory_order_relaxed);
}

namespace {
// Does not own the counters: g_registry does, which is why they outlive the thread.
thread_local ThreadStats* t_stats = nullptr;
std::atomic<std::uint64_t> g_lastResetNs{0};
}  // namespace

std::uint64_t LastResetNs()
{
    return g_lastResetNs.load(std::memory_order_relaxed);
}

ThreadStats& CurrentThreadStats()
{
    if (!t_stats) {
        auto created = std::make_unique<ThreadStats>();
        t_stats = created.get();
        // Taken only on a thread's first call, so later calls cost no lock. When the vector grows
        // it moves the unique_ptrs, not the counters, so t_stats stays valid.
        std::lock_guard lock(g_registryMutex);
        g_registry.push_back(std::move(created));
    }
    return *t_stats;
}

ThreadStats* ExistingThreadStats()
{
    return t_stats;
}

std::uint64_t ThreadSnapshot::LibraryCalls() const
{
    std::uint64_t total = 0;
    for (const std::uint64_t count : calls)
        total += count;
    return total;
}

void ResetStats()
{
    // The waitAny wrapper drops waits that began before this time, so a wait running across the
    // reset is not charged to the new pass.
    g_lastResetNs.store(NowNs(), std::memory_order_relaxed);
    std::lock_guard lock(g_registryMutex);
    for (const auto& stats : g_registry) {
        for (auto& count : stats->calls)
            count.store(0, std::memory_order_relaxed);
        for (auto& ns : stats->callNs)
            ns.store(0, std::memory_order_relaxed);
        // A new counter must be listed here, or it carries over into the next pass. A zero
        // cpuFirstNs also tells the probes that the thread has made no GUI call or post since the
        // reset.
        for (auto* counter : {&stats->mappedEntries, &stats->localCalls, &stats->remoteCalls, &stats->libraryNs, &stats->guiCalls,
                              &stats->guiRoundTripNs, &stats->guiQueuedNs, &stats->guiRunNs, &stats->guiRunMaxNs,
                              &stats->guiPosts, &stats->guiPostNs,
                              &stats->recordWaitNs, &stats->recordWaitMaxNs,
                              &stats->cpuFirstNs, &stats->cpuLastNs})
            counter->store(0, std::memory_order_relaxed);
    }
}

// The counters are read one by one, so they fit together only once the threads have stopped
// counting.
std::vector<ThreadSnapshot> SnapshotStats()
{
    std::lock_guard lock(g_registryMutex);
    std::vector<ThreadSnapshot> snapshots;
    for (const auto& stats : g_registry) {
        ThreadSnapshot snapshot;
        for (int i = 0; i < kOpCount; ++i) {
            snapshot.calls[i] = Load(stats->calls[static_cast<std::size_t>(i)]);
            snapshot.callNs[i] = Load(stats->callNs[static_cast<std::size_t>(i)]);
        }
        snapshot.mappedEntries = Load(stats->mappedEntries);
        snapshot.localCalls = Load(stats->localCalls);
        snapshot.remoteCalls = Load(stats->remoteCalls);
        snapshot.libraryNs = Load(stats->libraryNs);
        snapshot.guiCalls = Load(stats->guiCalls);
        snapshot.guiRoundTripNs = Load(stats->guiRoundTripNs);
        snapshot.guiQueuedNs = Load(stats->guiQueuedNs);
        snapshot.guiRunNs = Load(stats->guiRunNs);
        snapshot.guiRunMaxNs = Load(stats->guiRunMaxNs);
        snapshot.guiPosts = Load(stats->guiPosts);
        snapshot.guiPostNs = Load(stats->guiPostNs);
        snapshot.recordWaitNs = Load(stats->recordWaitNs);
        snapshot.recordWaitMaxNs = Load(stats->recordWaitMaxNs);
        // The first GUI call or post stores one reading in both, so a thread with just one gives
        // 0, as does a thread with none.
        snapshot.cpuNs = Load(stats->cpuLastNs) - Load(stats->cpuFirstNs);
        // Threads that ended before the reset are still registered with zeroed counters; without
        // this test they would be counted in otherThreads.
        if (snapshot.LibraryCalls() > 0 || snapshot.guiCalls > 0 || snapshot.guiPosts > 0)
            snapshots.push_back(snapshot);
    }
    return snapshots;
}

}  // namespace bench
