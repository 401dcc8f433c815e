// What the fabrics answered, kept per fabric so that a discovery pass asks each fabric once: the
// first local port of a pass on a fabric runs the query set and the others on that fabric take
// its answer. A port that took a fabric's answer already is in a new pass, and asks afresh. The
// attribute reads of a remote adapter, which pages repeat every few seconds, answer from the
// latest answer that holds it and never ask the fabric.
#pragma once

#include "remotelists.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace kavo::linux_fc {

struct FabricSnapshot
{
    std::uint64_t sequence = 0;  // later snapshots have higher numbers
    WWN fabric{};
    std::vector<RemoteAdapter> adapters;
    FabricQueryStats stats;

    const RemoteAdapter* find(const WWN& portWwn) const;
};

class FabricSnapshots
{
public:
    using QuerySet = std::function<FabricSnapshot()>;

    // The snapshot of `fabric` for `localPort`, running `query` when there is none the port has
    // not taken yet. Ports on the same fabric that arrive while it runs wait for it and share it.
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

    mutable std::mutex m_mutex;
    std::condition_variable m_queryDone;
    std::map<std::uint64_t, Fabric> m_fabrics;  // by fabric name
    std::map<std::uint64_t, std::shared_ptr<const FabricSnapshot>> m_taken;  // by local port
    std::uint64_t m_lastSequence = 0;
};

}  // namespace kavo::linux_fc
