// The topology's injected faults and how many uses each has left. Thread-safe.
#pragma once

#include "topology.h"

#include <mutex>
#include <optional>
#include <random>
#include <vector>

namespace kavo {

struct FaultAction
{
    std::int32_t status = 0;  // 0: go on normally after the wait
    int delayMs = 0;
    bool hang = false;
};

class FaultPlan
{
public:
    explicit FaultPlan(std::vector<FaultSpec> faults, std::uint64_t seed = kDefaultFaultSeed);

    // The first fault in file order that matches, has uses left and is taken, using one up. A
    // fault with a WWN matches only calls about that WWN; one with a probability below 1 is
    // taken when a draw from the plan's seeded generator says so, and otherwise leaves the call
    // to the faults after it.
    std::optional<FaultAction> take(QLatin1StringView op, const std::optional<WwnBytes>& wwn);

private:
    bool drawTaken(double probability);

    struct Entry
    {
        FaultSpec fault;
        std::optional<int> usesLeft;
    };

    std::mutex m_mutex;
    std::vector<Entry> m_entries;
    std::mt19937_64 m_random;  // guarded by m_mutex, like the uses left
};

}  // namespace kavo
