// Port statistics counters: each a start value growing at a rate per second, or unsupported.
#include "loaderparts.h"

namespace kavo::loader {

namespace {

// In tag order, 0x401 first.
constexpr const char* kCounterNames[] = {
    "secondsSinceLastReset", "exCountOrig", "exCountResp", "txSequences", "rxSequences", "txFrames",
    "rxFrames", "txWords", "rxWords", "txKbCount", "rxKbCount", "lipCount",
    "nosCount", "errorFrames", "dumpedFrames", "linkFailures", "lossOfSync", "lossOfSignal",
    "primSeqProtErrs", "invalidTxWords", "invalidCrcs",
};
static_assert(std::size(kCounterNames) == kStatisticCount);

constexpr const char* kCounterKeys[] = {"start", "rate"};
constexpr std::uint64_t kAnyCount = std::numeric_limits<std::uint64_t>::max();

CounterSpec readCounterObject(const JsonField& field)
{
    const JsonObjectReader object(field, kCounterKeys);
    CounterSpec counter;
    if (const auto start = object.optional("start"))
        counter.start = readUnsigned(*start, 0, kAnyCount);
    if (const auto rate = object.optional("rate"))
        counter.ratePerSecond = readNonNegativeNumber(*rate);
    return counter;
}

// Numbers may be written as strings; any other word is a misspelt "unsupported".
bool isNumberText(const QJsonValue& value)
{
    const QString text = value.toString();
    return value.isString() && !text.isEmpty() && text.front().isDigit();
}

CounterSpec readCounter(const JsonField& field)
{
    if (field.value.isString() && field.value.toString() == QLatin1StringView("unsupported"))
        return CounterSpec{0, 0, true};
    if (field.value.isObject())
        return readCounterObject(field);
    if (field.value.isDouble() || isNumberText(field.value))
        return CounterSpec{readUnsigned(field, 0, kAnyCount), 0, false};
    const QString found =
        field.value.isString() ? quotedText(field.value.toString()) : describeType(field.value);
    fail(field.place,
         QStringLiteral("expected a number, an object {start, rate} or \"unsupported\", found %1").arg(found));
}

// The fabric notification counters by tag, 0x501 first; the last two are the congestion signals.
constexpr const char* kFpinNames[] = {
    "cn", "cnClear", "cnLostCredit", "cnCreditStall", "cnOversubscription", "cnDeviceSpecific",
    "li", "liFailureUnknown", "liLinkFailure", "liLossOfSync", "liLossOfSignals", "liPrimSeqErr",
    "liInvalidTxWord", "liInvalidCrc", "liDeviceSpecific",
    "dn", "dnUnknown", "dnTimeout", "dnUnableToRoute", "dnDeviceSpecific",
    "cnSignalWarning", "cnSignalAlarm",
};
static_assert(std::size(kFpinNames) == KAVO_FPIN_LAST - KAVO_FPIN_FIRST + 1);
constexpr std::size_t kSignalCount = 2;

}  // namespace

FpinSpecs readFpin(const JsonField& field, FpinKeys keys)
{
    const std::size_t known = std::size(kFpinNames) - (keys == FpinKeys::WithoutSignals ? kSignalCount : 0);
    const JsonObjectReader object(field, std::span<const char* const>(kFpinNames, known));
    auto fpin = std::make_shared<FpinSpec>();
    for (std::size_t i = 0; i < known; ++i) {
        const auto counter = object.optional(kFpinNames[i]);
        if (!counter)
            continue;
        const CounterSpec spec = readCounter(*counter);
        if (!spec.unsupported)  // a counter the port does not keep is one it does not list
            fpin->counters.emplace(static_cast<std::uint16_t>(KAVO_FPIN_FIRST + i), spec);
    }
    return fpin;
}

std::array<CounterSpec, kStatisticCount> defaultStatistics()
{
    std::array<CounterSpec, kStatisticCount> statistics{};
    statistics[0].ratePerSecond = 1;  // secondsSinceLastReset counts real seconds
    return statistics;
}

std::array<CounterSpec, kStatisticCount> readStatistics(const JsonField& field)
{
    const JsonObjectReader object(field, kCounterNames);
    std::array<CounterSpec, kStatisticCount> statistics = defaultStatistics();
    for (std::size_t i = 0; i < kStatisticCount; ++i) {
        if (const auto counter = object.optional(kCounterNames[i]))
            statistics[i] = readCounter(*counter);
    }
    return statistics;
}

}  // namespace kavo::loader
