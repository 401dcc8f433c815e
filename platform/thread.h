// A thread that is created suspended and runs its body only once resumed.
#pragma once

#include "platform/waitable.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace platform {

class Thread
{
public:
    // Creates the thread, waiting at its start gate; null when it cannot be created.
    static std::shared_ptr<Thread> createSuspended(std::function<void()> body);

    // Closing a thread that was never resumed ends it without running the body. A running
    // thread is left to end on its own; the body's state outlives the handle.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Lets the body run; later calls do nothing.
    void resume();
    // Ends a thread that has not been resumed without running its body; true when it did.
    bool cancelIfNotStarted();
    // True once the body has returned (or the thread was closed without being resumed).
    bool hasEnded() const { return m_ended->isSignalled(); }
    // Waits for the end of the thread; true when it ended within the time-out.
    bool wait(int timeoutMs) { return m_ended->wait(timeoutMs); }
    // Signalled, and staying signalled, when the thread has ended; for waitAny().
    Waitable& endSignal() { return *m_ended; }
    std::uint32_t id() const { return m_id; }

private:
    struct StartGate;
    Thread() = default;

    std::shared_ptr<StartGate> m_gate;
    std::shared_ptr<ManualResetEvent> m_ended;
    std::thread m_thread;
    std::uint32_t m_id = 0;
};

using ThreadHandle = std::shared_ptr<Thread>;

}  // namespace platform
