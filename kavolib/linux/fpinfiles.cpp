/*
 * Turns the transport's fabric notification counter files into a tagged attribute list, and
 * translates between port state texts and path state codes. Two constant tables drive the work:
 * one pairs each list tag with its file name, the other each state code with its text. The
 * functions keep no state, so every call reads the files anew.
 */
#include "fpinfiles.h"

#include "common/attributelistwriter.h"
#include "kavoapi.h"
#include "sysfsformats.h"

#include <iterator>

namespace kavo::linux_fc {

namespace {

struct CounterFile
{
    std::uint16_t tag;
    const char* name;
};

// By tag; the transport's names, the same under fc_host and a remote port.
constexpr CounterFile kCounterFiles[] = {
    {KAVO_FPIN_CN, "fpin_cn"},
    {KAVO_FPIN_CN_CLEAR, "fpin_cn_clear"},
    {KAVO_FPIN_CN_LOST_CREDIT, "fpin_cn_lost_credit"},
    {KAVO_FPIN_CN_CREDIT_STALL, "fpin_cn_credit_stall"},
    {KAVO_FPIN_CN_OVERSUBSCRIPTION, "fpin_cn_oversubscription"},
    {KAVO_FPIN_CN_DEVICE_SPECIFIC, "fpin_cn_device_specific"},
    {KAVO_FPIN_LI, "fpin_li"},
    {KAVO_FPIN_LI_FAILURE_UNKNOWN, "fpin_li_failure_unknown"},
    {KAVO_FPIN_LI_LINK_FAILURE, "fpin_li_link_failure_count"},
    {KAVO_FPIN_LI_LOSS_OF_SYNC, "fpin_li_loss_of_sync_count"},
    {KAVO_FPIN_LI_LOSS_OF_SIGNALS, "fpin_li_loss_of_signals_count"},
    {KAVO_FPIN_LI_PRIM_SEQ_ERR, "fpin_li_prim_seq_err_count"},
    {KAVO_FPIN_LI_INVALID_TX_WORD, "fpin_li_invalid_tx_word_count"},
    {KAVO_FPIN_LI_INVALID_CRC, "fpin_li_invalid_crc_count"},
    {KAVO_FPIN_LI_DEVICE_SPECIFIC, "fpin_li_device_specific"},
    {KAVO_FPIN_DN, "fpin_dn"},
    {KAVO_FPIN_DN_UNKNOWN, "fpin_dn_unknown"},
    {KAVO_FPIN_DN_TIMEOUT, "fpin_dn_timeout"},
    {KAVO_FPIN_DN_UNABLE_TO_ROUTE, "fpin_dn_unable_to_route"},
    {KAVO_FPIN_DN_DEVICE_SPECIFIC, "fpin_dn_device_specific"},
    {KAVO_CN_SIGNAL_WARNING, "cn_sig_warn"},
    {KAVO_CN_SIGNAL_ALARM, "cn_sig_alarm"},
};
// Catches a tag added to the range without a row here. It compares only the counts, so a duplicate
// or misplaced row would pass.
static_assert(std::size(kCounterFiles) == KAVO_FPIN_LAST - KAVO_FPIN_FIRST + 1);

struct StateName
{
    std::uint32_t state;
    const char* text;
};

// The transport's remote port state names.
constexpr StateName kStateNames[] = {
    {KAVO_PATH_STATE_UNKNOWN, "Unknown"},       {KAVO_PATH_STATE_NOT_PRESENT, "Not Present"},
    {KAVO_PATH_STATE_ONLINE, "Online"},         {KAVO_PATH_STATE_OFFLINE, "Offline"},
    {KAVO_PATH_STATE_BLOCKED, "Blocked"},       {KAVO_PATH_STATE_BYPASSED, "Bypassed"},
    {KAVO_PATH_STATE_DIAGNOSTICS, "Diagnostics"}, {KAVO_PATH_STATE_LINK_DOWN, "Linkdown"},
    {KAVO_PATH_STATE_ERROR, "Error"},           {KAVO_PATH_STATE_LOOPBACK, "Loopback"},
    {KAVO_PATH_STATE_DELETED, "Deleted"},       {KAVO_PATH_STATE_MARGINAL, "Marginal"},
};

}  // namespace

// Entries come out in table order. A file holding "0x1f" becomes an entry with the value 31, so a
// reader can tell a counter that is absent from one that is present but has no usable value.
std::vector<std::uint8_t> fpinList(const SysfsIo& io, const QString& statisticsDir, FpinPort port)
{
    AttributeListWriter list;
    for (const CounterFile& file : kCounterFiles) {
        // Skipped before any read, so a remote port's list never has the two signal tags, whatever
        // files its directory holds.
        const bool signal = file.tag == KAVO_CN_SIGNAL_WARNING || file.tag == KAVO_CN_SIGNAL_ALARM;
        if (signal && port == FpinPort::Remote)
            continue;
        const SysfsText text = io.read(statisticsDir + QLatin1Char('/') + QLatin1String(file.name));
        if (text.state == SysfsText::State::Missing)
            continue;
        // A file that exists but cannot be read ends up like one with unparsable text: no value,
        // hence the empty entry below.
        const std::optional<std::uint64_t> value = text.ok() ? parseCounter(text.text) : std::nullopt;
        if (value)
            list.addU64(file.tag, *value);
        else
            list.addBytes(file.tag, {});
    }
    return list.bytes();
}

// The comparison is exact, including case, so the caller must pass the text without its trailing
// newline. A text outside the table gives nullopt, not KAVO_PATH_STATE_UNKNOWN, which stands for
// the literal "Unknown".
std::optional<std::uint32_t> pathStateCode(const QString& text)
{
    for (const StateName& name : kStateNames) {
        if (text == QLatin1String(name.text))
            return name.state;
    }
    return std::nullopt;
}

// Every state but KAVO_PATH_STATE_MARGINAL comes out as "Online", even KAVO_PATH_STATE_OFFLINE, so
// callers must first limit the state to the two that can be set.
QByteArray pathStateText(std::uint32_t state)
{
    return state == KAVO_PATH_STATE_MARGINAL ? QByteArrayLiteral("Marginal") : QByteArrayLiteral("Online");
}

}  // namespace kavo::linux_fc
