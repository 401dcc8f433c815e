// The real clock with the program's pauses cut short, so a soak run gets through more passes:
// the 2000 ms pause after a pass and the like last at most a few milliseconds.
#pragma once

#include "platform/clock.h"

#include <chrono>

class FastPauseClock : public platform::ClockSource
{
public:
    explicit FastPauseClock(int longestPauseMs) : m_longestPauseMs(longestPauseMs) {}
    std::int64_t elapsedMs() override;
    void sleepMs(int ms) override;

private:
    const int m_longestPauseMs;
    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};
