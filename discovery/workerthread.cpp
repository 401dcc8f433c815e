#include "discovery/workerthread.h"

CWorkerThread::CWorkerThread() = default;

CWorkerThread::~CWorkerThread()
{
    std::lock_guard lock(m_handleLock);
    m_hEvent.reset();
    m_hThread.reset();
}

platform::ThreadHandle CWorkerThread::Create(WorkerThreadProc proc, void* argument)
{
    if (proc == nullptr)
        return nullptr;
    return Create([proc, argument] { proc(argument); });
}

platform::ThreadHandle CWorkerThread::Create(std::function<void()> body)
{
    if (!body || HasEvent())
        return nullptr;
    auto event = platform::AutoResetEvent::create(false);
    if (!event)
        return nullptr;
    auto thread = platform::Thread::createSuspended(std::move(body));
    if (!thread)
        return nullptr;
    std::lock_guard lock(m_handleLock);
    m_hEvent = std::move(event);
    m_hThread = thread;
    m_dwThreadId.store(thread->id());
    return thread;
}

void CWorkerThread::Resume()
{
    const platform::ThreadHandle thread = GetThreadHandle();
    if (!thread)
        return;
    m_bStopRequested.store(false);
    thread->resume();
}

bool CWorkerThread::Signal()
{
    const auto event = WakeEvent();
    if (!event)
        return false;
    event->set();
    return true;
}

void CWorkerThread::Stop()
{
    std::shared_ptr<platform::AutoResetEvent> event;
    platform::ThreadHandle thread;
    {
        std::lock_guard lock(m_handleLock);
        event = m_hEvent;
        thread = m_hThread;
    }
    if (!event)
        return;
    m_bStopRequested.store(true);
    event->set();
    if (thread) {
        // A thread never resumed would never end: end it at once rather than wait for nothing.
        thread->cancelIfNotStarted();
        thread->wait(kStopWaitMs);
    }
    std::lock_guard lock(m_handleLock);
    m_hEvent.reset();
    m_hThread.reset();
}

std::shared_ptr<platform::AutoResetEvent> CWorkerThread::WakeEvent() const
{
    std::lock_guard lock(m_handleLock);
    return m_hEvent;
}

bool CWorkerThread::HasEvent() const
{
    return WakeEvent() != nullptr;
}

bool CWorkerThread::HasThread() const
{
    return GetThreadHandle() != nullptr;
}

platform::ThreadHandle CWorkerThread::GetThreadHandle() const
{
    std::lock_guard lock(m_handleLock);
    return m_hThread;
}
