// Sleeps that the library's exit can cut short: latency, injected delays and hangs, downloads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kavo {

class ReleasableWait
{
public:
    using Deadline = std::chrono::steady_clock::time_point;

    // Sleeps until the deadline; false when released before (or already released).
    bool sleepUntil(Deadline deadline);
    // Sleeps ms milliseconds from now; false when released before (or already released).
    bool sleepFor(std::int64_t ms);
    // Sleeps until released; always false.
    bool sleepUntilReleased();
    // Wakes every sleeper, now and later, for good.
    void releaseAll();
    bool isReleased() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_isReleased = false;
};

}  // namespace kavo
