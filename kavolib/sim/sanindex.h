// Lookups over a topology: every adapter in file order, by WWN, the local ones and what each
// discovers. Immutable once built.
#pragma once

#include "topology.h"

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace kavo {

struct AdapterRef
{
    const HostSpec* host = nullptr;
    const AdapterSpec* adapter = nullptr;
    std::size_t index = 0;  // in file order over all hosts
    bool isLocal = false;   // an adapter of the local host
};

class SanIndex
{
public:
    explicit SanIndex(const Topology& topology);

    const std::vector<AdapterRef>& adapters() const { return m_adapters; }
    const AdapterRef* find(const WwnBytes& portWwn) const;
    const std::vector<std::size_t>& localAdapters() const { return m_local; }
    // An adapter discovers every other adapter on its fabric, in file order; none without a fabric.
    std::size_t discoveredCount(std::size_t adapterIndex) const;
    // Null past the end of what the adapter discovers.
    const AdapterRef* discovered(std::size_t adapterIndex, std::size_t position) const;
    // Remote adapters of an unmanaged host; the local host is always managed.
    bool isManaged(const AdapterRef& ref) const;
    const TargetSpec* findTarget(const WwnBytes& portWwn) const;

private:
    // Where an adapter sits among its fabric's members.
    struct FabricSeat
    {
        std::size_t fabric = 0;
        std::size_t position = 0;
    };

    void seatOnFabrics();

    // Sorted by WWN, file order among equals (the first one wins); a vector takes a quarter of
    // what a map's nodes take on a large SAN.
    template <class T>
    using WwnTable = std::vector<std::pair<WwnBytes, T>>;
    template <class T>
    static void sortByWwn(WwnTable<T>& table);
    template <class T>
    static const T* lookUp(const WwnTable<T>& table, const WwnBytes& wwn);

    std::vector<AdapterRef> m_adapters;
    WwnTable<std::size_t> m_byWwn;
    std::vector<std::size_t> m_local;
    // One member list per fabric (adapter indices in file order), so a fabric of n adapters costs
    // n entries, not n x n.
    std::vector<std::vector<std::size_t>> m_fabricMembers;
    std::vector<std::optional<FabricSeat>> m_seats;  // per adapter; none without a fabric
    WwnTable<const TargetSpec*> m_targets;
};

}  // namespace kavo
