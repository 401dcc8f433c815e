// How long the GUI thread was kept from its event loop: a 5 ms precise timer on it, whose longest
// gap between two ticks less the period is the block (wall clock, so it counts time the thread
// waited for a CPU too), and whose most thread CPU between two ticks is what the program itself
// did (a busy machine does not inflate it).
#pragma once

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <ctime>

namespace bench {

class BlockWatch
{
public:
    static constexpr int kTickMs = 5;

    BlockWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kTickMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
    }

    void Start()
    {
        m_maxGapNs = m_maxCpuNs = 0;
        m_lastNs = Now(CLOCK_MONOTONIC);
        m_lastCpuNs = Now(CLOCK_THREAD_CPUTIME_ID);
        m_timer.start();
    }

    // Counts up to now, as if a tick came now, and stops.
    void Stop(double& blockMs, double& busyMs)
    {
        Tick();
        m_timer.stop();
        blockMs = std::max(0.0, static_cast<double>(m_maxGapNs) / 1e6 - kTickMs);
        busyMs = static_cast<double>(m_maxCpuNs) / 1e6;
    }

private:
    static std::uint64_t Now(clockid_t clock)
    {
        timespec now{};
        clock_gettime(clock, &now);
        return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec);
    }

    void Tick()
    {
        const std::uint64_t now = Now(CLOCK_MONOTONIC);
        const std::uint64_t cpu = Now(CLOCK_THREAD_CPUTIME_ID);
        m_maxGapNs = std::max(m_maxGapNs, now - m_lastNs);
        m_maxCpuNs = std::max(m_maxCpuNs, cpu - m_lastCpuNs);
        m_lastNs = now;
        m_lastCpuNs = cpu;
    }

    QTimer m_timer;
    std::uint64_t m_lastNs = 0;
    std::uint64_t m_lastCpuNs = 0;
    std::uint64_t m_maxGapNs = 0;
    std::uint64_t m_maxCpuNs = 0;
};

}  // namespace bench
