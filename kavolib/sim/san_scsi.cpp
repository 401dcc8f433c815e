// The simulated SAN's SCSI commands, sent through an adapter to a target mapped through it.
#include "common/scsilayout.h"
#include "simulatedsan.h"

#include <algorithm>

namespace kavo {

namespace {

const LunSpec* findLun(const TargetSpec& target, std::uint64_t fcpLun)
{
    const std::optional<std::uint16_t> number = lunNumberFromFcpLun(fcpLun);
    if (!number)
        return nullptr;
    const auto it = std::find_if(target.luns.begin(), target.luns.end(),
                                 [&](const LunSpec& lun) { return lun.lun == *number; });
    return it == target.luns.end() ? nullptr : &*it;
}

KAVO_STATUS lunNotSupported(std::span<std::uint8_t> sense)
{
    copyTruncated(lunNotSupportedSense(), sense);
    return KAVO_ERR_ARGUMENT;
}

}  // namespace

const TargetSpec* SimulatedSan::mappedTarget(const AdapterRef& ref, const WWN& target) const
{
    const WwnBytes wanted = toBytes(target);
    const auto& mappings = ref.adapter->mappings;
    const bool isMapped = std::any_of(mappings.begin(), mappings.end(),
                                      [&](const MappingSpec& mapping) { return mapping.target == wanted; });
    return isMapped ? m_index.findTarget(wanted) : nullptr;
}

SimulatedSan::ScsiRoute SimulatedSan::routeScsi(const char* op, const WWN& adapter, const WWN& port,
                                                const WWN& target)
{
    const AdapterRef* ref = find(adapter);
    if (const auto status = enter(op, ref, toBytes(target)); status)
        return {nullptr, *status};
    const Resolved resolved = resolvePair(ref, port);
    if (resolved.status != KAVO_OK)
        return {nullptr, resolved.status};
    const TargetSpec* mapped = mappedTarget(*ref, target);
    if (mapped == nullptr)
        return {nullptr, KAVO_ERR_ILLEGAL_WWN};
    return {mapped, KAVO_OK};
}

KAVO_STATUS SimulatedSan::scsiInquiry(const WWN& adapter, const WWN& port, const WWN& target, std::uint64_t fcpLun,
                                      std::span<std::uint8_t> response, std::span<std::uint8_t> sense)
{
    const ScsiRoute route = routeScsi("ScsiInquiry", adapter, port, target);
    if (route.status != KAVO_OK)
        return route.status;
    const TargetSpec& mapped = *route.target;
    if (findLun(mapped, fcpLun) == nullptr)
        return lunNotSupported(sense);
    copyTruncated(inquiryData(mapped.vendor, mapped.product, mapped.revision), response);
    return KAVO_OK;
}

KAVO_STATUS SimulatedSan::scsiReadCapacity(const WWN& adapter, const WWN& port, const WWN& target,
                                           std::uint64_t fcpLun, std::span<std::uint8_t> response,
                                           std::span<std::uint8_t> sense)
{
    const ScsiRoute route = routeScsi("ScsiReadCapacity", adapter, port, target);
    if (route.status != KAVO_OK)
        return route.status;
    const LunSpec* lun = findLun(*route.target, fcpLun);
    if (lun == nullptr)
        return lunNotSupported(sense);
    copyTruncated(readCapacityData(lun->blocks, lun->blockLength), response);
    return KAVO_OK;
}

KAVO_STATUS SimulatedSan::scsiReportLuns(const WWN& adapter, const WWN& port, const WWN& target,
                                         std::span<std::uint8_t> response, std::span<std::uint8_t> /*sense*/)
{
    const ScsiRoute route = routeScsi("ScsiReportLUNs", adapter, port, target);
    if (route.status != KAVO_OK)
        return route.status;
    const std::vector<LunSpec>& targetLuns = route.target->luns;
    std::vector<std::uint16_t> luns;
    luns.reserve(targetLuns.size());
    for (const LunSpec& lun : targetLuns)
        luns.push_back(lun.lun);
    copyTruncated(reportLunsData(luns), response);
    return KAVO_OK;
}

}  // namespace kavo
