// Zones: named sets of port WWNs, each naming an adapter or a target of the file.
#include "loaderparts.h"

#include <set>

namespace kavo::loader {

namespace {

constexpr const char* kZoneKeys[] = {"name", "members"};
constexpr qsizetype kZoneNameBytes = 64;

// A member that names nothing in the file is most likely a typing mistake, which would leave the
// zone silently smaller than meant.
WwnBytes readMember(const JsonField& field, const SanReferences& references)
{
    const WwnBytes wwn = readPortWwn(field);
    if (!references.adapterPlaces.contains(wwn) && references.findTarget(wwn) == nullptr)
        fail(field.place, QStringLiteral("unknown port %1: no adapter or target has this port WWN").arg(wwnText(wwn)));
    return wwn;
}

ZoneSpec readZone(const JsonField& field, const SanReferences& references)
{
    const JsonObjectReader object(field, kZoneKeys);
    ZoneSpec zone;
    zone.name = readText(object.required("name"), kZoneNameBytes, 1);
    const JsonField members = object.required("members");
    std::map<WwnBytes, QString> places;
    for (const JsonField& element : arrayElements(members)) {
        const WwnBytes wwn = readMember(element, references);
        const auto [it, added] = places.emplace(wwn, element.place);
        if (!added)
            fail(element.place, QStringLiteral("duplicate member %1: also %2").arg(wwnText(wwn), it->second));
        zone.members.push_back(wwn);
    }
    if (zone.members.empty())
        fail(members.place, QStringLiteral("empty: a zone has at least one member"));
    return zone;
}

}  // namespace

void ZonesReader::read(const JsonField& element)
{
    ZoneSpec zone = readZone(element, m_references);
    const auto [it, added] = m_places.emplace(zone.name, element.place);
    if (!added)
        fail(childPlace(element.place, u"name"),
             QStringLiteral("duplicate zone name %1: also %2").arg(quotedText(zone.name), it->second));
    m_zones.push_back(std::move(zone));
}

}  // namespace kavo::loader
