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
    m_discovered.resize(m_adapters.size());
    for (const AdapterRef& from : m_adapters) {
        if (!from.adapter->fabricWwn)
            continue;
        for (const AdapterRef& other : m_adapters) {
            if (other.index != from.index && other.adapter->fabricWwn == from.adapter->fabricWwn)
                m_discovered[from.index].push_back(other.index);
        }
    }
    for (const TargetSpec& target : topology.targets)
        m_targets.emplace(target.portWwn, &target);
}

const AdapterRef* SanIndex::find(const WwnBytes& portWwn) const
{
    const auto it = m_byWwn.find(portWwn);
    return it == m_byWwn.end() ? nullptr : &m_adapters[it->second];
}

const std::vector<std::size_t>& SanIndex::discoveredBy(std::size_t adapterIndex) const
{
    return m_discovered.at(adapterIndex);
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
