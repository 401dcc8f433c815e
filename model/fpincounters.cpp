/*
 * Turns the library's attribute list into counter values and two bit masks, and gives path state
 * codes their names. One index ties the parts together: a counter's row in the table, its tag's
 * offset from KAVO_FPIN_FIRST, its slot in m_anValues and its mask bit. A caller can therefore
 * walk FpinCounterTable() and ask IsKept and Value with the row number. Each Store starts from a
 * blank object, so nothing carries over from an earlier list. The two state functions share one
 * lookup and differ in what they return for a code it does not find.
 */
#include "model/fpincounters.h"

#include "model/attributelist.h"
#include "resources/stringids.h"
#include "resources/stringtable.h"

#include <iterator>

namespace {

// Rows must follow the tags without a gap: values are filed by tag offset, not by looking up a
// row's tag, so two swapped rows would show each other's values.
constexpr FpinCounterInfo kCounters[] = {
    {KAVO_FPIN_CN, "cn", "Congestion", "CN", "Notifications:", "fpin_cn", "congestion", nullptr},
    {KAVO_FPIN_CN_CLEAR, "cnClear", "Congestion", "CN", "Cleared:", "fpin_cn_clear", "congestion", "clear"},
    {KAVO_FPIN_CN_LOST_CREDIT, "cnLostCredit", "Congestion", "CN", "Lost Credit:", "fpin_cn_lost_credit", "congestion", "lost_credit"},
    {KAVO_FPIN_CN_CREDIT_STALL, "cnCreditStall", "Congestion", "CN", "Credit Stall:", "fpin_cn_credit_stall", "congestion", "credit_stall"},
    {KAVO_FPIN_CN_OVERSUBSCRIPTION, "cnOversubscription", "Congestion", "CN", "Oversubscription:", "fpin_cn_oversubscription",
     "congestion", "oversubscription"},
    {KAVO_FPIN_CN_DEVICE_SPECIFIC, "cnDeviceSpecific", "Congestion", "CN", "Device Specific:", "fpin_cn_device_specific",
     "congestion", "device_specific"},
    {KAVO_FPIN_LI, "li", "Link Integrity", "LI", "Notifications:", "fpin_li", "link_integrity", nullptr},
    {KAVO_FPIN_LI_FAILURE_UNKNOWN, "liFailureUnknown", "Link Integrity", "LI", "Failure Unknown:", "fpin_li_failure_unknown",
     "link_integrity", "failure_unknown"},
    {KAVO_FPIN_LI_LINK_FAILURE, "liLinkFailure", "Link Integrity", "LI", "Link Failures:", "fpin_li_link_failure_count",
     "link_integrity", "link_failure"},
    {KAVO_FPIN_LI_LOSS_OF_SYNC, "liLossOfSync", "Link Integrity", "LI", "Loss of Sync:", "fpin_li_loss_of_sync_count",
     "link_integrity", "loss_of_sync"},
    {KAVO_FPIN_LI_LOSS_OF_SIGNALS, "liLossOfSignals", "Link Integrity", "LI", "Loss of Signal:", "fpin_li_loss_of_signals_count",
     "link_integrity", "loss_of_signal"},
    {KAVO_FPIN_LI_PRIM_SEQ_ERR, "liPrimSeqErr", "Link Integrity", "LI", "Prim Seq Prot Errs:", "fpin_li_prim_seq_err_count",
     "link_integrity", "primitive_sequence_error"},
    {KAVO_FPIN_LI_INVALID_TX_WORD, "liInvalidTxWord", "Link Integrity", "LI", "Invalid Tx Words:", "fpin_li_invalid_tx_word_count",
     "link_integrity", "invalid_tx_word"},
    {KAVO_FPIN_LI_INVALID_CRC, "liInvalidCrc", "Link Integrity", "LI", "Invalid CRCs:", "fpin_li_invalid_crc_count",
     "link_integrity", "invalid_crc"},
    {KAVO_FPIN_LI_DEVICE_SPECIFIC, "liDeviceSpecific", "Link Integrity", "LI", "Device Specific:", "fpin_li_device_specific",
     "link_integrity", "device_specific"},
    {KAVO_FPIN_DN, "dn", "Delivery", "DN", "Notifications:", "fpin_dn", "delivery", nullptr},
    {KAVO_FPIN_DN_UNKNOWN, "dnUnknown", "Delivery", "DN", "Unknown Reason:", "fpin_dn_unknown", "delivery", "unknown"},
    {KAVO_FPIN_DN_TIMEOUT, "dnTimeout", "Delivery", "DN", "Timeout:", "fpin_dn_timeout", "delivery", "timeout"},
    {KAVO_FPIN_DN_UNABLE_TO_ROUTE, "dnUnableToRoute", "Delivery", "DN", "Unable to Route:", "fpin_dn_unable_to_route", "delivery",
     "unable_to_route"},
    {KAVO_FPIN_DN_DEVICE_SPECIFIC, "dnDeviceSpecific", "Delivery", "DN", "Device Specific:", "fpin_dn_device_specific", "delivery",
     "device_specific"},
    {KAVO_CN_SIGNAL_WARNING, "cnSignalWarning", "Congestion Signals", "Signal", "Warnings:", "cn_sig_warn", "signal", "warning"},
    {KAVO_CN_SIGNAL_ALARM, "cnSignalAlarm", "Congestion Signals", "Signal", "Alarms:", "cn_sig_alarm", "signal", "alarm"},
};
// Checks the number of rows, 22 for tags 0x501 to 0x516, but not their order.
static_assert(std::size(kCounters) == kFpinCounterCount);
static_assert(kFpinCounterCount <= 32, "the kept and unreadable masks hold one bit per counter");

// PathStateText wraps the text in QLatin1String, so it has to stay within Latin-1.
struct StateName
{
    std::uint32_t state;
    const char* name;
    const char* text;
};

// Order is free here, since FindState compares codes; one new row serves both the window text and
// the stable name.
constexpr StateName kStates[] = {
    {KAVO_PATH_STATE_UNKNOWN, "unknown", "Unknown"},       {KAVO_PATH_STATE_ONLINE, "online", "Online"},
    {KAVO_PATH_STATE_OFFLINE, "offline", "Offline"},       {KAVO_PATH_STATE_BLOCKED, "blocked", "Blocked"},
    {KAVO_PATH_STATE_NOT_PRESENT, "not-present", "Not Present"}, {KAVO_PATH_STATE_MARGINAL, "marginal", "Marginal"},
    {KAVO_PATH_STATE_DELETED, "deleted", "Deleted"},       {KAVO_PATH_STATE_BYPASSED, "bypassed", "Bypassed"},
    {KAVO_PATH_STATE_DIAGNOSTICS, "diagnostics", "Diagnostics"}, {KAVO_PATH_STATE_LINK_DOWN, "link-down", "Link Down"},
    {KAVO_PATH_STATE_ERROR, "error", "Error"},             {KAVO_PATH_STATE_LOOPBACK, "loopback", "Loopback"},
};

// The pointer leads into the static table, so it stays good for the whole run; null means the code
// has no row.
const StateName* FindState(std::uint32_t state)
{
    for (const StateName& known : kStates) {
        if (known.state == state)
            return &known;
    }
    return nullptr;
}

}  // namespace

