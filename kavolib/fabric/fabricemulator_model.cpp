#include "fabricemulator_model.h"

#include <algorithm>
#include <set>

namespace kavo::fabric {

namespace {

constexpr std::uint32_t kFirstFreeId = 0x010000;

// Domains 01h to EFh address N_Ports; 00h, F0h to FEh and the well-known FFFFxxh do not.
bool isNPortId(std::uint32_t id)
{
    const std::uint32_t domain = id >> 16;
    return domain >= 0x01 && domain <= 0xEF;
}

std::uint32_t topologyFcId(const FabricPort& port)
{
    return port.adapter ? port.adapter->fcId : port.target->fcId;
}

// The topology's ids where they are valid and unique on the fabric, then free ones in member
// order, so that a file with duplicates or gaps still gives every port an id of its own.
void assignPortIds(std::vector<FabricPort>& ports)
{
    std::map<std::uint32_t, int> uses;
    for (const FabricPort& port : ports) {
        if (isNPortId(topologyFcId(port)))
            ++uses[topologyFcId(port)];
    }
    std::set<std::uint32_t> taken;
    for (FabricPort& port : ports) {
        const std::uint32_t id = topologyFcId(port);
        if (isNPortId(id) && uses[id] == 1) {
            port.portId = id;
            taken.insert(id);
        }
    }
    std::uint32_t next = kFirstFreeId;
    for (FabricPort& port : ports) {
        if (port.portId != 0)
            continue;
        while (taken.count(next) != 0 || !isNPortId(next))
            ++next;
        port.portId = next;
        taken.insert(next);
    }
}

bool byPortId(const FabricPort& a, const FabricPort& b)
{
    return a.portId < b.portId;
}

}  // namespace

const FabricPort* Fabric::portById(std::uint32_t portId) const
{
    const auto it = std::lower_bound(ports.begin(), ports.end(), portId,
                                     [](const FabricPort& port, std::uint32_t id) { return port.portId < id; });
    return it != ports.end() && it->portId == portId ? &*it : nullptr;
}

bool Fabric::sees(const FabricPort& asker, const FabricPort& other) const
{
    if (!zoned || &asker == &other)
        return true;
    // Both lists ascend: one walk finds a zone they share.
    auto a = asker.zones.begin();
    auto b = other.zones.begin();
    while (a != asker.zones.end() && b != other.zones.end()) {
        if (*a == *b)
            return true;
        if (*a < *b)
            ++a;
        else
            ++b;
    }
    return false;
}

FabricModel::FabricModel(std::shared_ptr<const Topology> topology) : m_topology(std::move(topology))
{
    addAdapters(*m_topology);
    addMappedTargets(*m_topology);
    for (Fabric& fabric : m_fabrics) {
        assignPortIds(fabric.ports);
        std::sort(fabric.ports.begin(), fabric.ports.end(), byPortId);
        for (std::size_t i = 0; i < fabric.ports.size(); ++i)
            fabric.portByWwn.emplace(fabric.ports[i].portWwn, i);
    }
    registerHbas(*m_topology);
    applyZones(*m_topology);
}

const Fabric* FabricModel::fabricOfAdapter(const WwnBytes& portWwn) const
{
    const auto it = m_fabricByAdapter.find(portWwn);
    return it == m_fabricByAdapter.end() ? nullptr : &m_fabrics[it->second];
}

const FabricPort* FabricModel::adapterPort(const WwnBytes& portWwn) const
{
    const Fabric* fabric = fabricOfAdapter(portWwn);
    if (!fabric)
        return nullptr;
    const auto it = fabric->portByWwn.find(portWwn);
    return it == fabric->portByWwn.end() ? nullptr : &fabric->ports[it->second];
}

// A zone's members on each fabric they are logged in to; a target mapped on two fabrics is a
// member on both.
void FabricModel::applyZones(const Topology& topology)
{
    for (std::size_t zone = 0; zone < topology.zones.size(); ++zone) {
        for (const WwnBytes& member : topology.zones[zone].members) {
            for (Fabric& fabric : m_fabrics) {
                const auto it = fabric.portByWwn.find(member);
                if (it == fabric.portByWwn.end())
                    continue;
                std::vector<std::size_t>& zones = fabric.ports[it->second].zones;
                if (zones.empty() || zones.back() != zone)
                    zones.push_back(zone);
                fabric.zoned = true;
            }
        }
    }
}

void FabricModel::addAdapters(const Topology& topology)
{
    std::map<WwnBytes, std::size_t> fabricByName;
    for (const HostSpec& host : topology.hosts) {
        for (const AdapterSpec& adapter : host.adapters) {
            if (!adapter.fabricWwn)
                continue;
            const auto [it, isNew] = fabricByName.emplace(*adapter.fabricWwn, m_fabrics.size());
            if (isNew) {
                m_fabrics.emplace_back();
                m_fabrics.back().name = *adapter.fabricWwn;
            }
            m_fabrics[it->second].ports.push_back({0, adapter.portWwn, adapter.nodeWwn, &host, &adapter, nullptr, {}});
            m_fabricByAdapter.emplace(adapter.portWwn, it->second);
        }
    }
}

void FabricModel::addMappedTargets(const Topology& topology)
{
    for (Fabric& fabric : m_fabrics) {
        std::set<WwnBytes> mapped;
        for (const FabricPort& port : fabric.ports) {
            for (const MappingSpec& mapping : port.adapter->mappings)
                mapped.insert(mapping.target);
        }
        // In file order, once each however many adapters of the fabric map it.
        for (const TargetSpec& target : topology.targets) {
            if (mapped.count(target.portWwn) != 0)
                fabric.ports.push_back({0, target.portWwn, target.nodeWwn, nullptr, nullptr, &target, {}});
        }
    }
}

void FabricModel::registerHbas(const Topology& topology)
{
    for (Fabric& fabric : m_fabrics) {
        for (const FabricPort& port : fabric.ports) {
            QByteArray& symbolicName = fabric.nodeSymbolicNames[port.nodeWwn];
            if (symbolicName.isEmpty() && port.adapter)
                symbolicName = port.adapter->nodeSymbolicName.toUtf8();
        }
    }
    for (const HostSpec& host : topology.hosts) {
        if (!host.managed)
            continue;  // its adapters are in the name server only
        for (const AdapterSpec& adapter : host.adapters) {
            const auto seat = m_fabricByAdapter.find(adapter.portWwn);
            if (seat == m_fabricByAdapter.end())
                continue;
            Fabric& fabric = m_fabrics[seat->second];
            const auto port = fabric.portByWwn.find(adapter.portWwn);
            if (fabric.ports[port->second].adapter != &adapter)
                continue;  // a port WWN taken twice: the fabric knows only the first
            const auto [hba, isNew] = fabric.hbaById.emplace(adapter.nodeWwn, fabric.hbas.size());
            if (isNew)
                fabric.hbas.push_back({adapter.nodeWwn, &host, {}});
            // A second host with the same node WWN would be refused as "HBA already registered":
            // its adapters stay in the name server only.
            if (fabric.hbas[hba->second].host != &host)
                continue;
            fabric.hbas[hba->second].ports.push_back(port->second);
            fabric.registeredPorts.emplace(adapter.portWwn, port->second);
        }
    }
}

}  // namespace kavo::fabric
