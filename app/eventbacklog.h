// The FC events that have arrived and are not yet shown, coalesced: per adapter only what its
// latest link event (and the port attributes read after a link up) says, since the tree shows
// how a port stands now, not how it got there; and the newest event of all, for the status bar.
// Filled on the event reader's thread, emptied on the GUI thread a piece at a time.
#pragma once

#include "kavoapi.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

struct AdapterEventChange
{
    WWN port{};
    std::optional<KavoFcEvent> linkEvent;             // the latest link down, offline, up or online
    bool hasPortList = false;           // the port attributes were read since
    std::vector<std::uint8_t> portList;
};

struct EventNews
{
    KavoFcEvent latest{};
    std::uint64_t count = 0;           // events since the status bar last told of one
    std::optional<KavoFcEvent> rscn;   // the latest RSCN among them
};

class CEventBacklog
{
public:
    // Takes a batch in; returns the port WWNs whose link came up in it (each once), whose port
    // attributes the reader then reads for the tree.
    std::vector<WWN> Add(std::span<const KavoFcEvent> events);
    // The port attribute list read for an adapter after its link came up.
    void AddPortList(const WWN& port, std::vector<std::uint8_t> list);

    // One adapter's change, in port WWN order; none when there is none.
    std::optional<AdapterEventChange> TakeChange();
    // What happened since the last call; none when nothing did.
    std::optional<EventNews> TakeNews();
    bool Empty() const;

private:
    static std::uint64_t Key(const WWN& port);

    mutable std::mutex m_mutex;
    std::map<std::uint64_t, AdapterEventChange> m_changes;
    std::optional<EventNews> m_news;
};
