// What the fabrics answered, kept per fabric and local port, so that a discovery pass asks FDMI
// once per fabric and the name server once per local port: the first local port of a pass on a
// fabric runs the whole query set; each other port of that pass checks what the name server shows
// it (it answers each port by its zones) and takes the first port's answer when that is the same,
// else runs a set of its own. A port that took a fabric's answer already is in a new pass, and asks
// afresh. The attribute reads of a remote adapter, which pages repeat every few seconds, answer
// from the latest answer that holds it and never ask the fabric.
#pragma once

#include "remotelists.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace kavo::fabric {

struct FabricSnapshot
{
    std::uint64_t sequence = 0;  // later snapshots have higher numbers
    WWN fabric{};
    std::vector<RemoteAdapter> adapters;
    FabricQueryStats stats;
    // What GID_FT listed for the port that ran the set (FabricDirectory::fcpPortIds).
    std::optional<std::vector<std::uint32_t>> fcpPortIds;
    // FDMI's HBAs and ports as the pass's first set on the fabric found them, for another port's.
    std::shared_ptr<const FabricDirectory> fdmi;

    const RemoteAdapter* find(const WWN& portWwn) const;
};

class FabricSnapshots
{
public:
    // Runs a query set for a port. `first` is null for the first port of a pass on the fabric; for
    // another port of that pass it is the first port's snapshot, and none answered means that
    // snapshot stands for this port too.
    using QuerySet = std::function<std::optional<FabricSnapshot>(const FabricSnapshot* first)>;

    // The snapshot of `fabric` for `localPort`. The first port of a pass runs `query` alone:
    // ports on the same fabric that arrive while it runs wait for it.
    std::shared_ptr<const FabricSnapshot> take(const WWN& fabric, const WWN& localPort, const QuerySet& query);
    // A port without a fabric discovers nothing.
    void takeNothing(const WWN& localPort);
    // The snapshot the port took last; null before its first.
    std::shared_ptr<const FabricSnapshot> takenBy(const WWN& localPort) const;
    // The remote adapter in the latest snapshot that holds it; null when none does.
    std::shared_ptr<const RemoteAdapter> find(const WWN& portWwn) const;

private:
    struct Fabric
    {
        std::shared_ptr<const FabricSnapshot> latest;
        std::set<std::uint64_t> takers;  // local ports that took `latest`
        bool running = false;
    };

    std::shared_ptr<const FabricSnapshot> store(Fabric& fabric, std::uint64_t localPort, FabricSnapshot snapshot);
    // A port beside the first of its pass: the first's snapshot, or one of its own.
    std::shared_ptr<const FabricSnapshot> takeBeside(Fabric& fabric, std::uint64_t localPort,
                                                     std::unique_lock<std::mutex>& lock, const QuerySet& query);

    mutable std::mutex m_mutex;
    std::condition_variable m_queryDone;
    std::map<std::uint64_t, Fabric> m_fabrics;  // by fabric name
    std::map<std::uint64_t, std::shared_ptr<const FabricSnapshot>> m_taken;  // by local port, own or shared
    std::uint64_t m_lastSequence = 0;
};

}  // namespace kavo::fabric
