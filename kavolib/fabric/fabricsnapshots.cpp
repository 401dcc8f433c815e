#include "fabricsnapshots.h"

#include "common/wwnnumbers.h"

#include <algorithm>

namespace kavo::fabric {

namespace {

// Clears the running mark however the query set ends, so waiting ports never wait forever.
class RunningMark
{
public:
    RunningMark(std::mutex& mutex, bool& running, std::condition_variable& done)
        : m_mutex(mutex), m_running(running), m_done(done)
    {
    }
    ~RunningMark()
    {
        if (!m_armed)
            return;
        std::lock_guard lock(m_mutex);
        m_running = false;
        m_done.notify_all();
    }
    RunningMark(const RunningMark&) = delete;
    RunningMark& operator=(const RunningMark&) = delete;
    void disarm() { m_armed = false; }

private:
    std::mutex& m_mutex;
    bool& m_running;
    std::condition_variable& m_done;
    bool m_armed = true;
};

}  // namespace

const RemoteAdapter* FabricSnapshot::find(const WWN& portWwn) const
{
    const std::uint64_t key = wwnToU64(portWwn);
    const auto it = std::find_if(adapters.begin(), adapters.end(),
                                 [&](const RemoteAdapter& adapter) { return wwnToU64(adapter.portWwn) == key; });
    return it == adapters.end() ? nullptr : &*it;
}

std::shared_ptr<const FabricSnapshot> FabricSnapshots::take(const WWN& fabricWwn, const WWN& localPort,
                                                            const QuerySet& query)
{
    const std::uint64_t port = wwnToU64(localPort);
    std::unique_lock lock(m_mutex);
    Fabric& fabric = m_fabrics[wwnToU64(fabricWwn)];  // map entries stay where they are
    m_queryDone.wait(lock, [&] { return !fabric.running; });
    if (fabric.latest && !fabric.takers.contains(port))
        return takeBeside(fabric, port, lock, query);
    fabric.running = true;
    lock.unlock();
    RunningMark mark(m_mutex, fabric.running, m_queryDone);
    std::optional<FabricSnapshot> asked = query(nullptr);
    FabricSnapshot snapshot = asked ? std::move(*asked) : FabricSnapshot{};
    mark.disarm();
    lock.lock();
    std::shared_ptr<const FabricSnapshot> stored = store(fabric, port, std::move(snapshot));
    fabric.running = false;
    m_queryDone.notify_all();
    return stored;
}

std::shared_ptr<const FabricSnapshot> FabricSnapshots::store(Fabric& fabric, std::uint64_t localPort,
                                                             FabricSnapshot snapshot)
{
    snapshot.sequence = ++m_lastSequence;
    fabric.latest = std::make_shared<const FabricSnapshot>(std::move(snapshot));
    fabric.takers = {localPort};
    m_taken[localPort] = fabric.latest;
    return fabric.latest;
}

std::shared_ptr<const FabricSnapshot> FabricSnapshots::takeBeside(Fabric& fabric, std::uint64_t localPort,
                                                                  std::unique_lock<std::mutex>& lock,
                                                                  const QuerySet& query)
{
    const std::shared_ptr<const FabricSnapshot> first = fabric.latest;
    fabric.takers.insert(localPort);
    lock.unlock();
    std::optional<FabricSnapshot> own = query(first.get());
    lock.lock();
    std::shared_ptr<const FabricSnapshot> taken = first;
    if (own) {
        own->sequence = ++m_lastSequence;
        taken = std::make_shared<const FabricSnapshot>(std::move(*own));
    }
    m_taken[localPort] = taken;
    return taken;
}

void FabricSnapshots::takeNothing(const WWN& localPort)
{
    std::lock_guard lock(m_mutex);
    m_taken[wwnToU64(localPort)] = std::make_shared<const FabricSnapshot>();
}

std::shared_ptr<const FabricSnapshot> FabricSnapshots::takenBy(const WWN& localPort) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_taken.find(wwnToU64(localPort));
    return it == m_taken.end() ? nullptr : it->second;
}

std::shared_ptr<const RemoteAdapter> FabricSnapshots::find(const WWN& portWwn) const
{
    std::lock_guard lock(m_mutex);
    std::shared_ptr<const RemoteAdapter> found;
    std::uint64_t foundSequence = 0;
    // A port's own snapshot holds what only its zones show; a fabric's latest, what a port that
    // has since lost its fabric took last.
    const auto look = [&](const std::shared_ptr<const FabricSnapshot>& snapshot) {
        if (!snapshot || snapshot->sequence < foundSequence)
            return;
        if (const RemoteAdapter* adapter = snapshot->find(portWwn)) {
            found = std::shared_ptr<const RemoteAdapter>(snapshot, adapter);
            foundSequence = snapshot->sequence;
        }
    };
    for (const auto& [name, fabric] : m_fabrics)
        look(fabric.latest);
    for (const auto& [port, snapshot] : m_taken)
        look(snapshot);
    return found;
}

}  // namespace kavo::fabric