std::span<const FpinCounterInfo> FpinCounterTable()
{
    return kCounters;
}

// If a tag occurs twice, the last entry decides, which is why each branch also clears the other
// mask's bit.
void CFpinCounters::Store(std::span<const std::uint8_t> buffer)
{
    *this = CFpinCounters();
    // Set even when no entry follows, which tells a port without counters from one that was not
    // read.
    m_bValid = true;
    for (const AttributeEntry& entry : ParseAttributeList(buffer).entries) {
        // Keeps the index inside m_anValues: a tag below the first would wrap to a huge offset.
        if (entry.tag < KAVO_FPIN_FIRST || entry.tag > KAVO_FPIN_LAST)
            continue;
        // Tag 0x503 gives index 2 and bit 4, the table's third row.
        const std::size_t index = entry.tag - KAVO_FPIN_FIRST;
        const std::uint32_t bit = 1u << index;
        if (const auto value = ReadU64(entry.value)) {
            m_anValues[index] = *value;
            m_nKept |= bit;
            m_nUnreadable &= ~bit;
        } else {
            // A number stored by an earlier duplicate stays in m_anValues, so readers must ask
            // IsKept before Value.
            m_nKept &= ~bit;
            m_nUnreadable |= bit;
        }
    }
}

QString PathStateText(std::uint32_t state)
{
    // Comes before the lookup, so 0 reads as unavailable whatever the table holds.
    if (state == 0)
        return StringTable::Load(ids::IDS_UNAVAILABLE);
    const StateName* known = FindState(state);
    return known ? QLatin1String(known->text) : QStringLiteral("Unknown (%1)").arg(state);
}

const char* PathStateName(std::uint32_t state)
{
    const StateName* known = FindState(state);
    // An empty string instead of null lets callers build text from it unchecked; 0 gets no special
    // case here.
    return known ? known->name : "";
}
