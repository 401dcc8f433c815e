// Hosts, and which of them is the one this program runs on: the host marked "local" (its name
// defaulting to the local host name), else the host named like the local host, else none.
#include "loaderparts.h"

namespace kavo::loader {

namespace {

constexpr const char* kHostKeys[] = {"name", "local", "managed", "firmwareLocation", "driverLocation", "adapters"};
constexpr qsizetype kHostNameBytes = 47;  // the adapter record holds 48 bytes, NUL included
constexpr qsizetype kLocationBytes = 255;

void readHostDetails(const JsonObjectReader& object, SanReferences& references, HostSpec& host)
{
    if (const auto managed = object.optional("managed"))
        host.managed = readBool(*managed);
    if (const auto location = object.optional("firmwareLocation"))
        host.firmwareLocation = readText(*location, kLocationBytes);
    if (const auto location = object.optional("driverLocation"))
        host.driverLocation = readText(*location, kLocationBytes);
    if (const auto adapters = object.optional("adapters")) {
        const std::vector<JsonField> elements = arrayElements(*adapters);
        host.adapters.reserve(elements.size());
        for (const JsonField& element : elements)
            host.adapters.push_back(readAdapter(element, references));
    }
}

}  // namespace

QString readHostName(const JsonField& field)
{
    return readText(field, kHostNameBytes, 1);
}

HostsReader::HostsReader(const std::optional<QString>& localHostKey, const QString& machineName,
                         SanReferences& references, Topology& topology)
    : m_fileLocalHost(localHostKey),
      m_defaultName(localHostKey.value_or(machineName)),
      m_references(references),
      m_topology(topology)
{
}

bool HostsReader::readLocalMark(const JsonObjectReader& object) const
{
    const auto local = object.optional("local");
    if (!local || !readBool(*local))
        return false;
    if (m_markedPlace)
        fail(local->place, QStringLiteral("a second local host: %1 is local already").arg(*m_markedPlace));
    return true;
}

QString HostsReader::readName(const JsonObjectReader& object, bool isLocal) const
{
    if (!isLocal)
        return readHostName(object.required("name"));
    const auto name = object.optional("name");
    if (!name)
        return readHostName(JsonField{QJsonValue(m_defaultName), childPlace(object.place(), u"name")});
    const QString text = readHostName(*name);
    if (m_fileLocalHost && text != *m_fileLocalHost)
        fail(name->place,
             QStringLiteral("the local host's name differs from localHost \"%1\"").arg(*m_fileLocalHost));
    return text;
}

void HostsReader::read(const JsonField& element)
{
    const JsonObjectReader object(element, kHostKeys);
    const bool isLocal = readLocalMark(object);
    HostSpec host;
    host.name = readName(object, isLocal);
    const auto [it, added] = m_namePlaces.emplace(host.name, object.place());
    if (!added)
        fail(childPlace(object.place(), u"name"),
             QStringLiteral("duplicate host name \"%1\": also %2").arg(host.name, it->second));
    if (isLocal) {
        m_markedPlace = object.place();
        m_topology.localHost = host.name;
    }
    readHostDetails(object, m_references, host);
    m_topology.hosts.push_back(std::move(host));
}

void HostsReader::finish()
{
    if (!m_markedPlace)
        m_topology.localHost = m_defaultName;
    m_topology.hosts.shrink_to_fit();
}

}  // namespace kavo::loader
