#include "discovery/discoverythreads.h"

#include "discovery/discoverycontext.h"
#include "platform/clock.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace {

// How long the master waits for the tree builder between two wake-ups of the hand-off; it is
// woken earlier whenever the tree builder finishes a record.
constexpr int kHandOffWaitMs = 50;

bool StopRequested(const CDiscoveryContext& context)
{
    return context.m_bStopDiscovery.load();
}

// Starts one thread per local adapter and waits for all of them; a thread that cannot be
// started counts as ended.
void RunLocalAdapterThreads(CDiscoveryContext& context, std::uint32_t count)
{
    std::vector<std::unique_ptr<CLocalAdapterThread>> threads;
    std::vector<platform::ThreadHandle> handles;
    threads.reserve(count);
    handles.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto index = static_cast<std::int32_t>(i);
        auto thread = std::make_unique<CLocalAdapterThread>(context.m_bLocalOnly ? ~index : index,
                                                            &context.m_adapterQueue);
        handles.push_back(thread->Start());
        threads.push_back(std::move(thread));
    }
    for (auto& thread : threads)
        thread->Resume();
    for (const auto& handle : handles) {
        if (handle)
            handle->wait(platform::kInfinite);
    }
    // Deleting them returns at once: every thread has ended.
}

// Wakes the tree builder until it has taken the last record and every host asked for, waiting
// for it between wake-ups, then waits until it has finished them.
void HandOff(CDiscoveryContext& context)
{
    while (context.HasWork()) {
        if (StopRequested(context) || context.m_bStopTreeBuilder)
            return;
        context.m_hTreeBuilderWake->set();
        context.m_hTreeBuilderIdle.wait(kHandOffWaitMs);
    }
    while (context.m_bTreeBuilderBusy) {
        if (StopRequested(context) || context.m_bStopTreeBuilder)
            return;
        context.m_hTreeBuilderIdle.wait(kHandOffWaitMs);
    }
}

void ClearPassLists(CDiscoveryContext& context)
{
    context.m_groupsMet.clear();
    context.m_targetPathList.Clear();
}

// GUI thread: what the pass kept beside the tree.
void ClearTreeLists(CDiscoveryContext& context)
{
    context.m_groupList.Clear();
    context.m_reachedTargets.Clear();
}

// Hands the pass over to the tree builder until the GUI thread has applied all it was given; the
// records applied last may ask for hosts, which go round once more. False on a stop.
bool HandOffUntilApplied(CDiscoveryContext& context)
{
    do {
        HandOff(context);
        // A close cuts the hand-off short while the tree builder may still hold a record: the
        // pass's queue and lists are its until it notices, so a stopping master leaves them alone.
        if (StopRequested(context) || context.m_bStopTreeBuilder)
            return false;
        // Behind everything the tree builder posted: once it has run, the tree holds it all.
        if (!context.OnTree([](CElementTree&) {}))
            return false;
    } while (context.HasHostReads());
    return true;
}

// One pass; false when the master must end (the tree could not be reset, or a stop request).
bool RunPass(CDiscoveryContext& context)
{
    context.m_adapterQueue.Reset();
    ClearPassLists(context);
    bool reset = false;
    const bool ran = context.OnTree([&](CElementTree& tree) {
        context.m_viewHold.Forget(tree);
        ClearTreeLists(context);
        reset = tree.ResetTree(QString::fromLatin1(kRootText));
    });
    if (!ran || !reset)
        return false;

    RunLocalAdapterThreads(context, Kavo_GetNumberOfLocalAdapters());
    if (StopRequested(context))
        return false;
    if (!HandOffUntilApplied(context))
        return false;
    // The last record puts the view back.
    context.OnTree([&](CElementTree& tree) { context.m_viewHold.Release(tree); });
    context.m_adapterQueue.Reset();
    if (context.m_nPassEndPauseMs > 0)
        platform::sleepMs(context.m_nPassEndPauseMs);
    ClearPassLists(context);
    context.OnTree([&](CElementTree&) { ClearTreeLists(context); });
    ++context.m_nPassesCompleted;
    context.ScheduleReselect();
    return !StopRequested(context);
}

// Asks for one discovered adapter's record: one retry after a pause, none for 190.
void ReadDiscoveredAdapter(const AdapterQuery& query, CAdapterRecordQueue& queue)
{
    AdapterRecord record{};
    KAVO_STATUS status = Kavo_GetDiscoveredAdapterInfo(&query, &record);
    if (status != KAVO_OK && status != KAVO_ERR_NOT_MANAGED_PORT) {
        platform::sleepMs(kEnumerationRetryPauseMs);
        status = Kavo_GetDiscoveredAdapterInfo(&query, &record);
    }
    if (status == KAVO_OK)
        queue.Append(record);
}

}  // namespace

