/*
 * Sleeps that one releaseAll call ends early: sleepers wait on a condition variable for a flag set
 * under the mutex. Nothing here clears the flag, so later sleeps return at once, with false, like
 * released ones.
 */
#include "releasablewait.h"

#include <chrono>

namespace kavo {

bool ReleasableWait::sleepFor(std::int64_t ms)
{
    std::unique_lock lock(m_mutex);
    if (ms <= 0)
        return !m_isReleased;
    const bool released =
        m_released.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_isReleased; });
    return !released;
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
