// Hosts, and which of them is the one this program runs on: the host marked "local" (its name
// defaulting to the local host name), else the host named like the local host, else none.
#include "loaderparts.h"

namespace kavo::loader {

namespace {

constexpr const char* kHostKeys[] = {"name", "local", "managed", "firmwareLocation", "driverLocation", "adapters"};
constexpr qsizetype kHostNameBytes = 47;  // the adapter record holds 48 bytes, NUL included
constexpr qsizetype kLocationBytes = 255;

struct LocalHostRule
{
    std::optional<QString> fileLocalHost;  // the file's localHost key
    QString defaultName;                   // the file's localHost, else the machine's name
    std::optional<QString> markedPlace;    // the host marked local so far
};

bool readLocalMark(const JsonObjectReader& object, const LocalHostRule& rule)
{
    const auto local = object.optional("local");
    if (!local || !readBool(*local))
        return false;
    if (rule.markedPlace)
        fail(local->place, QStringLiteral("a second local host: %1 is local already").arg(*rule.markedPlace));
    return true;
}

QString readName(const JsonObjectReader& object, bool isLocal, const LocalHostRule& rule)
{
    if (!isLocal)
        return readHostName(object.required("name"));
    const auto name = object.optional("name");
    if (!name)
        return readHostName(JsonField{QJsonValue(rule.defaultName), childPlace(object.place(), u"name")});
    const QString text = readHostName(*name);
    if (rule.fileLocalHost && text != *rule.fileLocalHost)
        fail(name->place,
             QStringLiteral("the local host's name differs from localHost \"%1\"").arg(*rule.fileLocalHost));
    return text;
}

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

void readHosts(const JsonField& field, const std::optional<QString>& localHostKey, const QString& machineName,
               SanReferences& references, Topology& topology)
{
    LocalHostRule rule{localHostKey, localHostKey.value_or(machineName), std::nullopt};
    std::map<QString, QString> namePlaces;
    const std::vector<JsonField> elements = arrayElements(field);
    topology.hosts.reserve(elements.size());
    for (const JsonField& element : elements) {
        const JsonObjectReader object(element, kHostKeys);
        const bool isLocal = readLocalMark(object, rule);
        HostSpec host;
        host.name = readName(object, isLocal, rule);
        const auto [it, added] = namePlaces.emplace(host.name, object.place());
        if (!added)
            fail(childPlace(object.place(), u"name"),
                 QStringLiteral("duplicate host name \"%1\": also %2").arg(host.name, it->second));
        if (isLocal) {
            rule.markedPlace = object.place();
            topology.localHost = host.name;
        }
        readHostDetails(object, references, host);
        topology.hosts.push_back(std::move(host));
    }
    if (!rule.markedPlace)
        topology.localHost = rule.defaultName;
}

}  // namespace kavo::loader
