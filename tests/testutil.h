// Small helpers shared by the tests.
#pragma once

#include <chrono>
#include <cstdint>

// Milliseconds elapsed since construction, on the real clock whatever clock the code under
// test is given.
class Stopwatch
{
public:
    std::int64_t elapsedMs() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start)
            .count();
    }

private:
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};
