// An adapter's FCP target mappings: targets of the file and LUNs those targets have.
#include "loaderparts.h"

#include <algorithm>

namespace kavo::loader {

namespace {

constexpr const char* kMappingKeys[] = {"target", "scsiBus", "scsiTarget", "osDeviceName", "luns"};
constexpr qsizetype kDeviceNameBytes = 255;
constexpr std::uint64_t kHighestLun = 16383;

// Where each (target, LUN) pair of one adapter is mapped already: a pair maps once.
using MappedLuns = std::map<std::pair<WwnBytes, std::uint16_t>, QString>;

bool targetHasLun(const TargetSpec& target, std::uint16_t lun)
{
    return std::any_of(target.luns.begin(), target.luns.end(),
                       [&](const LunSpec& candidate) { return candidate.lun == lun; });
}

std::vector<std::uint16_t> readMappedLuns(const JsonField& field, const TargetSpec& target, MappedLuns& mapped)
{
    const std::vector<JsonField> elements = arrayElements(field);
    if (elements.empty())
        fail(field.place, QStringLiteral("empty: a mapping needs at least one LUN"));
    std::vector<std::uint16_t> luns;
    luns.reserve(elements.size());
    for (const JsonField& element : elements) {
        const auto lun = static_cast<std::uint16_t>(readUnsigned(element, 0, kHighestLun));
        if (!targetHasLun(target, lun))
            fail(element.place,
                 QStringLiteral("LUN %1 is not a LUN of target %2").arg(lun).arg(wwnText(target.portWwn)));
        const auto [it, added] = mapped.emplace(std::pair(target.portWwn, lun), element.place);
        if (!added)
            fail(element.place, QStringLiteral("duplicate: LUN %1 of target %2 is mapped at %3 already")
                                    .arg(lun)
                                    .arg(wwnText(target.portWwn), it->second));
        luns.push_back(lun);
    }
    return luns;
}

MappingSpec readMapping(const JsonField& field, const SanReferences& references, MappedLuns& mapped)
{
    const JsonObjectReader object(field, kMappingKeys);
    MappingSpec mapping;
    const JsonField targetField = object.required("target");
    mapping.target = readWwn(targetField);
    const TargetSpec* target = references.findTarget(mapping.target);
    if (target == nullptr)
        fail(targetField.place,
             QStringLiteral("unknown target %1: no such portWwn in targets").arg(wwnText(mapping.target)));
    if (const auto bus = object.optional("scsiBus"))
        mapping.scsiBus = readUInt32(*bus);
    if (const auto scsiTarget = object.optional("scsiTarget"))
        mapping.scsiTarget = readUInt32(*scsiTarget);
    if (const auto name = object.optional("osDeviceName"))
        mapping.osDeviceName = readText(*name, kDeviceNameBytes);
    mapping.luns = readMappedLuns(object.required("luns"), *target, mapped);
    return mapping;
}

}  // namespace

std::vector<MappingSpec> readMappings(const JsonField& field, const SanReferences& references)
{
    std::vector<MappingSpec> mappings;
    MappedLuns mapped;
    const std::vector<JsonField> elements = arrayElements(field);
    mappings.reserve(elements.size());
    for (const JsonField& element : elements)
        mappings.push_back(readMapping(element, references, mapped));
    return mappings;
}

}  // namespace kavo::loader
