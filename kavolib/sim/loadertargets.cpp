// Adapter types and SCSI targets: the parts of the file that adapters refer to.
#include "loaderparts.h"

namespace kavo::loader {

namespace {

constexpr qsizetype kModelTextBytes = 15;  // Kavo_GetAdapterType writes 16 bytes, NUL included
constexpr std::uint64_t kHighestLun = 16383;
constexpr std::uint32_t kHighestFcId = 0xFFFFFF;

constexpr const char* kTargetKeys[] = {"portWwn", "nodeWwn", "fcId", "vendor", "product", "revision", "luns"};
constexpr const char* kLunKeys[] = {"lun", "blocks", "blockLength"};

LunSpec readLun(const JsonField& field)
{
    const JsonObjectReader object(field, kLunKeys);
    LunSpec lun;
    lun.lun = static_cast<std::uint16_t>(readUnsigned(object.required("lun"), 0, kHighestLun));
    lun.blocks = readUnsigned(object.required("blocks"), 1, std::numeric_limits<std::uint64_t>::max());
    if (const auto blockLength = object.optional("blockLength"))
        lun.blockLength = readUInt32(*blockLength, 1);
    return lun;
}

std::vector<LunSpec> readLuns(const JsonField& field)
{
    std::vector<LunSpec> luns;
    std::map<std::uint16_t, QString> places;
    const std::vector<JsonField> elements = arrayElements(field);
    luns.reserve(elements.size());
    for (const JsonField& element : elements) {
        const LunSpec lun = readLun(element);
        const auto [it, added] = places.emplace(lun.lun, element.place);
        if (!added)
            fail(childPlace(element.place, u"lun"),
                 QStringLiteral("duplicate LUN %1: also %2").arg(lun.lun).arg(it->second));
        luns.push_back(lun);
    }
    return luns;
}

TargetSpec readTarget(const JsonField& field)
{
    const JsonObjectReader object(field, kTargetKeys);
    TargetSpec target;
    target.portWwn = readPortWwn(object.required("portWwn"));
    target.nodeWwn = readWwn(object.required("nodeWwn"));
    if (const auto fcId = object.optional("fcId"))
        target.fcId = readUInt32(*fcId, 0, kHighestFcId);
    if (const auto vendor = object.optional("vendor"))
        target.vendor = readPrintableAscii(*vendor, 8);
    if (const auto product = object.optional("product"))
        target.product = readPrintableAscii(*product, 16);
    if (const auto revision = object.optional("revision"))
        target.revision = readPrintableAscii(*revision, 4);
    if (const auto luns = object.optional("luns"))
        target.luns = readLuns(*luns);
    return target;
}

}  // namespace

SanReferences::SanReferences(const std::map<std::uint32_t, QString>& types, const std::vector<TargetSpec>& targets)
    : adapterTypes(types)
{
    for (const TargetSpec& target : targets)
        m_targets.emplace(target.portWwn, &target);
}

const TargetSpec* SanReferences::findTarget(const WwnBytes& portWwn) const
{
    const auto it = m_targets.find(portWwn);
    return it == m_targets.end() ? nullptr : it->second;
}

std::map<std::uint32_t, QString> readAdapterTypes(const JsonField& field)
{
    std::map<std::uint32_t, QString> types;
    std::map<std::uint32_t, QString> places;
    for (const auto& [key, value] : objectMembers(field)) {
        const std::uint32_t code = readUInt32(JsonField{QJsonValue(key), value.place});
        const auto [it, added] = places.emplace(code, value.place);
        if (!added)
            fail(value.place, QStringLiteral("duplicate type code %1: also %2").arg(code).arg(it->second));
        types[code] = readText(value, kModelTextBytes, 1);
    }
    return types;
}

void TargetsReader::read(const JsonField& element)
{
    TargetSpec target = readTarget(element);
    const auto [it, added] = m_places.emplace(target.portWwn, element.place);
    if (!added)
        fail(childPlace(element.place, u"portWwn"),
             QStringLiteral("duplicate port WWN %1: also %2").arg(wwnText(target.portWwn), it->second));
    m_targets.push_back(std::move(target));
}

}  // namespace kavo::loader
