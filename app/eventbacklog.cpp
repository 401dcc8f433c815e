#include "app/eventbacklog.h"

#include "model/fceventnames.h"


std::uint64_t CEventBacklog::Key(const WWN& port)
{
    std::uint64_t key = 0;
    for (const std::uint8_t byte : port.wwn)
        key = (key << 8) | byte;
    return key;
}

std::vector<WWN> CEventBacklog::Add(std::span<const KavoFcEvent> events)
{
    std::map<std::uint64_t, WWN> cameUp;  // by key: once each, whatever the batch's size
    std::lock_guard lock(m_mutex);
    for (const KavoFcEvent& event : events) {
        if (!m_news)
            m_news.emplace();
        m_news->latest = event;
        ++m_news->count;
        if (event.eventCode == KAVO_FC_EVENT_RSCN)
            m_news->rscn = event;
        const bool down = IsLinkDownEvent(event.eventCode);
        const bool up = IsLinkUpEvent(event.eventCode);
        if (!FcEventHasPort(event) || (!down && !up))
            continue;
        const std::uint64_t key = Key(event.portWwn);
        AdapterEventChange& change = m_changes[key];
        change.port = event.portWwn;
        change.linkEvent = event;
        change.hasPortList = false;  // read before this event: it no longer says how the port stands
        change.portList.clear();
        if (up)
            cameUp.emplace(key, event.portWwn);
        else
            cameUp.erase(key);
    }
    std::vector<WWN> ports;
    ports.reserve(cameUp.size());
    for (const auto& [key, port] : cameUp)
        ports.push_back(port);
    return ports;
}

void CEventBacklog::AddPortList(const WWN& port, std::vector<std::uint8_t> list)
{
    std::lock_guard lock(m_mutex);
    AdapterEventChange& change = m_changes[Key(port)];
    change.port = port;
    change.portList = std::move(list);
    change.hasPortList = true;
}

std::optional<AdapterEventChange> CEventBacklog::TakeChange()
{
    std::lock_guard lock(m_mutex);
    if (m_changes.empty())
        return std::nullopt;
    auto node = m_changes.extract(m_changes.begin());
    return std::move(node.mapped());
}

std::optional<EventNews> CEventBacklog::TakeNews()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_news, std::nullopt);
}

bool CEventBacklog::Empty() const
{
    std::lock_guard lock(m_mutex);
    return m_changes.empty() && !m_news;
}
