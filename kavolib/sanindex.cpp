#include "sanindex.h"

namespace kavo {

SanIndex::SanIndex(const Topology& topology)
{
    for (const HostSpec& host : topology.hosts) {
        const bool isLocal = host.name == topology.localHost;
        for (const AdapterSpec& adapter : host.adapters) {
            const std::size_t index = m_adapters.size();
            m_adapters.push_back({&host, &adapter, index, isLocal});
            m_byWwn.emplace(adapter.portWwn, index);
            if (isLocal)
                m_local.push_back(index);
        }
    }
    seatOnFabrics();
    for (const TargetSpec& target : topology.targets)
        m_targets.emplace(target.portWwn, &target);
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
    const auto it = m_byWwn.find(portWwn);
    return it == m_byWwn.end() ? nullptr : &m_adapters[it->second];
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
    const auto it = m_targets.find(portWwn);
    return it == m_targets.end() ? nullptr : it->second;
}

}  // namespace kavo
