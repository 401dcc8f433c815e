#include "releasablewait.h"

#include <sys/prctl.h>

namespace kavo {

namespace {

// The kernel may end a timed wait as late as the thread's timer slack (50 us by default), a
// twentieth of a 1 ms latency. The thread is the caller's: its slack is put back afterwards.
class FineTimerSlack
{
public:
    FineTimerSlack() : m_previous(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0))
    {
        if (m_previous > kSlackNs)
            setSlack(kSlackNs);
    }
    ~FineTimerSlack()
    {
        if (m_previous > kSlackNs)
            setSlack(m_previous);
    }
    FineTimerSlack(const FineTimerSlack&) = delete;
    FineTimerSlack& operator=(const FineTimerSlack&) = delete;

private:
    static constexpr long kSlackNs = 1000;

    static void setSlack(long ns) { prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(ns), 0, 0, 0); }

    const long m_previous;  // -1 when it cannot be read: then it is left alone
};

}  // namespace

bool ReleasableWait::sleepUntil(Deadline deadline)
{
    if (std::chrono::steady_clock::now() >= deadline)
        return !isReleased();
    const FineTimerSlack slack;
    std::unique_lock lock(m_mutex);
    const bool released = m_released.wait_until(lock, deadline, [this] { return m_isReleased; });
    return !released;
}

bool ReleasableWait::sleepFor(std::int64_t ms)
{
    if (ms <= 0)
        return !isReleased();
    return sleepUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms));
}

bool ReleasableWait::sleepUntilReleased()
{
    std::unique_lock lock(m_mutex);
    m_released.wait(lock, [this] { return m_isReleased; });
    return false;
}

void ReleasableWait::releaseAll()
{
    {
        std::lock_guard lock(m_mutex);
        m_isReleased = true;
    }
    m_released.notify_all();
}

bool ReleasableWait::isReleased() const
{
    std::lock_guard lock(m_mutex);
    return m_isReleased;
}

}  // namespace kavo
