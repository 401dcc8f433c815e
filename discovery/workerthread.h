// A wake-up event paired with a thread created suspended: the base of every background job.
#pragma once

#include "platform/thread.h"
#include "platform/waitable.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

using WorkerThreadProc = void (*)(void* argument);

class CWorkerThread
{
public:
    // How long Stop() waits for the thread to end before it lets go of it.
    static constexpr int kStopWaitMs = 5000;

    CWorkerThread();
    // Closes the handles without signalling or waiting; subclasses whose body may still run
    // call Stop() in their own destructor first.
    virtual ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Creates the wake-up event (auto-reset, not signalled) and the thread, suspended, to run
    // proc(argument). Returns the thread, or null when either cannot be created (nothing is kept).
    platform::ThreadHandle Create(WorkerThreadProc proc, void* argument);
    // The same for a body that carries what it needs (for example shared ownership of its state).
    platform::ThreadHandle Create(std::function<void()> body);
    // Lets a created thread run; does nothing without one.
    void Resume();
    // Sets the wake-up event; false when there is none.
    bool Signal();
    // Asks the thread to stop, wakes it and waits for it at most kStopWaitMs, then closes both
    // handles whether or not it ended. Does nothing when there is no event.
    void Stop();

    // For the thread body: its wake-up event (it holds its own reference, so a Stop() that gave
    // up waiting cannot pull the event from under it), and the stop request.
    std::shared_ptr<platform::AutoResetEvent> WakeEvent() const;
    bool IsStopRequested() const { return m_bStopRequested.load(); }

    bool HasEvent() const;
    bool HasThread() const;
    platform::ThreadHandle GetThreadHandle() const;
    std::uint32_t ThreadId() const { return m_dwThreadId.load(); }

private:
    // Guards the two handles: Signal() may come from another thread than the owner's Stop().
    mutable std::mutex m_handleLock;
    std::shared_ptr<platform::AutoResetEvent> m_hEvent;
    platform::ThreadHandle m_hThread;
    std::atomic<std::uint32_t> m_dwThreadId{0};
    std::atomic<bool> m_bStopRequested{false};
};
