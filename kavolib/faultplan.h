// The topology's injected faults and how many uses each has left. Thread-safe.
#pragma once

#include "topology.h"

#include <mutex>
#include <optional>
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
    explicit FaultPlan(std::vector<FaultSpec> faults);

    // The first fault in file order that matches and has uses left, using one up. A fault with
    // a WWN matches only calls about that WWN.
    std::optional<FaultAction> take(QLatin1StringView op, const std::optional<WwnBytes>& wwn);

private:
    struct Entry
    {
        FaultSpec fault;
        std::optional<int> usesLeft;
    };

    std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

}  // namespace kavo
