// The topology's injected faults and how many uses each has left. Thread-safe.
#pragma once

#include "topology.h"

#include <array>
#include <atomic>
#include <memory>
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

// The calls plans were asked about and the faults they injected, by kind: an error answered (after
// any wait), a wait before the call went on, a hang until the library exited. A taken fault that
// does neither changes nothing and is not counted. One tally may count for the plans of many SANs
// in turn (one per library start), from many threads at once.
class FaultTally
{
public:
    enum class Kind { Error, Wait, Hang, Count };

    void countCall() { m_calls.fetch_add(1, std::memory_order_relaxed); }
    void countFault(const FaultAction& action);
    std::uint64_t calls() const { return m_calls.load(std::memory_order_relaxed); }
    std::uint64_t faults(Kind kind) const;
    static const char* name(Kind kind);

private:
    std::atomic<std::uint64_t> m_calls{0};
    std::array<std::atomic<std::uint64_t>, static_cast<std::size_t>(Kind::Count)> m_faults{};
};

class FaultPlan
{
public:
    // tally, when given, counts every call asked about and every fault injected.
    explicit FaultPlan(std::vector<FaultSpec> faults, std::uint64_t seed = kDefaultFaultSeed,
                       std::shared_ptr<FaultTally> tally = {});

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
    const std::shared_ptr<FaultTally> m_tally;
};

}  // namespace kavo
