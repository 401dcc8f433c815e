/*
 * Sends time queries and pauses through one atomic pointer, which starts at the real clock. The
 * pointer is loaded on each call, so a newly installed source takes effect from the next one. The
 * source is not owned and must stay alive while installed.
 */
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace platform {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Initialised while the program loads, before main() runs.
const SteadyClock::time_point g_programStart = SteadyClock::now();

class RealClock : public ClockSource
{
public:
    std::int64_t elapsedMs() override
    {
        // The cast truncates: 1.9 ms after the start reads as 1.
        return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - g_programStart)
            .count();
    }
    void sleepMs(int ms) override
    {
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};

RealClock g_realClock;
std::atomic<ClockSource*> g_source{&g_realClock};

}  // namespace

std::int64_t tickCountMs()
{
    return g_source.load()->elapsedMs();
}

void sleepMs(int ms)
{
    g_source.load()->sleepMs(ms);
}

void setClockSource(ClockSource* source)
{
    g_source.store(source ? source : &g_realClock);
}

std::int64_t ManualClock::elapsedMs()
{
    return m_nowMs.load();
}

void ManualClock::sleepMs(int ms)
{
    // A zero or negative pause leaves the time as it is, so a pause cannot turn the clock back.
    if (ms > 0)
        advance(ms);
    std::this_thread::yield();
}

void ManualClock::advance(std::int64_t ms)
{
    m_nowMs.fetch_add(ms);
}

}  // namespace platform