void ReadDiscoveredAdapters(const AdapterQuery& query, CAdapterRecordQueue& queue, std::atomic<std::uint32_t>& nextIndex)
{
    for (std::uint32_t index = nextIndex++; index < query.nDiscoveredCount; index = nextIndex++) {
        AdapterQuery one = query;
        one.nDiscoveredIndex = index;
        ReadDiscoveredAdapter(one, queue);
    }
}

namespace {

// The workers of one local adapter: at most MAX_ADAPTER_WORKERS threads for the whole of its
// discovered adapters, each taking the next index as soon as it has read the last one, so the
// indices are asked in order and a pass of ten thousand records starts five threads, not ten
// thousand.
class WorkerPool
{
public:
    WorkerPool(const AdapterQuery& query, CAdapterRecordQueue* queue) : m_query(query), m_queue(queue) {}

    void Run()
    {
        const std::uint32_t total = m_query.nDiscoveredCount;
        const auto wanted = std::min<std::uint32_t>(total, MAX_ADAPTER_WORKERS);
        std::vector<std::unique_ptr<CDiscoveredAdapterThread>> workers;
        std::vector<platform::ThreadHandle> handles;
        for (std::uint32_t i = 0; i < wanted; ++i) {
            auto worker = std::make_unique<CDiscoveredAdapterThread>(m_query, m_queue, &m_nextIndex);
            if (platform::ThreadHandle handle = worker->Start()) {
                handles.push_back(std::move(handle));
                workers.push_back(std::move(worker));
            }
        }
        for (auto& worker : workers)
            worker->Resume();
        // Without a worker of its own the local adapter's thread reads the records itself.
        if (workers.empty() && total > 0)
            ReadDiscoveredAdapters(m_query, *m_queue, m_nextIndex);
        for (const auto& handle : handles)
            handle->wait(platform::kInfinite);
    }

private:
    const AdapterQuery m_query;
    CAdapterRecordQueue* const m_queue;
    std::atomic<std::uint32_t> m_nextIndex{0};
};

}  // namespace

CLocalAdapterThread::CLocalAdapterThread(std::int32_t adapterIndex, CAdapterRecordQueue* queue)
    : m_nAdapterIndex(adapterIndex), m_pQueue(queue)
{
}

CLocalAdapterThread::~CLocalAdapterThread()
{
    Stop();
}

platform::ThreadHandle CLocalAdapterThread::Start()
{
    return Create(LocalAdapterThreadProc, this);
}

CDiscoveredAdapterThread::CDiscoveredAdapterThread(const AdapterQuery& query, CAdapterRecordQueue* queue,
                                                   std::atomic<std::uint32_t>* nextIndex)
    : m_query(query), m_pQueue(queue), m_pNextIndex(nextIndex)
{
}

CDiscoveredAdapterThread::~CDiscoveredAdapterThread()
{
    Stop();
}

platform::ThreadHandle CDiscoveredAdapterThread::Start()
{
    return Create(DiscoveredAdapterThreadProc, this);
}

void DiscoveryThreadProc(CDiscoveryContext* context)
{
    const auto wake = context->m_hMasterWake;
    for (;;) {
        context->m_bDiscovering = false;
        wake->wait(platform::kInfinite);
        if (StopRequested(*context))
            return;
        context->m_bDiscovering = true;
        context->m_bUserSelected = false;
        if (!RunPass(*context)) {
            context->m_bDiscovering = false;
            return;
        }
    }
}

void LocalAdapterThreadProc(void* argument)
{
    auto& self = *static_cast<CLocalAdapterThread*>(argument);
    const bool localOnly = self.m_nAdapterIndex < 0;
    AdapterRecord record{};
    AdapterQuery query{};
    query.nLocalIndex = static_cast<std::uint32_t>(localOnly ? ~self.m_nAdapterIndex : self.m_nAdapterIndex);
    query.nLocalCount = Kavo_GetNumberOfLocalAdapters();
    // The other hosts' adapters are not wanted: the library need not ask the fabric for them.
    if (localOnly)
        query.nDiscoveredIndex = KAVO_LOCAL_ONLY;
    KAVO_STATUS status = Kavo_GetLocalAdapterInfo(&query, &record);
    if (status != KAVO_OK) {
        platform::sleepMs(kEnumerationRetryPauseMs);
        status = Kavo_GetLocalAdapterInfo(&query, &record);
        if (status != KAVO_OK)
            return;
    }
    self.m_pQueue->AppendLocal(record);
    if (!localOnly)
        WorkerPool(query, self.m_pQueue).Run();
    Kavo_CloseAdapter(query.hAdapter);
}

void DiscoveredAdapterThreadProc(void* argument)
{
    auto& self = *static_cast<CDiscoveredAdapterThread*>(argument);
    ReadDiscoveredAdapters(self.m_query, *self.m_pQueue, *self.m_pNextIndex);
}
