// An adapter's FCP target mappings: targets of the file and LUNs those targets have.
#include "loaderparts.h"

#include <algorithm>

namespace kavo::loader {

namespace {

constexpr const char* kMappingKeys[] = {"target", "scsiBus", "scsiTarget", "osDeviceName", "luns", "pathState", "fpin"};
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

struct PathStateName
{
    const char* name;
    std::uint32_t state;
};

constexpr PathStateName kPathStates[] = {
    {"online", KAVO_PATH_STATE_ONLINE},       {"marginal", KAVO_PATH_STATE_MARGINAL},
    {"blocked", KAVO_PATH_STATE_BLOCKED},     {"not-present", KAVO_PATH_STATE_NOT_PRESENT},
    {"offline", KAVO_PATH_STATE_OFFLINE},     {"deleted", KAVO_PATH_STATE_DELETED},
    {"unknown", KAVO_PATH_STATE_UNKNOWN},     {"bypassed", KAVO_PATH_STATE_BYPASSED},
    {"diagnostics", KAVO_PATH_STATE_DIAGNOSTICS}, {"link-down", KAVO_PATH_STATE_LINK_DOWN},
    {"error", KAVO_PATH_STATE_ERROR},         {"loopback", KAVO_PATH_STATE_LOOPBACK},
};

std::uint32_t readPathState(const JsonField& field)
{
    const QString name = field.value.toString();
    for (const PathStateName& known : kPathStates) {
        if (field.value.isString() && name == QLatin1String(known.name))
            return known.state;
    }
    QStringList names;
    for (const PathStateName& known : kPathStates)
        names << QLatin1String(known.name);
    fail(field.place, QStringLiteral("expected a path state (%1), found %2")
                          .arg(names.join(QStringLiteral(", ")),
                               field.value.isString() ? quotedText(name) : describeType(field.value)));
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
    if (const auto state = object.optional("pathState"))
        mapping.pathState = readPathState(*state);
    if (const auto fpin = object.optional("fpin"))
        mapping.fpin = readFpin(*fpin, FpinKeys::WithoutSignals);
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
