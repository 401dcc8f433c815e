#include "topologyloader.h"

#include "common/regularfile.h"
#include "loaderparts.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSysInfo>

#include <algorithm>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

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
using loader::JsonObjectReader;

constexpr const char* kTopKeys[] = {"localHost", "latencyMs", "firmwareBytesPerSecond", "resetLinkDownMs",
                                    "adapterTypes", "hosts", "targets", "faults", "faultSeed", "zones"};
constexpr const char* kLatencyKeys[] = {"local", "remote"};
constexpr int kLongestLatencyMs = 60000;
constexpr int kLongestLinkDownMs = 600000;
constexpr std::uint32_t kFastestFirmwareBytesPerSecond = 1000000000;
constexpr qsizetype kLocalHostNameChars = 15;

void readTimings(const JsonObjectReader& object, Topology& topology)
{
    if (const auto latency = object.optional("latencyMs")) {
        const JsonObjectReader latencies(*latency, kLatencyKeys);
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

Topology readTopology(const JsonField& root, const QString& machineName)
{
    const loader::SharedValues shared;
    const JsonObjectReader object(root, kTopKeys);
    Topology topology;
    std::optional<QString> localHostKey;
    if (const auto localHost = object.optional("localHost"))
        localHostKey = loader::readHostName(*localHost);
    readTimings(object, topology);
    if (const auto types = object.optional("adapterTypes"))
        topology.adapterTypes = loader::readAdapterTypes(*types);
    if (const auto targets = object.optional("targets"))
        topology.targets = loader::readTargets(*targets);
    loader::SanReferences references(topology.adapterTypes, topology.targets);
    loader::readHosts(object.required("hosts"), localHostKey, machineName, references, topology);
    if (const auto faults = object.optional("faults"))
        topology.faults = loader::readFaults(*faults, references);
    if (const auto seed = object.optional("faultSeed"))
        topology.faultSeed = loader::readUnsigned(*seed, 0, std::numeric_limits<std::uint64_t>::max());
    if (const auto zones = object.optional("zones"))
        topology.zones = loader::readZones(*zones, references);
    return topology;
}

// QJsonParseError gives a byte offset; people look for lines and columns.
QString syntaxErrorPlace(const QByteArray& json, int offset)
{
    const qsizetype at = std::clamp<qsizetype>(offset, 0, json.size());
    const QByteArray before = json.left(at);
    const qsizetype lineStart = before.lastIndexOf('\n') + 1;
    return QStringLiteral("line %1, column %2 (offset %3)").arg(before.count('\n') + 1).arg(at - lineStart + 1).arg(at);
}

LoadResult refusal(const QString& sourceName, const QString& place, const QString& problem)
{
    return LoadResult{std::nullopt, QStringLiteral("%1: %2: %3").arg(sourceName, place, problem)};
}

JsonField rootOf(const QJsonDocument& document)
{
    if (document.isObject())
        return JsonField{document.object(), QString()};
    if (document.isArray())
        return JsonField{document.array(), QString()};
    return JsonField{QJsonValue(), QString()};
}

LoadResult readRoot(const JsonField& root, const QString& sourceName, const QString& machineName)
{
    try {
        return LoadResult{readTopology(root, machineName), QString()};
    } catch (const loader::LoadError& error) {
        return refusal(sourceName, error.place, error.problem);
    }
}

// The parsed document takes several times the file's size and is dropped once read. The
// structures that stay are built on a thread of their own, so they lie in an allocator arena of
// their own (glibc gives each new thread one) instead of being scattered through the freed
// document, where they would keep most of its pages resident.
LoadResult readApart(const JsonField& root, const QString& sourceName, const QString& machineName)
{
    LoadResult result;
    std::exception_ptr failure;
    try {
        std::thread reader([&] {
            try {
                result = readRoot(root, sourceName, machineName);
            } catch (...) {
                failure = std::current_exception();
            }
        });
        reader.join();
    } catch (const std::system_error&) {
        return readRoot(root, sourceName, machineName);  // no thread to be had
    }
    if (failure)
        std::rethrow_exception(failure);
    return result;
}

// What the document and the reading left free goes back to the system now rather than when the
// allocator next trims on its own (if ever, for memory between blocks still in use).
void releaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

LoadResult readDocument(const QByteArray& json, const QString& sourceName, const QString& machineName)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return refusal(sourceName, syntaxErrorPlace(json, parseError.offset),
                       QStringLiteral("not valid JSON: %1").arg(parseError.errorString()));
    return readApart(rootOf(document), sourceName, machineName);
}

}  // namespace

LoadResult loadTopology(const QByteArray& json, const QString& sourceName, const QString& machineName)
{
    LoadResult result = readDocument(json, sourceName, machineName);
    releaseFreedMemory();
    return result;
}

LoadResult loadTopologyFile(const QString& path, const QString& machineName)
{
    const auto unreadable = [&path](const QString& reason) {
        return LoadResult{std::nullopt, QStringLiteral("%1: cannot be read: %2").arg(path, reason)};
    };
    RegularFile file(QFile::encodeName(path).constData());
    if (file.outcome() == RegularFile::Outcome::CannotOpen)
        return unreadable(qt_error_string(file.error()));
    // A FIFO would hang the caller (the window starts the library on its GUI thread), a device
    // such as /dev/zero never ends.
    if (file.outcome() == RegularFile::Outcome::NotRegular)
        return unreadable(QStringLiteral("not a regular file"));
    const auto tooLarge = [&](std::uint64_t bytes) {
        return unreadable(QStringLiteral("larger than the %1 MiB a topology file may have (%2 bytes)")
                              .arg(kMaxTopologyFileBytes / (1024 * 1024))
                              .arg(bytes));
    };
    if (file.size() > kMaxTopologyFileBytes)
        return tooLarge(file.size());
    QByteArray json;
    if (!file.appendAtMost(json, kMaxTopologyFileBytes + 1))
        return unreadable(qt_error_string(file.error()));
    // It grew after it was opened.
    if (static_cast<std::uint64_t>(json.size()) > kMaxTopologyFileBytes)
        return tooLarge(static_cast<std::uint64_t>(json.size()));
    return loadTopology(json, path, machineName);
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
