// The simulated SAN's FC events: the topology's schedule, posted as the SAN's clock passes each
// one. The schedule also tells the port state a link event leaves behind, so that the port
// attributes read after a link down say what the event said.
#pragma once

#include "kavoapi.h"
#include "releasablewait.h"
#include "sanindex.h"
#include "simclock.h"
#include "topology.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace kavo {

class SimEventSchedule
{
public:
    // startMs: the SAN clock's reading at the library's start; startSeconds: the wall clock then.
    SimEventSchedule(const Topology& topology, const SanIndex& index, std::shared_ptr<const SimClock> clock,
                     std::int64_t startMs, std::uint64_t startSeconds);

    // The events due by now that no read has taken, up to out.size(), waiting up to timeoutMs
    // (on real time) for the first; KAVO_ERR_LINK_UNAVAILABLE once `wait` is released.
    KAVO_STATUS read(std::span<KavoFcEvent> out, std::uint32_t& count, std::uint32_t timeoutMs, ReleasableWait& wait);
    KavoEventSourceState state() const;

    // The state the port's last link event due by now left (link down, port offline, link up or
    // port online); none when no such event is due yet for this adapter.
    std::optional<std::uint32_t> portStateNow(std::size_t adapterIndex, std::uint32_t upState) const;

private:
    std::size_t takeDue(std::span<KavoFcEvent> out);
    KavoFcEvent record(const EventSpec& spec) const;

    const std::vector<EventSpec>& m_events;
    const SanIndex& m_index;
    const std::shared_ptr<const SimClock> m_clock;
    const std::int64_t m_startMs;
    const std::uint64_t m_startSeconds;
    // The link events of each local adapter that has any (by adapter index), as indices into
    // m_events, which is in time order. A SAN without events costs nothing per adapter.
    std::unordered_map<std::size_t, std::vector<std::size_t>> m_linkEvents;

    mutable std::mutex m_mutex;
    std::size_t m_next = 0;  // the first event no read has taken
    std::uint64_t m_received = 0;
};

}  // namespace kavo
