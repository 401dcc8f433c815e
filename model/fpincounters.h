// The fabric notification (FPIN) counters of a port, as the library's FPIN list gives them: which
// it keeps, their values, and which it had a source for that held no number. Also the path states
// under their names, and the reads the adapter page and velmora-cli share.
#pragma once

#include "kavoapi.h"

#include <QString>

#include <array>
#include <cstdint>
#include <span>

struct FpinCounterInfo
{
    std::uint16_t tag;
    const char* jsonName;    // "cnCreditStall"
    const char* group;       // the page's group: "Congestion", "Link Integrity", "Delivery", "Congestion Signals"
    const char* shortGroup;  // the group as FPIN names it, for velmora-cli: "CN", "LI", "DN", "Signal"
    const char* label;       // within the group: "Credit Stall:"
    const char* kernelName;  // the FC transport's file: "fpin_cn_credit_stall"
    const char* type;        // the metrics' type label: "congestion", "link_integrity", "delivery", "signal"
    const char* event;       // the metrics' event label; null for the notifications of the type as a whole
};

// Every counter in tag order, 0x501 on; the last two (the congestion signals) an adapter port's only.
std::span<const FpinCounterInfo> FpinCounterTable();
inline constexpr std::size_t kFpinCounterCount = KAVO_FPIN_LAST - KAVO_FPIN_FIRST + 1;
inline constexpr std::size_t kRemotePortFpinCount = kFpinCounterCount - 2;

class CFpinCounters
{
public:
    // Stores a list the library wrote; a tag outside the set is skipped, a counter the list does
    // not carry is not kept. Always succeeds: an empty list is a port that keeps none.
    void Store(std::span<const std::uint8_t> buffer);
    // Not read: nothing is known, not even which counters are kept.
    void Invalidate() { *this = CFpinCounters(); }

    bool IsValid() const { return m_bValid; }
    bool IsKept(std::size_t index) const { return m_bValid && (m_nKept >> index & 1u) != 0; }
    // The source was there but held no number: not kept, and worth a word with --verbose.
    bool IsUnreadable(std::size_t index) const { return m_bValid && (m_nUnreadable >> index & 1u) != 0; }
    bool AnyKept() const { return m_bValid && m_nKept != 0; }
    std::uint64_t Value(std::size_t index) const { return m_anValues[index]; }

private:
    std::array<std::uint64_t, kFpinCounterCount> m_anValues{};
    std::uint32_t m_nKept = 0;        // bit i: counter i (tag 0x501 + i) is kept
    std::uint32_t m_nUnreadable = 0;  // bit i: counter i had a source without a number
    bool m_bValid = false;
};

// The library's calls, into `counters` (invalidated first); each returns the library's status.
std::int32_t ReadAdapterFpin(const WWN& adapterWwn, CFpinCounters& counters);
std::int32_t ReadRemotePortFpin(const WWN& adapterWwn, const WWN& remotePortWwn, CFpinCounters& counters);

// A path state as the window shows it ("Online", "Marginal", "Not Present"); "Unavailable" for 0
// (not read); "Unknown (N)" for a code this program does not know.
QString PathStateText(std::uint32_t state);
// Its stable name for JSON and the command line ("online", "marginal", "not-present"); empty for
// a code this program does not know.
const char* PathStateName(std::uint32_t state);
