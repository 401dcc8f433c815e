// The time base of the simulated SAN's live state (counters, link-down periods). Tests drive a
// manual clock; waits (latency, delays, downloads) always run on real time.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace kavo {

class SimClock
{
public:
    virtual ~SimClock() = default;
    // Milliseconds on a monotonic scale; only differences matter.
    virtual std::int64_t nowMs() const = 0;
};

class SteadySimClock : public SimClock
{
public:
    std::int64_t nowMs() const override;
};

class ManualSimClock : public SimClock
{
public:
    std::int64_t nowMs() const override { return m_nowMs.load(); }
    void advance(std::int64_t ms) { m_nowMs += ms; }

private:
    std::atomic<std::int64_t> m_nowMs{1000};
};

}  // namespace kavo
