#include "sanindex.h"

#include <algorithm>
#include <map>

namespace kavo {

template <class T>
void SanIndex::sortByWwn(WwnTable<T>& table)
{
    std::stable_sort(table.begin(), table.end(),
                     [](const auto& left, const auto& right) { return left.first < right.first; });
}

template <class T>
const T* SanIndex::lookUp(const WwnTable<T>& table, const WwnBytes& wwn)
{
    const auto it = std::lower_bound(table.begin(), table.end(), wwn,
                                     [](const auto& entry, const WwnBytes& key) { return entry.first < key; });
    return it != table.end() && it->first == wwn ? &it->second : nullptr;
}

SanIndex::SanIndex(const Topology& topology)
{
    std::size_t adapterCount = 0;
    for (const HostSpec& host : topology.hosts)
        adapterCount += host.adapters.size();
    m_adapters.reserve(adapterCount);
    m_byWwn.reserve(adapterCount);
    for (const HostSpec& host : topology.hosts) {
        const bool isLocal = host.name == topology.localHost;
        for (const AdapterSpec& adapter : host.adapters) {
            const std::size_t index = m_adapters.size();
            m_adapters.push_back({&host, &adapter, index, isLocal});
            m_byWwn.emplace_back(adapter.portWwn, index);
            if (isLocal)
                m_local.push_back(index);
        }
    }
    sortByWwn(m_byWwn);
    seatOnFabrics();
    m_targets.reserve(topology.targets.size());
    for (const TargetSpec& target : topology.targets)
        m_targets.emplace_back(target.portWwn, &target);
    sortByWwn(m_targets);
}

void SanIndex::seatOnFabrics()
{
    std::map<WwnBytes, std::size_t> fabricByWwn;
    m_seats.resize(m_adapters.size());
    for (const AdapterRef& ref : m_adapters) {
        if (!ref.adapter->fabricWwn)
            continue;
        const auto [it, isNew] = fabricByWwn.emplace(*ref.adapter->fabricWwn, m_fabricMembers.size());
        if (isNew)
            m_fabricMembers.emplace_back();
        std::vector<std::size_t>& members = m_fabricMembers[it->second];
        m_seats[ref.index] = FabricSeat{it->second, members.size()};
        members.push_back(ref.index);
    }
}

const AdapterRef* SanIndex::find(const WwnBytes& portWwn) const
{
    const std::size_t* index = lookUp(m_byWwn, portWwn);
    return index == nullptr ? nullptr : &m_adapters[*index];
}

std::size_t SanIndex::discoveredCount(std::size_t adapterIndex) const
{
    const std::optional<FabricSeat>& seat = m_seats.at(adapterIndex);
    return seat ? m_fabricMembers[seat->fabric].size() - 1 : 0;
}

const AdapterRef* SanIndex::discovered(std::size_t adapterIndex, std::size_t position) const
{
    const std::optional<FabricSeat>& seat = m_seats.at(adapterIndex);
    if (!seat || position >= discoveredCount(adapterIndex))
        return nullptr;
    // The fabric's members without the adapter itself.
    const std::size_t member = position < seat->position ? position : position + 1;
    return &m_adapters[m_fabricMembers[seat->fabric][member]];
}

bool SanIndex::isManaged(const AdapterRef& ref) const
{
    return ref.isLocal || ref.host->managed;
}

const TargetSpec* SanIndex::findTarget(const WwnBytes& portWwn) const
{
    const TargetSpec* const* target = lookUp(m_targets, portWwn);
    return target == nullptr ? nullptr : *target;
}

}  // namespace kavo
