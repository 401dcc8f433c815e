// The FC events the simulated SAN posts: timed link downs and ups, FPINs of each kind, RSCNs, a
// flapping port. Read after the hosts, since only the local host's adapters post events.
#include "loaderparts.h"

#include <QStringList>

#include <algorithm>

namespace kavo::loader {

namespace {

// The keys of plain events and flaps together. Which of them suit a given event is decided later,
// in read and readFlap, once its kind is known.
constexpr const char* kEventKeys[] = {"afterMs", "adapter", "host", "event", "data", "fpin", "periodMs", "count"};

// A week: longer than any demo or test runs.
constexpr std::int64_t kLatestEventMs = 7LL * 24 * 3600 * 1000;
// At 2 ms the half period is still 1 ms, so each link up falls strictly after its link down.
constexpr int kShortestFlapPeriodMs = 2;
constexpr int kLongestFlapPeriodMs = 3600 * 1000;
// Each flap becomes two events, so one element can add up to 20000 of the 100000 that kMostEvents
// allows.
constexpr int kMostFlaps = 10000;
constexpr std::size_t kMostEvents = 100000;
constexpr std::uint32_t kHighestHostNumber = 0xFFFF;  // fc_nl_event.host_no is 16 bits

struct EventName
{
    const char* name;
    std::uint32_t code;
};

constexpr EventName kEventNames[] = {
    {"lip", KAVO_FC_EVENT_LIP},
    {"link_up", KAVO_FC_EVENT_LINK_UP},
    {"link_down", KAVO_FC_EVENT_LINK_DOWN},
    {"lip_reset", KAVO_FC_EVENT_LIP_RESET},
    {"rscn", KAVO_FC_EVENT_RSCN},
    {"adapter_change", KAVO_FC_EVENT_ADAPTER_CHANGE},
    {"port_unknown", KAVO_FC_EVENT_PORT_UNKNOWN},
    {"port_offline", KAVO_FC_EVENT_PORT_OFFLINE},
    {"port_online", KAVO_FC_EVENT_PORT_ONLINE},
    {"port_fabric", KAVO_FC_EVENT_PORT_FABRIC},
    {"link_unknown", KAVO_FC_EVENT_LINK_UNKNOWN},
    {"fpin", KAVO_FC_EVENT_LINK_FPIN},
    {"fpin_ack", KAVO_FC_EVENT_LINK_FPIN_ACK},
    {"vendor_unique", KAVO_FC_EVENT_VENDOR_UNIQUE},
};
// Kept out of kEventNames because a flap has no code of its own: readFlap expands it into link
// downs and link ups.
constexpr const char* kFlap = "flap";

// The FPIN descriptors (FC-LS-5, the kernel's ELS_DTAG_* of <scsi/fc/fc_els.h>).
struct FpinKind
{
    const char* name;
    std::uint32_t tag;
};
constexpr FpinKind kFpinKinds[] = {
    {"link_integrity", 0x00020001},
    {"delivery", 0x00020002},
    {"peer_congestion", 0x00020003},
    {"congestion", 0x00020004},
};
constexpr std::uint8_t kElsFpin = 0x16;
// Each descriptor's body: what follows its tag and length, zeros apart from the WWNs it names.
constexpr std::uint32_t kFpinDescriptorBodyBytes = 28;

// Most significant byte first, whatever the machine's byte order: 0x00020001 is appended as 00 02
// 00 01.
void appendBigEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// An FPIN ELS payload with one descriptor of the kind: the command, the descriptor list's length,
// then the descriptor (tag, length, body). The body starts with the port that noticed the event.
std::vector<std::uint8_t> fpinPayload(std::uint32_t tag, const WwnBytes& port)
{
    std::vector<std::uint8_t> bytes{kElsFpin, 0, 0, 0};
    // The list's length counts the descriptor's tag and length words, 4 bytes each, as well as its
    // body: 8 + 28 = 36. The command word and this length itself are left out, so the whole
    // payload is 44 bytes.
    appendBigEndian(bytes, 8 + kFpinDescriptorBodyBytes);
    appendBigEndian(bytes, tag);
    appendBigEndian(bytes, kFpinDescriptorBodyBytes);
    bytes.insert(bytes.end(), port.begin(), port.end());
    // Fills the rest of the body with zeros after the port: an 8-byte WWN leaves 20.
    bytes.resize(bytes.size() + kFpinDescriptorBodyBytes - port.size(), 0);
    return bytes;
}

// Works on any table whose rows have a name, taking the array by reference so that its size comes
// along. The match is exact, including case. The result points into the table, or is null when no
// row matches.
template <typename Row, std::size_t N>
const Row* findName(const Row (&rows)[N], const QString& name)
{
    const auto it = std::find_if(std::begin(rows), std::end(rows),
                                 [&](const Row& row) { return name == QLatin1StringView(row.name); });
    return it == std::end(rows) ? nullptr : it;
}

// Lists a table's names for error messages, so a new row shows up there by itself.
template <typename Row, std::size_t N>
QString namesOf(const Row (&rows)[N])
{
    QStringList names;
    for (const Row& row : rows)
        names << QLatin1StringView(row.name);
    return names.join(QStringLiteral(", "));
}

}  // namespace

// Numbers the local host's adapters from 0 in file order, skipping those of other hosts: with one
// remote adapter listed before two local ones, the local ones are still hosts 0 and 1. The remote
// WWNs are kept only so that readSource can say whose adapter was named. The hosts must be
// complete by now, as later additions to the topology are not seen.
EventsReader::EventsReader(const Topology& topology, std::vector<EventSpec>& events) : m_events(events)
{
    std::uint32_t hostNumber = 0;
    for (const HostSpec& host : topology.hosts) {
        for (const AdapterSpec& adapter : host.adapters) {
            if (host.name == topology.localHost)
                m_localHosts.emplace(adapter.portWwn, hostNumber++);
            else
                m_otherHosts.emplace(adapter.portWwn, host.name);
        }
    }
}

// Turns one element into one event, or into many for a flap. Source, time and data are common to
// both and are read first, since readFlap copies them into each event it makes.
void EventsReader::read(const JsonField& element)
{
    const JsonObjectReader object(element, kEventKeys);
    EventSpec event;
    event.afterMs = static_cast<std::int64_t>(readUnsigned(object.required("afterMs"), 0, kLatestEventMs));
    // Stays all zeros when the event names a host number instead of an adapter; an FPIN payload
    // then carries a zero port WWN.
    WwnBytes port{};
    readSource(object, event, port);
    if (const auto data = object.optional("data"))
        event.data = readUInt32(*data);

    const JsonField kindField = object.required("event");
    const QString kind = readText(kindField, 32, 1);
    if (kind == QLatin1StringView(kFlap)) {
        readFlap(object, event);
        return;
    }
    const EventName* name = findName(kEventNames, kind);
    if (name == nullptr)
        fail(kindField.place, QStringLiteral("unknown event %1 (known: %2, %3)").arg(quotedText(kind), namesOf(kEventNames), QLatin1StringView(kFlap)));
    event.code = name->code;
    const bool isFpin = event.code == KAVO_FC_EVENT_LINK_FPIN || event.code == KAVO_FC_EVENT_LINK_FPIN_ACK;
    // Entered if the key is present or the event needs it. That way a stray fpin on another event
    // is refused, and a missing one on an FPIN event is reported by required below.
    if (const auto fpinField = object.optional("fpin"); fpinField || isFpin) {
        if (!isFpin)
            fail(fpinField->place, QStringLiteral("only fpin and fpin_ack events have an FPIN kind"));
        const JsonField field = object.required("fpin");
        const QString fpinName = readText(field, 32, 1);
        const FpinKind* fpin = findName(kFpinKinds, fpinName);
        if (fpin == nullptr)
            fail(field.place, QStringLiteral("unknown FPIN kind %1 (known: %2)").arg(quotedText(fpinName), namesOf(kFpinKinds)));
        event.payload = fpinPayload(fpin->tag, port);
    }
    // Reached only by events that are not flaps, so a period or count here would have no effect
    // and is refused instead of ignored.
    for (const char* key : {"periodMs", "count"}) {
        if (const auto field = object.optional(key))
            fail(field->place, QStringLiteral("only a flap has a period and a count"));
    }
    add(std::move(event), element.place);
}

// To be called after the last read, as elements may come in any order and flaps overlap with
// others. The stable sort keeps events of the same millisecond in the order they were added.
void EventsReader::finish()
{
    std::stable_sort(m_events.begin(), m_events.end(),
                     [](const EventSpec& a, const EventSpec& b) { return a.afterMs < b.afterMs; });
}

// Sets the event's host number from either form of source. port is written only for an adapter.
void EventsReader::readSource(const JsonObjectReader& object, EventSpec& event, WwnBytes& port) const
{
    const auto adapter = object.optional("adapter");
    const auto host = object.optional("host");
    // Equal means both are present or both are absent, and each of these is refused.
    if (adapter.has_value() == host.has_value())
        fail(object.place(), QStringLiteral("needs either an adapter (a local port WWN) or a host number"));
    // The number is taken as given, within 16 bits, and not compared with the local adapters'
    // numbers.
    if (host) {
        event.hostNumber = readUInt32(*host, 0, kHighestHostNumber);
        return;
    }
    port = readPortWwn(*adapter);
    if (const auto local = m_localHosts.find(port); local != m_localHosts.end()) {
        event.hostNumber = local->second;
        return;
    }
    // Either way the element fails; the separate lookup gives a WWN that exists on another host a
    // more precise message than an unknown one.
    if (const auto other = m_otherHosts.find(port); other != m_otherHosts.end())
        fail(adapter->place, QStringLiteral("%1 is an adapter of host %2: only the local host's adapters post events")
                                 .arg(wwnText(port), other->second));
    fail(adapter->place, QStringLiteral("unknown adapter %1: no adapter has this port WWN").arg(wwnText(port)));
}

// A flap: `count` times a link down, then a link up half a period later.
void EventsReader::readFlap(const JsonObjectReader& object, const EventSpec& first)
{
    if (const auto field = object.optional("fpin"))
        fail(field->place, QStringLiteral("only fpin and fpin_ack events have an FPIN kind"));
    const int periodMs = readInt(object.required("periodMs"), kShortestFlapPeriodMs, kLongestFlapPeriodMs);
    const int count = readInt(object.required("count"), 1, kMostFlaps);
    // Starting at 1000 with a period of 5 and a count of 2, the downs come at 1000 and 1005 and
    // the ups at 1002 and 1007, since half of 5 rounds down to 2.
    for (int flap = 0; flap < count; ++flap) {
        EventSpec down = first;
        // The product needs 64 bits: the last of 10000 flaps an hour apart starts 9999 * 3600000
        // ms after the first, far beyond a 32-bit int.
        down.afterMs = first.afterMs + std::int64_t{flap} * periodMs;
        down.code = KAVO_FC_EVENT_LINK_DOWN;
        EventSpec up = down;
        up.afterMs += periodMs / 2;
        up.code = KAVO_FC_EVENT_LINK_UP;
        add(std::move(down), object.place());
        add(std::move(up), object.place());
    }
}

void EventsReader::add(EventSpec event, const QString& place)
{
    // Checked for each event rather than for each element, so a flap that starts below the limit
    // also stops at it.
    if (m_events.size() >= kMostEvents)
        fail(place, QStringLiteral("more than %1 events (a flap counts two per period)").arg(kMostEvents));
    m_events.push_back(std::move(event));
}

}  // namespace kavo::loader
