/*
 * Looks event codes up in one constant table and FPIN descriptor tags in another, and builds a
 * name from the hexadecimal number when a table has no entry, so an unknown value still gets a
 * distinct name. The FPIN kind comes from the event's payload bytes, and the combined label
 * appends it to the event's own label. Nothing is kept between calls.
 */
#include "model/fceventnames.h"

#include <algorithm>
#include <iterator>

namespace {

struct Name
{
    std::uint32_t code;
    const char* label;
    const char* text;
};

constexpr Name kNames[] = {
    {KAVO_FC_EVENT_LIP, "lip", "LIP"},
    {KAVO_FC_EVENT_LINK_UP, "link_up", "Link up"},
    {KAVO_FC_EVENT_LINK_DOWN, "link_down", "Link down"},
    {KAVO_FC_EVENT_LIP_RESET, "lip_reset", "LIP reset"},
    {KAVO_FC_EVENT_RSCN, "rscn", "RSCN"},
    {KAVO_FC_EVENT_ADAPTER_CHANGE, "adapter_change", "Adapter change"},
    {KAVO_FC_EVENT_PORT_UNKNOWN, "port_unknown", "Port state unknown"},
    {KAVO_FC_EVENT_PORT_OFFLINE, "port_offline", "Port offline"},
    {KAVO_FC_EVENT_PORT_ONLINE, "port_online", "Port online"},
    {KAVO_FC_EVENT_PORT_FABRIC, "port_fabric", "Port fabric change"},
    {KAVO_FC_EVENT_LINK_UNKNOWN, "link_unknown", "Link state unknown"},
    {KAVO_FC_EVENT_LINK_FPIN, "fpin", "FPIN"},
    {KAVO_FC_EVENT_LINK_FPIN_ACK, "fpin_ack", "FPIN acknowledged"},
    {KAVO_FC_EVENT_VENDOR_UNIQUE, "vendor_unique", "Vendor event"},
};

struct Kind
{
    std::uint32_t tag;
    const char* label;
};

// The FPIN descriptor tags of FC-LS-5.
constexpr Kind kFpinKinds[] = {
    {0x00020001, "link_integrity"},
    {0x00020002, "delivery"},
    {0x00020003, "peer_congestion"},
    {0x00020004, "congestion"},
};

// An FPIN's ELS payload: command 0x16, three zero bytes, the descriptors' length, then the first
// descriptor's tag (all big-endian).
constexpr std::size_t kFirstTagOffset = 8;

// The result points into kNames, so it stays valid for the whole run; null means the code has no
// entry.
const Name* Find(std::uint32_t code)
{
    const auto it = std::find_if(std::begin(kNames), std::end(kNames), [code](const Name& n) { return n.code == code; });
    return it == std::end(kNames) ? nullptr : it;
}

QString Hex(std::uint32_t value, int digits)
{
    // The digits are a minimum, not a limit: with 4 digits, 0x2 gives "0x0002" and 0x12345 gives
    // "0x12345".
    return QStringLiteral("0x%1").arg(value, digits, 16, QLatin1Char('0'));
}

}  // namespace

QString FcEventLabel(std::uint32_t code)
{
    const Name* name = Find(code);
    return name ? QLatin1StringView(name->label) : QStringLiteral("event_") + Hex(code, 4);
}

QString FcEventText(std::uint32_t code)
{
    const Name* name = Find(code);
    return name ? QLatin1StringView(name->text) : QStringLiteral("FC event ") + Hex(code, 4);
}

QString FpinKindLabel(const KavoFcEvent& event)
{
    if (event.eventCode != KAVO_FC_EVENT_LINK_FPIN && event.eventCode != KAVO_FC_EVENT_LINK_FPIN_ACK)
        return {};
    // The reported length is capped at the array's size so the read below stays inside it. The tag
    // fills bytes 8 to 11, so fewer than 12 kept bytes give no kind.
    const std::size_t kept = std::min<std::size_t>(event.dataLength, sizeof event.data);
    if (kept < kFirstTagOffset + 4)
        return {};
    std::uint32_t tag = 0;
    // Shifting byte by byte gives the same tag on any host byte order: 00 02 00 04 becomes
    // 0x00020004, which reads "congestion".
    for (std::size_t i = 0; i < 4; ++i)
        tag = (tag << 8) | event.data[kFirstTagOffset + i];
    const auto it = std::find_if(std::begin(kFpinKinds), std::end(kFpinKinds), [tag](const Kind& k) { return k.tag == tag; });
    return it == std::end(kFpinKinds) ? QStringLiteral("descriptor_") + Hex(tag, 8) : QLatin1StringView(it->label);
}

QString FcEventKindLabel(const KavoFcEvent& event)
{
    const QString kind = FpinKindLabel(event);
    // An event without a kind keeps its plain label, with no trailing underscore.
    return kind.isEmpty() ? FcEventLabel(event.eventCode) : FcEventLabel(event.eventCode) + QLatin1Char('_') + kind;
}

bool FcEventHasPort(const KavoFcEvent& event)
{
    // A port name of all zero bytes stands for no port; one nonzero byte is enough.
    return std::any_of(std::begin(event.portWwn.wwn), std::end(event.portWwn.wwn), [](std::uint8_t b) { return b != 0; });
}

bool IsLinkDownEvent(std::uint32_t code)
{
    return code == KAVO_FC_EVENT_LINK_DOWN || code == KAVO_FC_EVENT_PORT_OFFLINE;
}

bool IsLinkUpEvent(std::uint32_t code)
{
    return code == KAVO_FC_EVENT_LINK_UP || code == KAVO_FC_EVENT_PORT_ONLINE;
}
