// Lookups over a topology: every adapter in file order, by WWN, the local ones and what each
// discovers. Immutable once built.
#pragma once

#include "topology.h"

#include <cstddef>
#include <map>
#include <optional>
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
    // Every other adapter on the adapter's fabric, in file order; none without a fabric.
    const std::vector<std::size_t>& discoveredBy(std::size_t adapterIndex) const;
    // Remote adapters of an unmanaged host; the local host is always managed.
    bool isManaged(const AdapterRef& ref) const;
    const TargetSpec* findTarget(const WwnBytes& portWwn) const;

private:
    std::vector<AdapterRef> m_adapters;
    std::map<WwnBytes, std::size_t> m_byWwn;
    std::vector<std::size_t> m_local;
    std::vector<std::vector<std::size_t>> m_discovered;
    std::map<WwnBytes, const TargetSpec*> m_targets;
};

}  // namespace kavo
