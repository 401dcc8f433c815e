#include "topologyloader.h"

#include "common/regularfile.h"
#include "loaderparts.h"
#include "loadersource.h"
#include "loaderstream.h"

#include <QFile>
#include <QSysInfo>

#include <functional>
#include <limits>
#include <memory>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// The demo SAN's resource is compiled into whichever binary links this library; registering it
// here as well keeps it found even where no static initialiser ran. Outside any namespace, as
// Q_INIT_RESOURCE requires.
static void registerDemoSanResource()
{
    Q_INIT_RESOURCE(kavo_demosan);
}

namespace kavo {

namespace {

using loader::JsonField;

constexpr const char* kTopKeys[] = {"localHost", "latencyMs", "firmwareBytesPerSecond", "resetLinkDownMs",
                                    "adapterTypes", "hosts", "targets", "faults", "faultSeed", "zones", "events"};
constexpr const char* kLatencyKeys[] = {"local", "remote"};
constexpr int kLongestLatencyMs = 60000;
constexpr int kLongestLinkDownMs = 600000;
constexpr std::uint32_t kFastestFirmwareBytesPerSecond = 1000000000;
constexpr qsizetype kLocalHostNameChars = 15;

// The top-level object, each member read from the source only when asked for: the loader asks in
// the order its references need, whatever order the file has.
class TopLevel
{
public:
    explicit TopLevel(loader::ByteSource& source)
        : m_source(source), m_survey(loader::surveyTopLevel(source, kTopKeys))
    {
        if (m_survey.firstUnknownKey)
            loader::checkKnownKey(QString(), *m_survey.firstUnknownKey, kTopKeys);
    }

    std::optional<JsonField> optional(const char* key) const
    {
        const loader::MemberSpan* span = find(key);
        if (span == nullptr)
            return std::nullopt;
        return JsonField{loader::readMember(m_source, *span), QString::fromLatin1(key)};
    }

    // Each element of an array member in turn; false when the file has no such member.
    bool forEachElement(const char* key, const std::function<void(const JsonField&)>& element) const
    {
        const loader::MemberSpan* span = find(key);
        if (span == nullptr)
            return false;
        loader::readMemberElements(m_source, *span, QString::fromLatin1(key), element);
        return true;
    }

private:
    const loader::MemberSpan* find(const char* key) const
    {
        const auto it = m_survey.members.find(QString::fromLatin1(key));
        return it == m_survey.members.end() ? nullptr : &it->second;
    }

