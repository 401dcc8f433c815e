// Injected faults: which calls they hit, and how.
#include "loaderparts.h"

#include <algorithm>

namespace kavo::loader {

namespace {

constexpr const char* kFaultKeys[] = {"op", "wwn", "status", "count", "delayMs", "hang", "probability"};

// Kavo_InitLib cannot fail: the faults are only loaded by it.
constexpr const char* kOperations[] = {
    "GetNumberOfLocalAdapters", "GetLocalAdapterInfo", "GetDiscoveredAdapterInfo", "CloseAdapter",
    "GetAdapterType", "GetServerAttributes", "GetHBAAttributes", "GetPortAttributes",
    "GetPortStatistics", "GetFcpTargetMapping", "ScsiInquiry", "ScsiReadCapacity",
    "ScsiReportLUNs", "ResetHBA", "ImportHBAFile", "VerifyFirmware",
    "SendHBAFile", "DownloadFirmware",
    "GetFpinStatistics", "GetRemotePortFpinStatistics", "GetTargetPathState", "SetTargetPathState",
};
constexpr const char* kScsiOperations[] = {"ScsiInquiry", "ScsiReadCapacity", "ScsiReportLUNs"};

constexpr int kLongestDelayMs = 600000;
constexpr std::uint64_t kHighestStatus = 255;

bool listed(std::span<const char* const> names, const QString& name)
{
    return std::any_of(names.begin(), names.end(),
                       [&](const char* candidate) { return name == QLatin1StringView(candidate); });
}

QString readOperation(const JsonField& field)
{
    const QString op = readText(field, 64, 1);
    if (!listed(kOperations, op))
        fail(field.place, QStringLiteral("unknown operation \"%1\" (the function name without Kavo_)").arg(op));
    return op;
}

// SCSI calls are matched by the target port they address, all others by the adapter.
void checkFaultWwn(const JsonField& field, const QString& op, const WwnBytes& wwn, const SanReferences& references)
{
    if (listed(kScsiOperations, op)) {
        if (references.findTarget(wwn) == nullptr)
            fail(field.place, QStringLiteral("unknown target %1: %2 faults name a target port").arg(wwnText(wwn), op));
    } else if (!references.adapterPlaces.contains(wwn)) {
        fail(field.place, QStringLiteral("unknown adapter %1: no adapter has this port WWN").arg(wwnText(wwn)));
    }
}

// A chance in (0, 1]: a fault that can never be taken is a mistake in the file.
double readProbability(const JsonField& field)
{
    const double probability = readNonNegativeNumber(field);
    if (probability <= 0 || probability > 1)
        fail(field.place, QStringLiteral("out of range: %1 (must be above 0 and at most 1)").arg(probability));
    return probability;
}

}  // namespace

FaultSpec readFault(const JsonField& field, const SanReferences& references)
{
    const JsonObjectReader object(field, kFaultKeys);
    FaultSpec fault;
    fault.op = readOperation(object.required("op"));
    if (const auto wwnField = object.optional("wwn")) {
        fault.wwn = readWwn(*wwnField);
        checkFaultWwn(*wwnField, fault.op, *fault.wwn, references);
    }
    if (const auto status = object.optional("status"))
        fault.status = static_cast<std::int32_t>(readUnsigned(*status, 0, kHighestStatus));
    if (const auto count = object.optional("count"))
        fault.count = readInt(*count, 1, std::numeric_limits<int>::max());
    if (const auto delay = object.optional("delayMs"))
        fault.delayMs = readInt(*delay, 0, kLongestDelayMs);
    if (const auto hang = object.optional("hang"))
        fault.hang = readBool(*hang);
    if (const auto probability = object.optional("probability"))
        fault.probability = readProbability(*probability);
    return fault;
}

}  // namespace kavo::loader
