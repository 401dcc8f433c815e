#include "faultplan.h"

namespace kavo {

void FaultTally::countFault(const FaultAction& action)
{
    Kind kind = Kind::Wait;
    if (action.hang)
        kind = Kind::Hang;
    else if (action.status != 0)
        kind = Kind::Error;
    else if (action.delayMs <= 0)
        return;  // taken, but it changes nothing
    m_faults[static_cast<std::size_t>(kind)].fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t FaultTally::faults(Kind kind) const
{
    return kind == Kind::Count ? 0 : m_faults[static_cast<std::size_t>(kind)].load(std::memory_order_relaxed);
}

const char* FaultTally::name(Kind kind)
{
    switch (kind) {
    case Kind::Error: return "error";
    case Kind::Wait: return "wait";
    case Kind::Hang: return "hang";
    case Kind::Count: break;
    }
    return "?";
}

FaultPlan::FaultPlan(std::vector<FaultSpec> faults, std::uint64_t seed, std::shared_ptr<FaultTally> tally)
    : m_random(seed), m_tally(std::move(tally))
{
    for (FaultSpec& fault : faults) {
        const std::optional<int> uses = fault.count;
        m_entries.push_back({std::move(fault), uses});
    }
}

std::optional<FaultAction> FaultPlan::take(QLatin1StringView op, const std::optional<WwnBytes>& wwn)
{
    if (m_tally)
        m_tally->countCall();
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
        const FaultAction action{entry.fault.status, entry.fault.delayMs, entry.fault.hang};
        if (m_tally)
            m_tally->countFault(action);
        return action;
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
