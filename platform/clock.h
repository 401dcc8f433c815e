// The millisecond clock, counted from program start, and pauses; both can be driven by tests.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

class ClockSource
{
public:
    virtual ~ClockSource() = default;
    virtual std::int64_t elapsedMs() = 0;
    virtual void sleepMs(int ms) = 0;
};

// Milliseconds since the program started.
std::int64_t tickCountMs();
// Pauses the calling thread.
void sleepMs(int ms);

// Tests install a source of their own; null restores the real clock.
void setClockSource(ClockSource* source);

// A clock that moves only when told to; its pauses advance it instead of waiting.
class ManualClock : public ClockSource
{
public:
    explicit ManualClock(std::int64_t startMs = 0) : m_nowMs(startMs) {}
    std::int64_t elapsedMs() override;
    void sleepMs(int ms) override;
    void advance(std::int64_t ms);

private:
    std::atomic<std::int64_t> m_nowMs;
};

// Installs a clock for the lifetime of the scope.
class ScopedClockSource
{
public:
    explicit ScopedClockSource(ClockSource& source) { setClockSource(&source); }
    ~ScopedClockSource() { setClockSource(nullptr); }
    ScopedClockSource(const ScopedClockSource&) = delete;
    ScopedClockSource& operator=(const ScopedClockSource&) = delete;
};

}  // namespace platform
