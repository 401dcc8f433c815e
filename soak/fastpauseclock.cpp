#include "fastpauseclock.h"

#include <algorithm>
#include <thread>

std::int64_t FastPauseClock::elapsedMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start).count();
}

void FastPauseClock::sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(ms, 0, m_longestPauseMs)));
}
