// Times every synchronous call onto the GUI thread, counts every post onto it, and times every
// wait on events. The bench links with --wrap=<GuiCallQueue::Call>, --wrap=<GuiCallQueue::Post>
// and --wrap=<platform::waitAny>, so discovery's calls land here;
// the originals run unchanged, with the call wrapped in one that notes when the GUI thread starts
// and ends it.
#include "probes.h"

#include "platform/guicallqueue.h"
#include "platform/waitable.h"

#include <functional>
#include <utility>

// The names the linker gives the wrapped and the original functions (the object is the first
// argument of a member function in the platform's calling convention).
#define BENCH_CALL_SYMBOL _ZN8platform12GuiCallQueue4CallERKSt8functionIFvvEE
#define BENCH_POST_SYMBOL _ZN8platform12GuiCallQueue4PostESt8functionIFvvEE
#define BENCH_WAIT_SYMBOL _ZN8platform7waitAnyESt4spanIKPNS_8WaitableELm18446744073709551615EEi
#define BENCH_PASTE(a, b) a##b
#define BENCH_NAME(prefix, symbol) BENCH_PASTE(prefix, symbol)

extern "C" {

namespace {

// This thread's CPU time at its first and its latest call onto the GUI thread.
bench::ThreadStats& NoteGuiCall()
{
    bench::ThreadStats& stats = bench::CurrentThreadStats();
    const std::uint64_t cpu = bench::ThreadCpuNs();
    if (stats.cpuFirstNs.load(std::memory_order_relaxed) == 0)
        stats.cpuFirstNs.store(cpu, std::memory_order_relaxed);
    stats.cpuLastNs.store(cpu, std::memory_order_relaxed);
    return stats;
}

}  // namespace

bool BENCH_NAME(__real_, BENCH_POST_SYMBOL)(platform::GuiCallQueue* queue, std::function<void()> call);

// The post's own cost is what the caller pays; its run on the GUI thread shows in the tree's
// operations and the GUI thread's CPU.
bool BENCH_NAME(__wrap_, BENCH_POST_SYMBOL)(platform::GuiCallQueue* queue, std::function<void()> call)
{
    bench::ThreadStats& stats = NoteGuiCall();
    const std::uint64_t start = bench::NowNs();
    const bool queued = BENCH_NAME(__real_, BENCH_POST_SYMBOL)(queue, std::move(call));
    bench::AddRelaxed(stats.guiPosts, 1);
    bench::AddRelaxed(stats.guiPostNs, bench::NowNs() - start);
    return queued;
}

bool BENCH_NAME(__real_, BENCH_CALL_SYMBOL)(platform::GuiCallQueue* queue, const std::function<void()>& call);

bool BENCH_NAME(__wrap_, BENCH_CALL_SYMBOL)(platform::GuiCallQueue* queue, const std::function<void()>& call)
{
    bench::ThreadStats& stats = NoteGuiCall();
    const std::uint64_t start = bench::NowNs();
    std::uint64_t runStart = 0;
    std::uint64_t runEnd = 0;
    const std::function<void()> timed = [&] {
        runStart = bench::NowNs();
        call();
        runEnd = bench::NowNs();
    };
    const bool ran = BENCH_NAME(__real_, BENCH_CALL_SYMBOL)(queue, timed);
    const std::uint64_t end = bench::NowNs();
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

int BENCH_NAME(__real_, BENCH_WAIT_SYMBOL)(std::span<platform::Waitable* const> objects, int timeoutMs);

int BENCH_NAME(__wrap_, BENCH_WAIT_SYMBOL)(std::span<platform::Waitable* const> objects, int timeoutMs)
{
    // Only waits within the pass: begun after the thread's first GUI call since the reset (a wait
    // begun in the previous pass ends with this one's first record).
    bench::ThreadStats* stats = bench::ExistingThreadStats();
    const bool timed = stats && stats->cpuFirstNs.load(std::memory_order_relaxed) != 0;
    const std::uint64_t start = bench::NowNs();
    const int result = BENCH_NAME(__real_, BENCH_WAIT_SYMBOL)(objects, timeoutMs);
    if (timed && start >= bench::LastResetNs()) {
        const std::uint64_t waited = bench::NowNs() - start;
        bench::AddRelaxed(stats->recordWaitNs, waited);
        bench::MaxRelaxed(stats->recordWaitMaxNs, waited);
    }
    return result;
}

}  // extern "C"