    loader::ByteSource& m_source;
    loader::TopLevelSurvey m_survey;
};

void readTimings(const TopLevel& object, Topology& topology)
{
    if (const auto latency = object.optional("latencyMs")) {
        const loader::JsonObjectReader latencies(*latency, kLatencyKeys);
        if (const auto local = latencies.optional("local"))
            topology.localLatencyMs = loader::readInt(*local, 0, kLongestLatencyMs);
        if (const auto remote = latencies.optional("remote"))
            topology.remoteLatencyMs = loader::readInt(*remote, 0, kLongestLatencyMs);
    }
    if (const auto rate = object.optional("firmwareBytesPerSecond"))
        topology.firmwareBytesPerSecond = loader::readUInt32(*rate, 1, kFastestFirmwareBytesPerSecond);
    if (const auto linkDown = object.optional("resetLinkDownMs"))
        topology.resetLinkDownMs = loader::readInt(*linkDown, 0, kLongestLinkDownMs);
}

void readTargets(const TopLevel& object, Topology& topology)
{
    loader::TargetsReader targets(topology.targets);
    object.forEachElement("targets", [&](const JsonField& element) { targets.read(element); });
    targets.finish();
}

void readHosts(const TopLevel& object, const std::optional<QString>& localHostKey, const QString& machineName,
               loader::SanReferences& references, Topology& topology)
{
    loader::HostsReader hosts(localHostKey, machineName, references, topology);
    if (!object.forEachElement("hosts", [&](const JsonField& element) { hosts.read(element); }))
        loader::fail(QStringLiteral("hosts"), QStringLiteral("missing (required)"));
    hosts.finish();
}

Topology readTopology(loader::ByteSource& source, const QString& machineName)
{
    const loader::SharedValues shared;
    const TopLevel object(source);
    Topology topology;
    std::optional<QString> localHostKey;
    if (const auto localHost = object.optional("localHost"))
        localHostKey = loader::readHostName(*localHost);
    readTimings(object, topology);
    if (const auto types = object.optional("adapterTypes"))
        topology.adapterTypes = loader::readAdapterTypes(*types);
    readTargets(object, topology);
    loader::SanReferences references(topology.adapterTypes, topology.targets);
    readHosts(object, localHostKey, machineName, references, topology);
    object.forEachElement("faults", [&](const JsonField& element) {
        topology.faults.push_back(loader::readFault(element, references));
    });
    if (const auto seed = object.optional("faultSeed"))
        topology.faultSeed = loader::readUnsigned(*seed, 0, std::numeric_limits<std::uint64_t>::max());
    loader::ZonesReader zones(topology.zones, references);
    object.forEachElement("zones", [&](const JsonField& element) { zones.read(element); });
    loader::EventsReader events(topology, topology.events);
    object.forEachElement("events", [&](const JsonField& element) { events.read(element); });
    events.finish();
    return topology;
}

// What the reading left free goes back to the system now rather than when the allocator next
// trims on its own (if ever, for memory between blocks still in use).
void releaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace

LoadResult loadTopology(loader::ByteSource& source, const QString& sourceName, const QString& machineName)
{
    LoadResult result;
    try {
        result.topology = readTopology(source, machineName);
    } catch (const loader::LoadError& error) {
        result.error = QStringLiteral("%1: %2: %3").arg(sourceName, error.place, error.problem);
    } catch (const loader::SourceFailure& failure) {
        result.error = QStringLiteral("%1: cannot be read: %2").arg(sourceName, failure.reason);
    }
    releaseFreedMemory();
    return result;
}

LoadResult loadTopology(const QByteArray& json, const QString& sourceName, const QString& machineName)
{
    loader::MemorySource source(json);
    return loadTopology(source, sourceName, machineName);
}

LoadResult loadTopologyFile(const QString& path, const QString& machineName)
{
    const auto unreadable = [&path](const QString& reason) {
        return LoadResult{std::nullopt, QStringLiteral("%1: cannot be read: %2").arg(path, reason)};
    };
    QByteArray encodedPath = QFile::encodeName(path);
    auto file = std::make_unique<RegularFile>(encodedPath.constData());
    if (file->outcome() == RegularFile::Outcome::CannotOpen)
        return unreadable(qt_error_string(file->error()));
    // A FIFO would hang the caller (the window starts the library on its GUI thread), a device
    // such as /dev/zero never ends.
    if (file->outcome() == RegularFile::Outcome::NotRegular)
        return unreadable(QStringLiteral("not a regular file"));
    if (file->size() > kMaxTopologyFileBytes)
        return unreadable(loader::tooLargeReason(kMaxTopologyFileBytes, file->size()));
    loader::FileSource source(std::move(encodedPath), std::move(file), kMaxTopologyFileBytes);
    return loadTopology(source, path, machineName);
}

LoadResult loadDemoSan(const QString& machineName)
{
    static std::once_flag registered;
    std::call_once(registered, registerDemoSanResource);
    const QString sourceName = QStringLiteral("built-in demo SAN");
    QFile file(QStringLiteral(":/kavo/demosan.json"));
    if (!file.open(QIODevice::ReadOnly))
        return LoadResult{std::nullopt,
                          QStringLiteral("%1: missing from the library: %2").arg(sourceName, file.errorString())};
    return loadTopology(file.readAll(), sourceName, machineName);
}

QString localHostNameFrom(const QString& reported)
{
    const QString name = reported.trimmed();
    if (name.isEmpty())
        return QStringLiteral("UNNAMED HOST");
    if (name.size() <= kLocalHostNameChars)
        return name;
    // Never keep half of a character that needs two UTF-16 units.
    const bool splitsCharacter = name.at(kLocalHostNameChars - 1).isHighSurrogate();
    const qsizetype kept = splitsCharacter ? kLocalHostNameChars - 1 : kLocalHostNameChars;
    return name.left(kept);
}

QString defaultLocalHostName()
{
    return localHostNameFrom(QSysInfo::machineHostName());
}

}  // namespace kavo
