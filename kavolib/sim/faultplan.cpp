#include "faultplan.h"

namespace kavo {

FaultPlan::FaultPlan(std::vector<FaultSpec> faults, std::uint64_t seed) : m_random(seed)
{
    for (FaultSpec& fault : faults) {
        const std::optional<int> uses = fault.count;
        m_entries.push_back({std::move(fault), uses});
    }
}

std::optional<FaultAction> FaultPlan::take(QLatin1StringView op, const std::optional<WwnBytes>& wwn)
{
    std::lock_guard lock(m_mutex);
    for (Entry& entry : m_entries) {
        if (entry.fault.op != op)
            continue;
        if (entry.fault.wwn && entry.fault.wwn != wwn)
            continue;
        if (entry.usesLeft && *entry.usesLeft <= 0)
            continue;
        if (!drawTaken(entry.fault.probability))
            continue;
        if (entry.usesLeft)
            --*entry.usesLeft;
        return FaultAction{entry.fault.status, entry.fault.delayMs, entry.fault.hang};
    }
    return std::nullopt;
}

// A fault that always applies draws nothing, so adding a random fault leaves the others' draws
// unchanged only in file order after it; runs repeat as long as the calls come in the same order.
bool FaultPlan::drawTaken(double probability)
{
    if (probability >= 1.0)
        return true;
    return std::uniform_real_distribution<double>(0.0, 1.0)(m_random) < probability;
}

}  // namespace kavo
