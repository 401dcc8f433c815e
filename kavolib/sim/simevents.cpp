#include "simevents.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace kavo {

namespace {

bool isLinkEvent(std::uint32_t code)
{
    return code == KAVO_FC_EVENT_LINK_DOWN || code == KAVO_FC_EVENT_LINK_UP || code == KAVO_FC_EVENT_PORT_OFFLINE ||
           code == KAVO_FC_EVENT_PORT_ONLINE;
}

}  // namespace

SimEventSchedule::SimEventSchedule(const Topology& topology, const SanIndex& index, std::shared_ptr<const SimClock> clock,
                                   std::int64_t startMs, std::uint64_t startSeconds)
    : m_events(topology.events),
      m_index(index),
      m_clock(std::move(clock)),
      m_startMs(startMs),
      m_startSeconds(startSeconds)
{
    const std::vector<std::size_t>& local = m_index.localAdapters();
    for (std::size_t i = 0; i < m_events.size(); ++i) {
        const EventSpec& event = m_events[i];
        if (isLinkEvent(event.code) && event.hostNumber < local.size())
            m_linkEvents[local[event.hostNumber]].push_back(i);
    }
}

KAVO_STATUS SimEventSchedule::read(std::span<KavoFcEvent> out, std::uint32_t& count, std::uint32_t timeoutMs,
                                   ReleasableWait& wait)
{
    count = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (wait.isReleased())
            return KAVO_ERR_LINK_UNAVAILABLE;
        count = static_cast<std::uint32_t>(takeDue(out));
        const auto now = std::chrono::steady_clock::now();
        if (count > 0 || now >= deadline)
            return KAVO_OK;
        // Until the next event is due on the SAN's clock, or the time is up; a clock that stands
        // still (tests) lets the wait run to its end.
        auto until = deadline;
        {
            std::lock_guard lock(m_mutex);
            if (m_next < m_events.size()) {
                const std::int64_t dueInMs = m_startMs + m_events[m_next].afterMs - m_clock->nowMs();
                until = std::min(until, now + std::chrono::milliseconds(std::max<std::int64_t>(dueInMs, 1)));
            }
        }
        if (!wait.sleepUntil(until))
            return KAVO_ERR_LINK_UNAVAILABLE;
    }
}

std::size_t SimEventSchedule::takeDue(std::span<KavoFcEvent> out)
{
    const std::int64_t elapsedMs = m_clock->nowMs() - m_startMs;
    std::lock_guard lock(m_mutex);
    std::size_t taken = 0;
    while (taken < out.size() && m_next < m_events.size() && m_events[m_next].afterMs <= elapsedMs)
        out[taken++] = record(m_events[m_next++]);
    m_received += taken;
    return taken;
}

KavoFcEvent SimEventSchedule::record(const EventSpec& spec) const
{
    KavoFcEvent event{};
    event.seconds = m_startSeconds + static_cast<std::uint64_t>(spec.afterMs / 1000);
    event.hostNumber = spec.hostNumber;
    event.eventCode = spec.code;
    event.eventNumber = static_cast<std::uint32_t>(&spec - m_events.data()) + 1;
    event.eventData = spec.data;
    const std::vector<std::size_t>& local = m_index.localAdapters();
    if (spec.hostNumber < local.size())
        std::copy(m_index.adapters()[local[spec.hostNumber]].adapter->portWwn.begin(),
                  m_index.adapters()[local[spec.hostNumber]].adapter->portWwn.end(), std::begin(event.portWwn.wwn));
    if (spec.payload.empty()) {
        event.dataLength = sizeof spec.data;
        std::memcpy(event.data, &spec.data, sizeof spec.data);
    } else {
        event.dataLength = static_cast<std::uint32_t>(spec.payload.size());
        std::memcpy(event.data, spec.payload.data(), std::min(spec.payload.size(), sizeof event.data));
        std::memcpy(&event.eventData, spec.payload.data(), std::min<std::size_t>(spec.payload.size(), 4));
    }
    return event;
}

KavoEventSourceState SimEventSchedule::state() const
{
    KavoEventSourceState state{};
    state.live = 1;
    std::lock_guard lock(m_mutex);
    state.received = m_received;
    return state;
}

std::optional<std::uint32_t> SimEventSchedule::portStateNow(std::size_t adapterIndex, std::uint32_t upState) const
{
    const auto found = m_linkEvents.find(adapterIndex);
    if (found == m_linkEvents.end())
        return std::nullopt;
    const std::int64_t elapsedMs = m_clock->nowMs() - m_startMs;
    const std::vector<std::size_t>& links = found->second;
    // The last of them due by now: they are in time order.
    const auto due = std::upper_bound(links.begin(), links.end(), elapsedMs,
                                      [this](std::int64_t ms, std::size_t i) { return ms < m_events[i].afterMs; });
    if (due == links.begin())
        return std::nullopt;
    switch (m_events[*(due - 1)].code) {
    case KAVO_FC_EVENT_LINK_DOWN:
        return KAVO_PORT_STATE_LINK_DOWN;
    case KAVO_FC_EVENT_PORT_OFFLINE:
        return KAVO_PORT_STATE_USER_OFFLINE;
    default:
        return upState;
    }
}

}  // namespace kavo
