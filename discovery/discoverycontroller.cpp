#include "discovery/discoverycontroller.h"

#include "discovery/discoverythreads.h"
#include "discovery/treebuilder.h"

CDiscoveryController::CDiscoveryController(CElementTree* tree)
    : m_gui(platform::GuiCallQueue::create()),
      m_waker(std::make_unique<platform::GuiCallWaker>(m_gui)),
      m_context(std::make_shared<CDiscoveryContext>(tree, m_gui))
{
}

CDiscoveryController::~CDiscoveryController()
{
    StopDiscoveryThreads();
}

void CDiscoveryController::SetReselectHandler(std::function<void()> handler)
{
    m_context->m_scheduleReselect = std::move(handler);
}

bool CDiscoveryController::StartThread(std::unique_ptr<CWorkerThread>& worker, void (*proc)(CDiscoveryContext*))
{
    worker = std::make_unique<CWorkerThread>();
    // The body shares the context, so a thread that outlives its window still has it.
    if (!worker->Create([context = m_context, proc] { proc(context.get()); })) {
        worker.reset();
        return false;
    }
    return true;
}

bool CDiscoveryController::StartDiscoveryThreads()
{
    m_context->m_bStopDiscovery = false;
    if (!StartThread(m_pDiscoveryThread, DiscoveryThreadProc))
        return false;
    m_context->m_bStopTreeBuilder = false;
    if (!StartThread(m_pTreeBuilderThread, TreeBuilderThreadProc)) {
        m_pDiscoveryThread.reset();
        return false;
    }
    m_context->m_hMasterWake = m_pDiscoveryThread->WakeEvent();
    m_context->m_hTreeBuilderWake = m_pTreeBuilderThread->WakeEvent();
    m_pTreeBuilderThread->Resume();
    m_pDiscoveryThread->Resume();
    return true;
}

bool CDiscoveryController::Rediscover()
{
    if (m_pDiscoveryThread)
        m_pDiscoveryThread->Signal();
    return true;
}

void CDiscoveryController::StopThread(std::unique_ptr<CWorkerThread>& worker, std::atomic<bool>& stopFlag)
{
    if (!worker)
        return;
    stopFlag = true;
    worker->Signal();
    if (const platform::ThreadHandle thread = worker->GetThreadHandle()) {
        if (!thread->wait(kStopWaitMs))
            m_stoppedThreads.push_back(thread);
    }
    worker.reset();
}

void CDiscoveryController::StopDiscoveryThreads()
{
    // First, so that a thread waiting for the GUI thread gets out instead of holding up the close.
    m_gui->Shutdown();
    StopThread(m_pDiscoveryThread, m_context->m_bStopDiscovery);
    StopThread(m_pTreeBuilderThread, m_context->m_bStopTreeBuilder);
}

bool CDiscoveryController::WaitForThreadsToEnd(int timeoutMs)
{
    for (const platform::ThreadHandle& thread : m_stoppedThreads) {
        if (!thread->wait(timeoutMs))
            return false;
    }
    m_stoppedThreads.clear();
    return true;
}
