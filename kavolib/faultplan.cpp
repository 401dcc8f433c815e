/*
 * Matches calls against a list of faults and counts down their uses under a mutex, so two threads
 * cannot both take the last one.
 */
#include "faultplan.h"

namespace kavo {

FaultPlan::FaultPlan(std::vector<FaultSpec> faults)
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
        if (entry.usesLeft) {
            // A spent entry is passed over: with counts 1 and 2 for one op, the third call still
            // gets the second entry.
            if (*entry.usesLeft <= 0)
                continue;
            --*entry.usesLeft;
        }
        return FaultAction{entry.fault.status, entry.fault.delayMs, entry.fault.hang};
    }
    return std::nullopt;
}

}  // namespace kavo
