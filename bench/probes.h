// What the benchmark observes of a discovery pass without touching discovery code: every
// management library call the program makes (the bench executable defines the Kavo_* entry
// points and forwards them to the library) and every call onto the GUI thread (the linker wraps
// GuiCallQueue::Call and GuiCallQueue::Post). Counters are kept per thread.
#pragma once

#include "kavotypes.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace bench {

enum class Op : int {
    GetNumberOfLocalAdapters,
    GetLocalAdapterInfo,
    GetDiscoveredAdapterInfo,
    CloseAdapter,
    GetAdapterType,
    GetServerAttributes,
    GetHBAAttributes,
    GetPortAttributes,
    GetPortStatistics,
    GetFcpTargetMapping,
    ScsiInquiry,
    ScsiReadCapacity,
    ScsiReportLUNs,
};
inline constexpr int kOpCount = 13;
const char* OpName(Op op);

// One thread's counters; written by that thread only, read once the pass has ended.
struct ThreadStats
{
    std::array<std::atomic<std::uint64_t>, kOpCount> calls{};
    std::array<std::atomic<std::uint64_t>, kOpCount> callNs{};  // time inside each kind of call
    std::atomic<std::uint64_t> mappedEntries{0};  // entries of the FCP mappings read in full
    std::atomic<std::uint64_t> localCalls{0};
    std::atomic<std::uint64_t> remoteCalls{0};
    std::atomic<std::uint64_t> libraryNs{0};
    std::atomic<std::uint64_t> guiCalls{0};
    std::atomic<std::uint64_t> guiRoundTripNs{0};  // from the call to its return on this thread
    std::atomic<std::uint64_t> guiQueuedNs{0};     // from the call until the GUI thread starts it
    std::atomic<std::uint64_t> guiRunNs{0};        // running on the GUI thread
    std::atomic<std::uint64_t> guiRunMaxNs{0};
    std::atomic<std::uint64_t> guiPosts{0};
    std::atomic<std::uint64_t> guiPostNs{0};       // in the post, on this thread
    // Waiting on events (platform::waitAny) after this thread's first GUI call of the pass: for
    // the tree builder, waiting for records.
    std::atomic<std::uint64_t> recordWaitNs{0};
    std::atomic<std::uint64_t> recordWaitMaxNs{0};
    // This thread's CPU time at its first and its latest GUI call or post of the pass.
    std::atomic<std::uint64_t> cpuFirstNs{0};
    std::atomic<std::uint64_t> cpuLastNs{0};
};

// Port WWNs (as 64-bit numbers) of the local host's adapters: calls about them wait the local
// latency, calls about others the remote one.
void SetLocalAdapters(std::unordered_set<std::uint64_t> wwns);
// A WWN as the number SetLocalAdapters takes (its bytes big-endian).
std::uint64_t WwnNumber(const WWN& wwn);
// Zeroes every thread's counters; only while no discovery thread runs.
void ResetStats();
// When ResetStats last ran (NowNs).
std::uint64_t LastResetNs();
// Copies of the counters of every thread that made a call since the last reset.
struct ThreadSnapshot
{
    std::uint64_t calls[kOpCount] = {};
    std::uint64_t callNs[kOpCount] = {};
    std::uint64_t mappedEntries = 0;
    std::uint64_t localCalls = 0, remoteCalls = 0, libraryNs = 0;
    std::uint64_t guiCalls = 0, guiRoundTripNs = 0, guiQueuedNs = 0, guiRunNs = 0, guiRunMaxNs = 0;
    std::uint64_t guiPosts = 0, guiPostNs = 0;
    std::uint64_t recordWaitNs = 0, recordWaitMaxNs = 0;
    std::uint64_t cpuNs = 0;  // CPU time between the first and the latest GUI call or post
    std::uint64_t LibraryCalls() const;
};
std::vector<ThreadSnapshot> SnapshotStats();

std::uint64_t NowNs();
// CPU time of the calling thread, and of the whole process.
std::uint64_t ThreadCpuNs();
std::uint64_t ProcessCpuNs();
// The calling thread's counters, created on its first call.
ThreadStats& CurrentThreadStats();
// The calling thread's counters if it has made a call since the program started, else null.
ThreadStats* ExistingThreadStats();
void AddRelaxed(std::atomic<std::uint64_t>& counter, std::uint64_t value);
void MaxRelaxed(std::atomic<std::uint64_t>& counter, std::uint64_t value);

}  // namespace bench
