// Times every synchronous call onto the GUI thread. The bench links with
// --wrap=<GuiCallQueue::Call>, so discovery's calls land here; the original runs unchanged,
// with the call wrapped in one that notes when the GUI thread starts and ends it.
#include "probes.h"

#include "platform/guicallqueue.h"

#include <functional>

// The names the linker gives the wrapped and the original member function (the object is the
// first argument in the platform's calling convention).
#define BENCH_CALL_SYMBOL _ZN8platform12GuiCallQueue4CallERKSt8functionIFvvEE
#define BENCH_PASTE(a, b) a##b
#define BENCH_NAME(prefix, symbol) BENCH_PASTE(prefix, symbol)

namespace {

// Set on the GUI thread while a timed call runs, when that call finished a record.
bool g_recordEnded = false;

}  // namespace

void bench::NoteRecordEnd()
{
    g_recordEnded = true;
}

extern "C" {

bool BENCH_NAME(__real_, BENCH_CALL_SYMBOL)(platform::GuiCallQueue* queue, const std::function<void()>& call);

bool BENCH_NAME(__wrap_, BENCH_CALL_SYMBOL)(platform::GuiCallQueue* queue, const std::function<void()>& call)
{
    bench::ThreadStats& stats = bench::CurrentThreadStats();
    const std::uint64_t cpu = bench::ThreadCpuNs();
    if (stats.cpuFirstNs.load(std::memory_order_relaxed) == 0)
        stats.cpuFirstNs.store(cpu, std::memory_order_relaxed);
    stats.cpuLastNs.store(cpu, std::memory_order_relaxed);
    const std::uint64_t start = bench::NowNs();
    if (const std::uint64_t ended = stats.recordEndNs.exchange(0, std::memory_order_relaxed); ended != 0) {
        bench::AddRelaxed(stats.recordWaitNs, start - ended);
        bench::MaxRelaxed(stats.recordWaitMaxNs, start - ended);
    }
    std::uint64_t runStart = 0;
    std::uint64_t runEnd = 0;
    bool endedRecord = false;
    const std::function<void()> timed = [&] {
        g_recordEnded = false;
        runStart = bench::NowNs();
        call();
        runEnd = bench::NowNs();
        endedRecord = g_recordEnded;
    };
    const bool ran = BENCH_NAME(__real_, BENCH_CALL_SYMBOL)(queue, timed);
    const std::uint64_t end = bench::NowNs();
    if (endedRecord)
        stats.recordEndNs.store(end, std::memory_order_relaxed);
    bench::AddRelaxed(stats.guiCalls, 1);
    bench::AddRelaxed(stats.guiRoundTripNs, end - start);
    if (ran && runEnd >= runStart && runStart >= start) {
        const std::uint64_t run = runEnd - runStart;
        bench::AddRelaxed(stats.guiQueuedNs, runStart - start);
        bench::AddRelaxed(stats.guiRunNs, run);
        bench::MaxRelaxed(stats.guiRunMaxNs, run);
    }
    return ran;
}

}  // extern "C"
