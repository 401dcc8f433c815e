// The timers of one window, keyed by the caller's timer id as a window's own timers are: setting an
// id that runs restarts it with the new period, and every timer ends with the table.
#pragma once

#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

class WindowTimers
{
public:
    using Handler = std::function<void(std::uint32_t id)>;

    // The handler runs on the owning thread each time a timer of the table expires.
    explicit WindowTimers(Handler handler);
    ~WindowTimers();
    WindowTimers(const WindowTimers&) = delete;
    WindowTimers& operator=(const WindowTimers&) = delete;

    void SetTimer(std::uint32_t id, int periodMs);
    // False when no timer of that id runs.
    bool KillTimer(std::uint32_t id);

    // The period of a running timer; nothing when the id does not run.
    std::optional<int> Period(std::uint32_t id) const;
    // The ids of the running timers, in ascending order.
    std::vector<std::uint32_t> RunningIds() const;

    // Runs the handler as the expiry of a running timer would, so that tests need not wait for a
    // period to pass; false, and nothing runs, when the id does not run.
    bool Fire(std::uint32_t id);

private:
    Handler m_handler;
    // A killed timer is only stopped: the handler may kill the timer that is calling it.
    std::map<std::uint32_t, std::unique_ptr<QTimer>> m_timers;
};

}  // namespace platform
