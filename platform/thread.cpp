/*
 * Starts a std::thread at once but holds it at a gate until the handle opens or cancels it. The
 * gate leaves its closed state only once, so resume, cancelIfNotStarted and the destructor can
 * race and just one of them decides whether the body runs. The thread owns shared references to
 * the gate and the end event, which lets it finish after a detach.
 */
#include "platform/thread.h"

#include "platform/faults.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>

namespace platform {

struct Thread::StartGate
{
    enum class State { Closed, Open, Cancelled };
    std::mutex mutex;
    std::condition_variable changed;
    State state = State::Closed;

    // Leaves the closed state once; true when this call did it.
    bool leaveClosed(State newState)
    {
        std::lock_guard lock(mutex);
        if (state != State::Closed)
            return false;
        state = newState;
        changed.notify_all();
        return true;
    }

    bool waitUntilOpen()
    {
        std::unique_lock lock(mutex);
        // The predicate covers spurious wake-ups and a gate opened before the thread got here.
        changed.wait(lock, [this] { return state != State::Closed; });
        return state == State::Open;
    }
};

namespace {
std::atomic<std::uint32_t> g_nextThreadId{1};
}

std::shared_ptr<Thread> Thread::createSuspended(std::function<void()> body)
{
    if (faults::consume(faults::Resource::Thread))
        return nullptr;
    std::shared_ptr<Thread> thread(new Thread);
    thread->m_gate = std::make_shared<StartGate>();
    thread->m_ended = std::make_shared<ManualResetEvent>(false);
    thread->m_id = g_nextThreadId.fetch_add(1);
    try {
        // The body holds its own references: it may outlive this handle.
        thread->m_thread = std::thread([gate = thread->m_gate, ended = thread->m_ended,
                                        body = std::move(body)] {
            if (gate->waitUntilOpen())
                body();
            // Set after a cancelled start too, so waiters are released even though the body never
            // ran.
            ended->set();
        });
    } catch (const std::system_error&) {
        // The handle is dropped with no joinable thread in it, so its destructor returns early.
        return nullptr;
    }
    return thread;
}

Thread::~Thread()
{
    if (!m_thread.joinable())
        return;
    // True means the gate was still closed, and this call has just cancelled the body.
    const bool neverResumed = m_gate->leaveClosed(StartGate::State::Cancelled);
    // A thread that never ran, or has ended, is only moments from returning: join it.
    if (neverResumed || m_ended->isSignalled())
        m_thread.join();
    else
        m_thread.detach();
}

void Thread::resume()
{
    m_gate->leaveClosed(StartGate::State::Open);
}

bool Thread::cancelIfNotStarted()
{
    return m_gate->leaveClosed(StartGate::State::Cancelled);
}

}  // namespace platform
