// The simulated SAN's SCSI commands, sent through an adapter to a target mapped through it.
#include "scsilayout.h"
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

KAVO_STATUS SimulatedSan::scsiInquiry(const WWN& adapter, const WWN& port, const WWN& target, std::uint64_t fcpLun,
                                      std::span<std::uint8_t> response, std::span<std::uint8_t> sense)
{
    const AdapterRef* ref = find(adapter);
    if (const auto status = enter("ScsiInquiry", ref, toBytes(target)); status)
        return *status;
    const Resolved resolved = resolvePair(ref, port);
    if (resolved.status != KAVO_OK)
        return resolved.status;
    const TargetSpec* mapped = mappedTarget(*ref, target);
    if (mapped == nullptr)
        return KAVO_ERR_ILLEGAL_WWN;
    if (findLun(*mapped, fcpLun) == nullptr)
        return lunNotSupported(sense);
    copyTruncated(inquiryData(mapped->vendor, mapped->product, mapped->revision), response);
    return KAVO_OK;
}

KAVO_STATUS SimulatedSan::scsiReadCapacity(const WWN& adapter, const WWN& port, const WWN& target,
                                           std::uint64_t fcpLun, std::span<std::uint8_t> response,
                                           std::span<std::uint8_t> sense)
{
    const AdapterRef* ref = find(adapter);
    if (const auto status = enter("ScsiReadCapacity", ref, toBytes(target)); status)
        return *status;
    const Resolved resolved = resolvePair(ref, port);
    if (resolved.status != KAVO_OK)
        return resolved.status;
    const TargetSpec* mapped = mappedTarget(*ref, target);
    if (mapped == nullptr)
        return KAVO_ERR_ILLEGAL_WWN;
    const LunSpec* lun = findLun(*mapped, fcpLun);
    if (lun == nullptr)
        return lunNotSupported(sense);
    copyTruncated(readCapacityData(lun->blocks, lun->blockLength), response);
    return KAVO_OK;
}

KAVO_STATUS SimulatedSan::scsiReportLuns(const WWN& adapter, const WWN& port, const WWN& target,
                                         std::span<std::uint8_t> response, std::span<std::uint8_t> /*sense*/)
{
    const AdapterRef* ref = find(adapter);
    if (const auto status = enter("ScsiReportLUNs", ref, toBytes(target)); status)
        return *status;
    const Resolved resolved = resolvePair(ref, port);
    if (resolved.status != KAVO_OK)
        return resolved.status;
    const TargetSpec* mapped = mappedTarget(*ref, target);
    if (mapped == nullptr)
        return KAVO_ERR_ILLEGAL_WWN;
    std::vector<std::uint16_t> luns;
    for (const LunSpec& lun : mapped->luns)
        luns.push_back(lun.lun);
    copyTruncated(reportLunsData(luns), response);
    return KAVO_OK;
}

}  // namespace kavo
