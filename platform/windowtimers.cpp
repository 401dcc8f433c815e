/*
 * Keeps one QTimer per id, created on first use and then reused. Stopping leaves the entry in the
 * map, so the lookups test isActive as well as presence.
 */
#include "platform/windowtimers.h"

namespace platform {

WindowTimers::WindowTimers(Handler handler) : m_handler(std::move(handler)) {}

WindowTimers::~WindowTimers() = default;

void WindowTimers::SetTimer(std::uint32_t id, int periodMs)
{
    std::unique_ptr<QTimer>& timer = m_timers[id];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        // Connected only when the timer is created; connecting on each restart would run the
        // handler several times per expiry.
        QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [this, id] { m_handler(id); });
    }
    timer->start(periodMs);
}

bool WindowTimers::KillTimer(std::uint32_t id)
{
    const auto found = m_timers.find(id);
    if (found == m_timers.end() || !found->second->isActive())
        return false;
    found->second->stop();
    return true;
}

std::optional<int> WindowTimers::Period(std::uint32_t id) const
{
    const auto found = m_timers.find(id);
    if (found == m_timers.end() || !found->second->isActive())
        return std::nullopt;
    return found->second->interval();
}

std::vector<std::uint32_t> WindowTimers::RunningIds() const
{
    std::vector<std::uint32_t> ids;
    for (const auto& [id, timer] : m_timers) {
        if (timer->isActive())
            ids.push_back(id);
    }
    return ids;
}

bool WindowTimers::Fire(std::uint32_t id)
{
    // Tests whether there is a period, not its value, so a running timer with period 0 still
    // fires. The timer's own countdown is not changed.
    if (!Period(id))
        return false;
    m_handler(id);
    return true;
}

}  // namespace platform
