#include "topologyinfo.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <set>

namespace {

std::uint64_t WwnNumber(const QJsonValue& value)
{
    QString digits = value.toString();
    digits.remove(QLatin1Char(':'));
    digits.remove(QLatin1Char('.'));
    return digits.toULongLong(nullptr, 16);
}

int Integer(const QJsonValue& value)
{
    return value.isString() ? value.toString().toInt(nullptr, 0) : value.toInt();
}

// The local host as docs/topology.md decides it: marked, else named as the local host.
int LocalHostIndex(const QJsonObject& root, const QJsonArray& hosts, const QString& machineName)
{
    for (qsizetype i = 0; i < hosts.size(); ++i) {
        if (hosts[i].toObject().value(QStringLiteral("local")).toBool())
            return static_cast<int>(i);
    }
    const QString localName = root.value(QStringLiteral("localHost")).toString(machineName);
    for (qsizetype i = 0; i < hosts.size(); ++i) {
        if (hosts[i].toObject().value(QStringLiteral("name")).toString() == localName)
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

TopologyInfo ReadTopologyInfo(const QString& path, const QString& localHostName)
{
    TopologyInfo info;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        info.error = QStringLiteral("cannot read %1").arg(path);
        return info;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!document.isObject()) {
        info.error = QStringLiteral("%1: %2").arg(path, parseError.errorString());
        return info;
    }
    const QJsonObject root = document.object();
    const QJsonObject latency = root.value(QStringLiteral("latencyMs")).toObject();
    info.localLatencyMs = Integer(latency.value(QStringLiteral("local")));
    info.remoteLatencyMs = Integer(latency.value(QStringLiteral("remote")));
    const QJsonArray hosts = root.value(QStringLiteral("hosts")).toArray();
    const int local = LocalHostIndex(root, hosts, localHostName);
    info.hosts = hosts.size();

    std::set<std::uint64_t> localFabrics;
    if (local >= 0) {
        for (const QJsonValue adapter : hosts[local].toObject().value(QStringLiteral("adapters")).toArray()) {
            const QJsonObject object = adapter.toObject();
            info.localAdapters.insert(WwnNumber(object.value(QStringLiteral("portWwn"))));
            if (object.value(QStringLiteral("fabricWwn")).isString())
                localFabrics.insert(WwnNumber(object.value(QStringLiteral("fabricWwn"))));
        }
    }
    for (qsizetype h = 0; h < hosts.size(); ++h) {
        const QJsonObject host = hosts[h].toObject();
        const bool managed = host.value(QStringLiteral("managed")).toBool(true);
        for (const QJsonValue adapter : host.value(QStringLiteral("adapters")).toArray()) {
            const QJsonObject object = adapter.toObject();
            ++info.adapters;
            for (const QJsonValue mapping : object.value(QStringLiteral("mappings")).toArray())
                info.mappedLuns += mapping.toObject().value(QStringLiteral("luns")).toArray().size();
            const QJsonValue fabric = object.value(QStringLiteral("fabricWwn"));
            const bool reached = fabric.isString() && localFabrics.contains(WwnNumber(fabric));
            if (h == local || (managed && reached))
                ++info.expectedRecords;
        }
    }
    info.ok = true;
    return info;
}
