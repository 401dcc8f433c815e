// What each fabric of a topology holds, as its name server and FDMI server would: the FCP ports
// logged in to it with their port ids and zones, and the HBAs of managed hosts registered with FDMI.
// Built once from the topology and then only read, so any number of threads may ask at once.
#pragma once

#include "sim/topology.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace kavo::fabric {

// One FCP port logged in to a fabric: an adapter (initiator) or a target.
struct FabricPort
{
    std::uint32_t portId = 0;
    WwnBytes portWwn{};
    WwnBytes nodeWwn{};
    const HostSpec* host = nullptr;        // the adapter's host; null for a target
    const AdapterSpec* adapter = nullptr;  // null for a target
    const TargetSpec* target = nullptr;    // null for an adapter
    std::vector<std::size_t> zones;        // the zones naming it (indexes into Topology::zones), ascending
};

// An HBA as FDMI registers it: one host's adapters on the fabric that share a node WWN.
struct FabricHba
{
    WwnBytes hbaId{};  // the shared node WWN
    const HostSpec* host = nullptr;
    std::vector<std::size_t> ports;  // indexes into Fabric::ports, in file order
};

struct Fabric
{
    WwnBytes name{};
    std::vector<FabricPort> ports;  // by port id, ascending
    std::vector<FabricHba> hbas;    // in file order of their first adapter
    std::map<WwnBytes, std::size_t> hbaById;
    std::map<WwnBytes, std::size_t> registeredPorts;  // FDMI: port WWN -> index into ports
    // Name server: every node WWN logged in, with the first non-empty node symbolic name of its
    // adapters (empty: none registered).
    std::map<WwnBytes, QByteArray> nodeSymbolicNames;
    std::map<WwnBytes, std::size_t> portByWwn;  // index into ports; the first port of a WWN
    // Some zone has a member here: the name server shows each port only the ports it shares a
    // zone with. Without, it shows every port the whole fabric.
    bool zoned = false;

    const FabricPort* portById(std::uint32_t portId) const;
    // Whether the name server shows `other` to `asker`: a port always sees itself.
    bool sees(const FabricPort& asker, const FabricPort& other) const;
};

// Port ids: a port keeps the topology's fcId when it is a valid N_Port id (domain 01h to EFh)
// and no other port of the same fabric has it; every other port gets the lowest id from 010000h
// up that no port of the fabric holds, adapters first, then targets, each in file order. The
// same topology always gives the same ids.
class FabricModel
{
public:
    explicit FabricModel(std::shared_ptr<const Topology> topology);

    // The fabric the adapter with this port WWN is logged in to; null for a port the topology
    // does not know as an adapter, or one without a fabric.
    const Fabric* fabricOfAdapter(const WwnBytes& portWwn) const;
    // The adapter as its fabric knows it; null where fabricOfAdapter is.
    const FabricPort* adapterPort(const WwnBytes& portWwn) const;
    std::size_t fabricCount() const { return m_fabrics.size(); }

private:
    void addAdapters(const Topology& topology);
    void addMappedTargets(const Topology& topology);
    void registerHbas(const Topology& topology);
    void applyZones(const Topology& topology);

    std::shared_ptr<const Topology> m_topology;  // what every pointer in m_fabrics points into
    std::vector<Fabric> m_fabrics;
    std::map<WwnBytes, std::size_t> m_fabricByAdapter;
};

}  // namespace kavo::fabric
