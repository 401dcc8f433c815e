#include "fceventqueue.h"

#include "utf8text.h"

#include <algorithm>

namespace kavo {

void FcEventQueue::push(const KavoFcEvent& event)
{
    {
        std::lock_guard lock(m_mutex);
        ++m_received;
        if (m_events.size() >= m_capacity) {
            m_events.pop_front();
            ++m_dropped;
        }
        m_events.push_back(event);
    }
    m_arrived.notify_one();
}

void FcEventQueue::countMalformed(std::uint64_t messages)
{
    std::lock_guard lock(m_mutex);
    m_malformed += messages;
}

void FcEventQueue::countDropped(std::uint64_t events)
{
    std::lock_guard lock(m_mutex);
    m_dropped += events;
}

std::size_t FcEventQueue::take(std::span<KavoFcEvent> out, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    m_arrived.wait_for(lock, timeout, [this] { return m_released || !m_events.empty(); });
    if (m_released)
        return 0;
    const std::size_t taken = std::min(out.size(), m_events.size());
    std::copy_n(m_events.begin(), taken, out.begin());
    m_events.erase(m_events.begin(), m_events.begin() + static_cast<std::ptrdiff_t>(taken));
    return taken;
}

void FcEventQueue::release()
{
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
    }
    m_arrived.notify_all();
}

bool FcEventQueue::released() const
{
    std::lock_guard lock(m_mutex);
    return m_released;
}

void FcEventQueue::setLive(bool live, const QString& problem)
{
    std::lock_guard lock(m_mutex);
    m_live = live;
    m_problem = problem;
}

KavoEventSourceState FcEventQueue::state() const
{
    KavoEventSourceState state{};
    std::lock_guard lock(m_mutex);
    state.live = m_live ? 1 : 0;
    state.received = m_received;
    state.malformed = m_malformed;
    state.dropped = m_dropped;
    copyTextField(state.problem, sizeof state.problem, m_problem);
    return state;
}

}  // namespace kavo
